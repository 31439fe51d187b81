/*
 * Tests the recording of actions into a workflow, the checks on a finished workflow, and the store
 * that keeps workflows in one JSON file. Recording and store are tested apart: store tests build
 * their workflows directly from plain Open steps. Most store tests open a second WorkflowStore on
 * the same folder, so what they compare comes from disk and not from the memory of the first. The
 * later tests damage the file, kill the writer or make writes fail, and then check both the list
 * and the names left in the folder.
 */
#include <gtest/gtest.h>

#include <random>

#include "ToviAgent/Records/tests/StoreTestSupport.h"
#include "ToviAgent/Routes/Workflows.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent {
namespace {

namespace Files = ToviPlatform::Files;
using namespace StoreTest;
using ToviCore::Action;
using ToviCore::Observation;
using ToviCore::Target;
using Step = WorkflowStep;

// Send can be recorded; the label of the second button contains a private word, so a click on it
// cannot.
Observation mailLook() {
    return ToviTesting::look(
        {.app = ToviCore::AppInfo{"Mail", "com.apple.mail", 42},
         .elements = {ToviTesting::element({.id = 1, .role = "button", .label = "Send"}),
                      ToviTesting::element({.id = 2, .role = "button", .label = "Password reset"})}});
}

const Action sendClick(Action::Click{Target::element(1)});

// Short words, `bytes` long: no run long enough to look like a token.
std::string words(std::size_t bytes) {
    // Every fourth character is a space, so words(7) is "aaa aaa".
    std::string out;
    while (out.size() < bytes) out += out.size() % 4 == 3 ? ' ' : 'a';
    return out;
}

std::string uuid() { return ToviPlatform::Text::uppercased(ToviPlatform::Crypto::uuid()); }

// Each call gets a new id, so saving two results adds two entries; a test that wants a replacement
// or a clash must reuse an id. Zero steps gives a workflow that is not valid, which several tests
// need.
RecordedWorkflow workflow(const std::string& name, std::size_t steps = 1) {
    return RecordedWorkflow::make(uuid(), name, std::vector<Step>(steps, Step{Step::Open{"Notes"}}));
}

TEST(WorkflowRecording, RecordsReplayableStepsUntilTheFirstProblem) {
    struct Case {
        const char* what;
        std::vector<std::pair<Action, bool>> appended;
        std::size_t steps;
        std::optional<std::string> problem;
    };
    const Observation o = mailLook();
    const auto many = [](std::size_t n) { return std::vector<std::pair<Action, bool>>(n, {sendClick, true}); };
    // The first problem ends the recording: steps taken before it stay and later good ones are
    // ignored. In the private control row the first click counts, the second sets the problem and
    // the third adds nothing, which leaves 1. The fifty-first click likewise leaves 50 steps and a
    // problem. Actions such as reading, waiting or talking are passed over without either. The
    // message for an unrecordable action names its kind, here click or key.
    const std::vector<Case> cases = {
        {"two clicks", many(2), 2, std::nullopt},
        {"fifty", many(50), 50, std::nullopt},
        {"the fifty-first", many(51), 50, WorkflowRecording::tooMany},
        {"a failed first step, then good ones",
         {{sendClick, false}, {sendClick, true}},
         0,
         WorkflowRecording::failedStep},
        {"reads, waits, talk and done are skipped",
         {{Action(Action::Read{}), true},
          {Action(Action::Wait{100}), true},
          {Action(Action::Say{"hi"}), true},
          {Action(Action::Ask{"which?"}), true},
          {Action(Action::Done{}), true},
          {sendClick, true}},
         1,
         std::nullopt},
        {"a private control",
         {{sendClick, true}, {Action(Action::Click{Target::element(2)}), true}, {sendClick, true}},
         1,
         "Couldn\u2019t record click safely. Choose a unique control without private details or use an app "
         "command."},
        {"a key",
         {{Action(Action::Key{"cmd+s"}), true}},
         0,
         "Couldn\u2019t record key safely. Choose a unique control without private details or use an app "
         "command."},
    };
    for (const auto& c : cases) {
        WorkflowRecording recording;
        for (const auto& [action, ok] : c.appended) recording.append(action, &o, ok);
        const auto snap = recording.snapshot();
        EXPECT_EQ(snap.steps.size(), c.steps) << c.what;
        EXPECT_EQ(snap.problem, c.problem) << c.what;
    }
}

TEST(WorkflowRecording, ATaskThatDidNotFinishSpoilsTheRecording) {
    // Ending with a question to the person counts as a proper end, just like done.
    for (const auto& [state, spoiled] : std::vector<std::pair<TaskState, bool>>{{TaskState::done, false},
                                                                                {TaskState::asked, false},
                                                                                {TaskState::stopped, true},
                                                                                {TaskState::failed, true}}) {
        WorkflowRecording recording;
        recording.finished(state);
        EXPECT_EQ(recording.snapshot().problem,
                  spoiled ? std::optional<std::string>(WorkflowRecording::unfinished) : std::nullopt)
            << rawValue(state);
    }
    WorkflowRecording failed;
    // A failed action is a problem even without a look. The later finish would set the unfinished
    // problem by itself, so the result shows that the first one is not overwritten.
    failed.append(sendClick, nullptr, false);
    failed.finished(TaskState::failed);
    EXPECT_EQ(failed.snapshot().problem, WorkflowRecording::failedStep) << "the first problem stays";
}

TEST(WorkflowRecording, ReviewedStepsAreTakenOnlyWhileTheRecordingIsClean) {
    WorkflowRecording recording;
    EXPECT_TRUE(recording.addReviewedStep(Step{Step::Open{"Notes"}}));
    // A refused step only returns false. It does not become the recording's problem, as the
    // snapshot at the end of this test shows, so adding can go on after it.
    EXPECT_FALSE(recording.addReviewedStep(Step{Step::Open{"No.tes"}})) << "not valid";
    EXPECT_FALSE(recording.addReviewedStep(Step{Step::Open{"Password"}})) << "not safe";
    // Counts from 1 because one step is already in: 1 + 49 makes the full 50.
    for (int i = 1; i < 50; ++i) ASSERT_TRUE(recording.addReviewedStep(Step{Step::Open{"Notes"}}));
    EXPECT_FALSE(recording.addReviewedStep(Step{Step::Open{"Notes"}})) << "the fifty-first";
    EXPECT_EQ(recording.snapshot().steps.size(), 50u);
    EXPECT_EQ(recording.snapshot().problem, std::nullopt);
}

TEST(RecordedWorkflow, ValidAndSafeToSave) {
    // Surrounding spaces and line breaks are cut when the workflow is made, so a name of spaces
    // only ends up empty.
    EXPECT_EQ(RecordedWorkflow::make("A", "  Morning \n", {}).name, "Morning");
    struct Case {
        const char* what;
        RecordedWorkflow workflow;
        bool valid;
        bool safe;
    };
    // The two checks are independent. A workflow without steps is invalid yet has nothing private,
    // and one with an address in its name is valid yet must not be saved. The store test below
    // shows that saving needs both.
    const std::vector<Case> cases = {
        {"plain", workflow("Morning"), true, true},
        {"no steps", workflow("Morning", 0), false, true},
        {"fifty steps", workflow("Morning", 50), true, true},
        {"fifty-one steps", workflow("Morning", 51), false, true},
        {"a name of 80 bytes", workflow(words(80)), true, true},
        {"a name of 81 bytes", workflow(words(81)), false, true},
        {"a blank name", workflow("   "), false, true},
        {"a private name", workflow("send to ann@example.com"), true, false},
        {"an invalid step", RecordedWorkflow::make(uuid(), "x", {Step{Step::Open{"a.b"}}}), false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.workflow.valid(), c.valid) << c.what;
        EXPECT_EQ(c.workflow.safeToSave(), c.safe) << c.what;
    }
}

class WorkflowStoreTest : public StoreFolderTest {
protected:
    // The clock stands still at midnight UTC on 1 January 2026, which makes the name of a file
    // moved aside predictable.
    ToviCore::ManualClock clock{0, ToviPlatform::Date{1767225600}};
    Path file() const { return dir / WorkflowStore::fileName; }
};

TEST_F(WorkflowStoreTest, SavesReplacesAndRemovesInAPrivateSortedFile) {
    EXPECT_FALSE(Files::exists(dir));
    WorkflowStore store(dir, true, clock);
    EXPECT_TRUE(store.items().empty()) << "a missing file opens empty";
    EXPECT_EQ(store.warning(), std::nullopt);
    auto morning = workflow("Morning");
    const auto evening = workflow("Evening");
    ASSERT_EQ(store.save(morning), WorkflowStore::Outcome::saved);
    ASSERT_EQ(store.save(evening), WorkflowStore::Outcome::saved);
    // The id stays the same, so the next save replaces the entry instead of adding one.
    morning.name = "Early";
    ASSERT_EQ(store.save(morning), WorkflowStore::Outcome::saved);
    EXPECT_EQ(store.items(), (std::vector<RecordedWorkflow>{evening, morning})) << "a replaced one moves last";
    // Only the owner may read or write the file.
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(jq("[.[].name]", file()), R"(["Evening","Early"])");
    EXPECT_EQ(readAll(file()).substr(0, 7), R"([{"id":)") << "keys in sorted order";
    EXPECT_EQ(WorkflowStore(dir, true, clock).items(), store.items());

    // Removing an id that is not there still reports saved, and the list stays as it was.
    ASSERT_EQ(store.remove("no such id"), WorkflowStore::Outcome::saved);
    ASSERT_EQ(store.remove(evening.id), WorkflowStore::Outcome::saved);
    EXPECT_EQ(WorkflowStore(dir, true, clock).items(), std::vector<RecordedWorkflow>{morning});

    EXPECT_EQ(store.save(workflow("call ann@example.com")), WorkflowStore::Outcome::invalid);
    EXPECT_EQ(store.save(workflow("none", 0)), WorkflowStore::Outcome::invalid);
    EXPECT_EQ(store.items(), std::vector<RecordedWorkflow>{morning});

    // With false the store neither reads nor writes the folder: it opens empty although the file
    // holds a workflow, accepts a save, has no url, and leaves the file unchanged.
    WorkflowStore memory(dir, false, clock);
    EXPECT_TRUE(memory.items().empty());
    EXPECT_EQ(memory.save(evening), WorkflowStore::Outcome::saved);
    EXPECT_EQ(memory.url(), std::nullopt);
    EXPECT_EQ(WorkflowStore(dir, true, clock).items(), std::vector<RecordedWorkflow>{morning});
}

// These files decode properly but break a rule for workflows. The store then opens empty with a
// warning and refuses every change, because a save would replace the whole file with the new list
// and lose what is in it.
TEST_F(WorkflowStoreTest, AFileThatDoesNotValidateIsLeftUntouched) {
    const auto one = workflow("One");
    auto twin = workflow("Twin");
    twin.id = one.id;
    auto badStep = workflow("Bad");
    badStep.steps = {Step{Step::Open{"a/b"}}};
    const std::vector<std::pair<const char*, std::vector<RecordedWorkflow>>> cases = {
        {"the same id twice", {one, twin}},
        {"an invalid step", {one, badStep}},
        {"a workflow without steps", {workflow("Empty", 0)}},
    };
    for (const auto& [what, list] : cases) {
        SCOPED_TRACE(what);
        Files::createFolder(dir);
        // Encoded directly, since save would turn the invalid workflows away before they reached
        // the disk.
        const std::string bytes = StoreFiles::encode(StoreFiles::Fields::encodeList(list));
        writeAll(file(), bytes);
        WorkflowStore store(dir, true, clock);
        EXPECT_TRUE(store.items().empty());
        EXPECT_EQ(store.warning(), WorkflowStore::invalidFile);
        EXPECT_EQ(store.save(workflow("New")), WorkflowStore::Outcome::readOnly);
        EXPECT_EQ(store.remove(one.id), WorkflowStore::Outcome::readOnly);
        EXPECT_EQ(readAll(file()), bytes);
        // No copy was moved aside either; that is kept for files that cannot be decoded.
        EXPECT_EQ(folderNames(), std::vector<std::string>{WorkflowStore::fileName});
    }
}

TEST_F(WorkflowStoreTest, AnUndecodableFileIsMovedAsideAndTheStoreGoesOn) {
    // Here decoding itself fails, through broken JSON, the wrong outer type, a bad id or a step
    // with two operations. One bad entry is enough to move the whole file aside.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"cut short", R"([{"id":"AB)"},
        {"not a list", R"({"id":"x"})"},
        {"an id that is no UUID", R"([{"id":"x","name":"A","steps":[{"operation":{"open":{"_0":"Notes"}}}]}])"},
        {"an operation with two keys",
         R"([{"id":"0F4A4B0C-1D2E-4F30-8A1B-2C3D4E5F6071","name":"A","steps":[{"operation":{"open":{"_0":"N"},"menu":{"_0":["F"]}}}]}])"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // The clock does not advance, so each round would produce the same name for the moved
        // file; an empty folder keeps the rounds apart.
        std::filesystem::remove_all(dir);
        Files::createFolder(dir);
        writeAll(file(), bytes);
        WorkflowStore store(dir, true, clock);
        EXPECT_TRUE(store.items().empty());
        // Unlike a file that decodes but is invalid, this one causes no warning, and the store can
        // save at once.
        EXPECT_EQ(store.warning(), std::nullopt);
        EXPECT_EQ(folderNames(), std::vector<std::string>{"workflows.unreadable-2026-01-01T00-00-00Z.json"});
        EXPECT_EQ(readAll(dir / folderNames().front()), bytes) << "kept as it was";
        ASSERT_EQ(store.save(workflow("Fresh")), WorkflowStore::Outcome::saved);
        EXPECT_EQ(WorkflowStore(dir, true, clock).items().size(), 1u);
    }
}

TEST_F(WorkflowStoreTest, AKilledWriterLosesNoWorkflowItWasToldWasSaved) {
    // The fixed seed repeats the same counts on each run with the same library, though where an
    // outside kill lands still varies.
    std::mt19937 random(20270101);
    std::size_t leftBehind = 0;
    for (int round = 0; round < 24; ++round) {
        // Even rounds: killed from outside at whatever point the writer has
        // reached; odd rounds: killed inside an atomic write.
        const bool inside = round % 2 == 1;
        const int count = std::uniform_int_distribution<int>(0, 30)(random);
        Files::createFolder(dir);
        const auto saved = killedWriter(
            [&](const Say& say) {
                WorkflowStore store(dir, true, clock);
                // The loop has no end of its own; the kill stops it.
                for (int i = 0;; ++i) {
                    const auto next = workflow("round " + std::to_string(round) + " " + std::to_string(i));
                    // The id is reported only after save has returned, so each reported id is a
                    // promise that the file must keep.
                    if (store.save(next) == WorkflowStore::Outcome::saved) say(next.id);
                    // Older ones go, so the file changes shape as well as size.
                    if (store.items().size() > 5) (void)store.remove(store.items().front().id);
                }
            },
            inside ? 0 : count, inside ? count : -1);
        SCOPED_TRACE("round " + std::to_string(round));
        // Counted before the store is opened again, because opening clears these files away.
        for (const auto& name : folderNames())
            if (name.find(".tmp-") != std::string::npos) ++leftBehind;
        WorkflowStore reopened(dir, true, clock);
        EXPECT_EQ(reopened.warning(), std::nullopt);
        // Nothing may have been reported if the kill came early. Otherwise the last reported id
        // must be there, even if a further save was under way.
        if (!saved.empty()) {
            const auto items = reopened.items();
            EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const RecordedWorkflow& w) {
                return w.id == saved.back();
            })) << saved.back();
        }
        for (const auto& name : folderNames()) {
            EXPECT_EQ(name.find("unreadable"), std::string::npos) << name;
            EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
        }
        // A kill before the first write completes can leave no file at all, which is a valid
        // state.
        if (Files::exists(file())) {
            EXPECT_EQ(jq("type", file()), "\"array\"");
        }
        // Stops at the first bad round, before another writer changes the folder.
        if (HasFailure()) return;
    }
    // Half of the 24 rounds, 12, aim inside a write. Without enough leftovers the kills would have
    // missed that moment, and the checks above would prove little.
    EXPECT_GE(leftBehind, 8u) << "kills inside writes left temporary files for the next open to clear";
}

TEST_F(WorkflowStoreTest, AFullDiskKeepsTheFileAndTheListAsTheyWere) {
    WorkflowStore store(dir, true, clock);
    const auto kept = workflow("Kept");
    const auto other = workflow("Other");
    ASSERT_EQ(store.save(kept), WorkflowStore::Outcome::saved);
    ASSERT_EQ(store.save(other), WorkflowStore::Outcome::saved);
    const std::string before = readAll(file());
    // A write that fails at the very start and ones that fail after a few bytes must look the same
    // from outside.
    for (std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{17}}) {
        SCOPED_TRACE(room);
        Files::setWriteFaultForTesting([room](const Files::Path&, std::size_t) { return room; });
        EXPECT_EQ(store.save(workflow("Lost")), WorkflowStore::Outcome::writeFailed);
        EXPECT_EQ(store.remove(kept.id), WorkflowStore::Outcome::writeFailed);
        // The fault is set for all file writes, so it has to be removed before the next one that
        // should succeed.
        Files::setWriteFaultForTesting({});
        EXPECT_EQ(readAll(file()), before);
        // The list in memory must go back as well; otherwise the next good save would write "Lost"
        // or drop "Kept".
        EXPECT_EQ(store.items(), (std::vector<RecordedWorkflow>{kept, other}));
        for (const auto& name : folderNames()) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
    }
    EXPECT_EQ(store.save(workflow("Later")), WorkflowStore::Outcome::saved);
    // Three are Kept, Other and Later: the failed saves left nothing behind, and the store still
    // works after them.
    EXPECT_EQ(WorkflowStore(dir, true, clock).items().size(), 3u);
}

}  // namespace
}  // namespace ToviAgent
