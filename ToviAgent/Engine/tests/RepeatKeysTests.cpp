// What one reply records under a key and a later reply, or a later task,
// looks up by it: the loop memory's entry of a batch, the batch streak, the
// tried ledger's entries, the tries carried to the next task, the lessons
// kept for a place and the window a busy wait waits on. Requests run through
// the engine's own turns and step path with a scripted model, each reply one
// call of the computer tool, on a shop page that answers presses as a test
// sets it up.
#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Engine/tests/EngineTestSupport.h"
#include "ToviAgent/Engine/tests/ModelFakes.h"
#include "ToviAgent/Turns/tests/TurnTestSupport.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent {
namespace {

using EngineTesting::AgentEngineTest;
using EngineTesting::OneSessionBackend;
using EngineTesting::ScriptedSession;
using ToviCore::Action;
using ToviCore::ActionResult;
using ToviCore::Observation;

constexpr std::int64_t reload = 1, next = 2, confirm = 3, stop = 4;
const std::string shopScope = "com.apple.Safari|shop.example";
const std::string notWorking = "This is not working. Try a different approach or tell the person what is blocking you.";

std::string click(std::int64_t id) { return R"({"actions":[{"do":"click","id":)" + std::to_string(id) + "}]}"; }

std::string textOf(const std::vector<ToviCore::LLMPart>& input) {
    std::string out;
    for (const auto& part : input)
        if (const auto* text = part.asText()) out += text->text + "\n";
    return out;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// How the page answers a press of Next: at once, a moment later, or another window comes forward instead.
enum class Answer { atOnce, late, otherWindow };

class RepeatKeys : public AgentEngineTest {
protected:
    void SetUp() override {
        eye->script = [this](int, double) { return screen(); };
        perceiver = eye;
        settler = std::make_shared<TurnTesting::StillScreen>();
        gate = std::make_shared<ToviCore::OpenGate>();
        sleeper = &jumps;
        lessons = std::make_shared<LessonStore>(std::nullopt, false, clock);
        EngineSettings settings = noCeiling();
        settings.observe.screenshot = false;
        engine = makeEngine(settings, threads.spawn());
        engine->setStepServer(engine->runnerSteps());
        engine->setToolServer(
            [this, turns = engine->toolTurns()](const ToviCore::ToolCall& call, const std::shared_ptr<TaskContext>& t) {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    served = t;
                }
                return turns(call, t);
            });
        engine->swap(std::make_shared<OneSessionBackend>(session));
        actuator->onAction = [this](const Action& action) { press(action); };
    }
    void TearDown() override { threads.joinAll(); }

    // Reload and Stop change nothing; Next shows the next page; Confirm fails while `confirmFails` holds, else
    // confirms the order.
    void press(const Action& action) {
        const auto* pressed = action.as<Action::Click>();
        const std::int64_t* id = pressed ? pressed->target.elementID() : nullptr;
        std::lock_guard<std::mutex> guard(lock);
        actuator->answer = ActionResult::success("pressed", "ax-press");
        if (!id) return;
        if (*id == next && answer == Answer::atOnce) page += 1;
        if (*id == next && answer != Answer::atOnce) answersAt = clock.now() + 0.6;
        if (*id == confirm && confirmFails) actuator->answer = ActionResult::failure("no answer", "ax-press");
        if (*id == confirm && !confirmFails) confirmed = true;
    }

    Observation screen() {
        std::lock_guard<std::mutex> guard(lock);
        if (answersAt && clock.now() >= *answersAt) {
            answersAt.reset();
            if (answer == Answer::otherWindow)
                updateInFront = true;
            else
                page += 1;
        }
        if (updateInFront)
            return ToviTesting::look(
                {.app = ToviCore::AppInfo{.name = "Software Update", .bundleID = "com.apple.SoftwareUpdate", .pid = 41},
                 .windowTitle = "Software Update",
                 .elements = {ToviTesting::element({.id = 7, .role = "button", .label = "Later"})},
                 .windows = {ToviTesting::window(
                     {.number = 2, .app = "Software Update", .title = "Software Update", .pid = 41, .front = true})}});
        // The window keeps its title: what a press does shows in the page.
        const std::string title = "Orders";
        const std::string shows = "Page " + std::to_string(page) + (confirmed ? ", order confirmed" : "");
        return ToviTesting::look(
            {.app = ToviCore::AppInfo{.name = "Safari", .bundleID = "com.apple.Safari", .pid = 40},
             .windowTitle = title,
             .url = "https://shop.example/orders",
             .elements = {ToviTesting::element({.id = reload, .role = "button", .label = "Reload"}),
                          ToviTesting::element({.id = next, .role = "button", .label = "Next page"}),
                          ToviTesting::element({.id = confirm, .role = "button", .label = "Confirm"}),
                          ToviTesting::element({.id = stop, .role = "button", .label = "Stop"}),
                          ToviTesting::element({.id = 5, .role = "text", .label = shows})},
             .windows = {
                 ToviTesting::window({.number = 1, .app = "Safari", .title = title, .pid = 40, .front = true})}});
    }

    // One task whose single turn sends each batch as one reply and then ends with a sentence; `between`
    // runs before each reply with its index. What the model read back for each reply.
    std::vector<std::string> replies(const std::string& request, const std::vector<std::string>& batches,
                                     std::function<void(std::size_t)> between = {}) {
        // Held by the turn too: a task that ends inside the turn returns
        // while the turn still serves its last batches.
        const auto read = std::make_shared<std::vector<std::string>>();
        const auto lock = std::make_shared<std::mutex>();
        session->then([read, lock, batches, between](const auto&, const auto& serve) {
            for (std::size_t i = 0; i < batches.size(); ++i) {
                if (between) between(i);
                auto text =
                    serve(ToviCore::ToolCall{.id = std::to_string(i + 1), .name = "computer", .arguments = batches[i]})
                        .text;
                std::lock_guard<std::mutex> guard(*lock);
                read->push_back(std::move(text));
            }
            return ToviCore::TurnResult{.text = "The orders page is as it is now.",
                                        .modelCalls = static_cast<std::int64_t>(batches.size()) + 1};
        });
        record = engine->run(request);
        std::lock_guard<std::mutex> guard(*lock);
        return *read;
    }
    // What the model was sent at the start of the task'th turn (from 0).
    std::string firstInput(std::size_t turn) const {
        const auto inputs = session->inputs();
        return turn < inputs.size() ? textOf(inputs[turn]) : "";
    }
    std::optional<TriedLedger::Entry> triedEntry(const std::string& key) {
        if (!task()) return std::nullopt;
        return task()->tried([&](const TriedLedger& ledger) -> std::optional<TriedLedger::Entry> {
            for (const auto& entry : ledger.entries)
                if (entry.attempt.key == key) return entry;
            return std::nullopt;
        });
    }
    // The task the last reply was served for.
    std::shared_ptr<TaskContext> task() {
        std::lock_guard<std::mutex> guard(lock);
        return served;
    }

    std::shared_ptr<TurnTesting::ScriptedPerceiver> eye = std::make_shared<TurnTesting::ScriptedPerceiver>(clock);
    TurnTesting::JumpSleeper jumps{clock};
    std::shared_ptr<ScriptedSession> session = std::make_shared<ScriptedSession>();
    std::shared_ptr<AgentEngine> engine;
    EngineTesting::JoinedSpawn threads;
    TaskRecord record;

    std::mutex lock;  // guards the page below and `served`
    std::shared_ptr<TaskContext> served;
    int page = 1;
    Answer answer = Answer::atOnce;
    std::optional<double> answersAt;
    bool updateInFront = false;
    bool confirmFails = true;
    bool confirmed = false;
};

// --- The loop memory: the check before a step finds what the writer recorded --------------

struct LoopCase {
    const char* what;
    std::int64_t button;
    std::vector<bool> refused;  // per reply
};
void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.what; }

class RepeatedPress : public RepeatKeys, public testing::WithParamInterface<LoopCase> {};

TEST_P(RepeatedPress, IsRefusedOnlyWhenItKeepsLeavingTheScreenAsItWas) {
    const LoopCase& c = GetParam();
    const auto read = replies("show me the newest orders", std::vector<std::string>(c.refused.size(), click(c.button)));
    ASSERT_EQ(read.size(), c.refused.size());
    int runs = 0;
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(c.what + std::string(", reply ") + std::to_string(i + 1) + ":\n" + read[i]);
        const std::string firstLine = read[i].substr(0, read[i].find('\n'));
        if (c.refused[i]) {
            EXPECT_EQ(firstLine, "1. click [" + std::to_string(c.button) +
                                     "] \"Reload\" → not run: you have done this 5 times with no lasting effect on "
                                     "the screen. Do something different: read the screen again and find what is "
                                     "actually wrong");
        } else {
            EXPECT_TRUE(has(firstLine, "→ ok")) << firstLine;
            runs += 1;
        }
    }
    EXPECT_EQ(actuator->performs.load(), runs);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, RepeatedPress,
    testing::Values(LoopCase{"a reload that changes nothing", reload, {false, false, false, false, false, true, true}},
                    LoopCase{"a next page that shows a new page each time",
                             next,
                             {false, false, false, false, false, false, false}}));

// --- The batch streak: the same batch on the same screen is not working --------------------

struct StreakCase {
    const char* what;
    std::vector<std::int64_t> buttons;  // one press per reply
    std::vector<bool> notWorking;
};
void PrintTo(const StreakCase& c, std::ostream* out) { *out << c.what; }

class BatchStreak : public RepeatKeys, public testing::WithParamInterface<StreakCase> {};

TEST_P(BatchStreak, CountsTheSameBatchOnTheSameScreen) {
    const StreakCase& c = GetParam();
    std::vector<std::string> batches;
    for (std::int64_t button : c.buttons) batches.push_back(click(button));
    const auto read = replies("show me the newest orders", batches);
    ASSERT_EQ(read.size(), c.notWorking.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(has(read[i], notWorking), c.notWorking[i]) << c.what << ", reply " << i + 1 << ":\n" << read[i];
}

INSTANTIATE_TEST_SUITE_P(
    Batches, BatchStreak,
    testing::Values(StreakCase{"the same press three times", {reload, reload, reload}, {false, false, true}},
                    StreakCase{"another press the third time", {reload, reload, stop}, {false, false, false}},
                    StreakCase{"a press that moves the page", {next, next, next}, {false, false, false}}));

// --- The same failure three times ends the task ------------------------------------------

// The closing sentence names the press and, when the page's answer reads as a reason for a
// person, gives it; an answer that lists the screen to the model is left out.
TEST_F(RepeatKeys, TheSameFailureThreeTimesEndsWithTheReasonForThePerson) {
    struct Case {
        const char* what;
        std::string message;
        std::string ending;
    };
    const std::vector<Case> cases{
        {"a plain reason", "The shop is not answering", ": The shop is not answering."},
        {"a listing for the model", "Options: Reload, Next page", " after three tries."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session = std::make_shared<ScriptedSession>();
        engine->swap(std::make_shared<OneSessionBackend>(session));
        actuator->onAction = [this, message = c.message](const Action& action) {
            press(action);
            std::lock_guard<std::mutex> guard(lock);
            actuator->answer = ActionResult::failure(message, "ax-press");
        };
        (void)replies("confirm the order", {click(confirm), click(confirm), click(confirm), click(confirm)});
        EXPECT_EQ(record.error, "the same action failed the same way 3 times");
        EXPECT_EQ(record.reply, "I could not click Confirm" + c.ending);
    }
}

// --- The tried ledger, the carried tries and the lessons --------------------------------------

// The second reply's batch stops after the press that went through, so only the call's own look-up of
// its failed entry can mark it worked.
TEST_F(RepeatKeys, AFailedPressThatGoesThroughLaterInTheTaskIsResolved) {
    const auto read =
        replies("confirm the order", {click(confirm), R"({"actions":[{"do":"click","id":3},{"do":"click","id":4}]})"},
                [this](std::size_t i) {
                    std::lock_guard<std::mutex> guard(lock);
                    confirmFails = i == 0;
                });
    ASSERT_EQ(read.size(), 2u);
    EXPECT_TRUE(has(read[1], "2. not run: the screen changed after the click.")) << read[1];
    const auto entry = triedEntry("click:left×1:button|confirm");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->id, shopScope + "#click:left×1:button|confirm");
    EXPECT_TRUE(std::holds_alternative<TriedLedger::Ok>(entry->last));
    EXPECT_EQ(entry->bad, 0);
    EXPECT_TRUE(engine->carried().empty()) << "what worked in the end is not carried";
}

TEST_F(RepeatKeys, AFailedPressIsCarriedToTheNextTaskUntilItWorks) {
    (void)replies("confirm the order", {click(confirm)});
    ASSERT_EQ(engine->carried().size(), 1u);
    EXPECT_EQ(engine->carried()[0].key, shopScope + "#click:left×1:button|confirm");

    {
        std::lock_guard<std::mutex> guard(lock);
        confirmFails = false;
    }
    const auto read = replies("confirm the order now", {click(confirm)});
    EXPECT_TRUE(has(firstInput(1),
                    "Earlier in this conversation these did not work: “Click Confirm” (in "
                    "shop.example)."))
        << firstInput(1);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(has(read[0], "→ ok")) << read[0];
    EXPECT_TRUE(engine->carried().empty()) << "the later task's ledger resolved the same entry";
}

TEST_F(RepeatKeys, APressThatFailedTwiceIsALessonForThePlaceUntilItWorks) {
    (void)replies("confirm the order", {click(confirm), click(confirm)});
    engine->flushLessons();
    const auto kept = lessons->lessons(shopScope, clock.date());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].text, "Click Confirm: failed (2 tries).");

    {
        std::lock_guard<std::mutex> guard(lock);
        confirmFails = false;
    }
    const auto read = replies("confirm the order now", {click(next), click(confirm)});
    const std::string lessonNote =
        "Lanternfly's notes from earlier tasks in shop.example (from past runs; they may be out of date): Click "
        "Confirm: failed (2 tries).";
    EXPECT_TRUE(has(firstInput(1), lessonNote)) << firstInput(1);
    for (const auto& text : read) EXPECT_FALSE(has(text, "notes from earlier tasks")) << "once per place:\n" << text;
    engine->flushLessons();
    EXPECT_TRUE(lessons->lessons(shopScope, clock.date()).empty()) << "the press that worked answered it";
}

// --- The busy wait: the window that showed the last effect is the one waited on ----------------

struct BusyCase {
    const char* what;
    Answer answer;
    bool dropped;  // the result says the presses were dropped and the window changed since
    std::string waited;
};
void PrintTo(const BusyCase& c, std::ostream* out) { *out << c.what; }

class BusyHome : public RepeatKeys, public testing::WithParamInterface<BusyCase> {};

TEST_P(BusyHome, IsTheWindowTheLastEffectShowedIn) {
    const BusyCase& c = GetParam();
    const auto read = replies("show me the newest orders", {click(next), click(next)}, [&](std::size_t i) {
        std::lock_guard<std::mutex> guard(lock);
        answer = i == 0 ? Answer::atOnce : c.answer;
    });
    ASSERT_EQ(read.size(), 2u);
    EXPECT_FALSE(has(read[0], "Your presses did nothing")) << read[0];
    EXPECT_EQ(has(read[1],
                  "Your presses did nothing: the window was still busy with what came before, and dropped them. It "
                  "has changed since by itself: the screen below is the new one. If a press is still needed, send it "
                  "again."),
              c.dropped)
        << c.what << ":\n"
        << read[1];
    ASSERT_TRUE(record.timings.busyWaits) << c.what;
    ASSERT_EQ(record.timings.busyWaits->size(), 1u);
    EXPECT_TRUE(record.timings.busyWaits->front().ends_with(c.waited)) << record.timings.busyWaits->front();
}

INSTANTIATE_TEST_SUITE_P(Answers, BusyHome,
                         testing::Values(BusyCase{"the page answers late", Answer::late, true, ", changed"},
                                         BusyCase{"another window comes forward", Answer::otherWindow, false,
                                                  ", nothing changed"}));

}  // namespace
}  // namespace ToviAgent
