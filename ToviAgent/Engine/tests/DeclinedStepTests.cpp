// A step the person declines, through the engine's own step path: its gate,
// person, actuator, audit log and events.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Engine/tests/EngineTestSupport.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent {
namespace {

using ToviCore::Action;
using ToviTesting::element;

// Asks for a confirmation whatever the action is, so every step has to go through the person.
struct AsksEveryStep final : ToviCore::ActionGate {
    ToviCore::GateVerdict assess(const Action&, const ToviCore::Observation*, const std::string&) override {
        return ToviCore::GateVerdict::confirm({.question = "Write this to Carla?", .reason = "It goes to Carla."});
    }
};

// Refuses every card and counts them, which lets the test tell a refusal by the person from a step
// that never asked.
struct SaysNo final : ToviCore::UserLink {
    bool confirm(const ToviCore::ConfirmRequest&, const std::shared_ptr<ToviCore::CancelToken>&) override {
        ++cards;
        return false;
    }
    std::optional<std::string> ask(const std::string&, const std::shared_ptr<ToviCore::CancelToken>&) override {
        return std::nullopt;
    }
    void say(const std::string&) override {}
    int cards = 0;
};

// Builds the engine with a gate and a person of its own and an audit log that writes to a
// temporary folder, and shares the rest with the base fixture.
class DeclinedStep : public EngineTesting::AgentEngineTest {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovi-declined-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable string, and the folder's name
        // is known only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        audit = std::make_shared<AuditLog>(folder, false, AuditLog::defaultMaxBytes, clock);
        // One manual clock serves as clock, sleeper and wall time, so no part of the engine
        // depends on real time.
        engine = AgentEngine::make({.perceiver = perceiver,
                                    .actuator = actuator,
                                    .gate = std::make_shared<AsksEveryStep>(),
                                    .user = person,
                                    .memory = memory,
                                    .audit = audit,
                                    .clock = clock,
                                    .sleeper = clock,
                                    .wall = clock});
        engine->setOnEvent(events.handler());
    }
    void TearDown() override {
        // Flushed first, so that no pending entry is written while the folder is being removed.
        audit->flush();
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    std::shared_ptr<AuditLog> audit;
    std::shared_ptr<SaysNo> person = std::make_shared<SaysNo>();
    std::shared_ptr<AgentEngine> engine;
};

// The typed words differ from those of the request, so finding "see you at noon" in the audit
// would mean that it came from the action's text.
TEST_F(DeclinedStep, LeavesADeclinedRecordAndNoTypedTextInTheAudit) {
    auto task = engine->begin("tell Carla we meet at noon", "model");
    // The action names element 5, so the task needs a current look that contains it.
    task->setCurrent(std::make_shared<const ToviCore::Observation>(ToviTesting::look(
        {.app = ToviCore::AppInfo{"Messages", "com.apple.MobileSMS", 31},
         .windowTitle = "Carla",
         .elements = {element({.id = 5, .role = "textarea", .label = "Message", .focused = true})}})));
    const Action typing{Action::Type{.text = "see you at noon", .into = ToviCore::Target::element(5)}};

    // Calls the engine's step function directly, so no model turn is needed to reach the gate.
    const AgentEngine::Outcome out = engine->runnerSteps()(typing, task, nullptr, nullptr, false, nullptr);

    EXPECT_TRUE(out.declined);
    EXPECT_FALSE(out.ran);
    EXPECT_EQ(out.result.message, "The person declined.");
    // rfind from position 0 gives 0 only if the note starts with this sentence; a missing note
    // becomes "" and fails the check.
    EXPECT_EQ(out.note.value_or("").rfind("the person declined: it was not done. ", 0), 0u);
    EXPECT_EQ(person->cards, 1);
    // Shows that the refusal came before the act: the actuator was never asked to perform.
    EXPECT_EQ(actuator->performs, 0);

    const auto steps = task->steps();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].action, "type");
    EXPECT_EQ(steps[0].gate, "declined");
    // The step was settled at the gate, and its record says so in `via`.
    EXPECT_EQ(steps[0].via, "gate");
    EXPECT_FALSE(steps[0].ok);

    // Entries may still be waiting to be written, so the log is flushed before it is read back.
    audit->flush();
    const auto entries = audit->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].task, task->id);
    EXPECT_EQ(entries[0].action, "type");
    EXPECT_EQ(entries[0].gate, "declined");
    EXPECT_FALSE(entries[0].ok);
    EXPECT_EQ(entries[0].summary.find("see you at noon"), std::string::npos) << entries[0].summary;
    // The detail is optional; a missing one counts as free of the typed text.
    EXPECT_EQ(entries[0].detail.value_or("").find("see you at noon"), std::string::npos);

    // The app heard the wait for the person, then the finished step, and nothing acted between them.
    ASSERT_TRUE(ToviTesting::eventually([&] {
        const auto lines = events.lines();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("step:"); });
    }));
    // A single snapshot is searched from here on, because iterators can only be compared within
    // the same vector.
    const auto lines = events.lines();
    const auto waiting = std::find(lines.begin(), lines.end(), "phase:waitingForUser");
    const auto finished =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("step:"); });
    ASSERT_NE(waiting, lines.end());
    // The earlier position in the list is the earlier event, so the wait for the person must come
    // ahead of the finished step.
    EXPECT_LT(waiting, finished);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "phase:acting"), lines.end());
}

}  // namespace
}  // namespace ToviAgent
