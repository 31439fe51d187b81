// One call of the computer tool over fakes on a manual clock: the steps it
// runs, the lines the model reads, and how the call ends.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ToviAgent/ScreenText/ObservationRenderer.h"
#include "ToviAgent/Turns/ResultWriter.h"
#include "ToviAgent/Turns/ToolTurn.h"
#include "ToviAgent/Turns/TurnNotes.h"
#include "ToviAgent/Turns/tests/TurnTestSupport.h"
#include "ToviCore/Gate/GateVerdict.h"
#include "ToviCore/Models/ActionStream.h"
#include "ToviTesting/Looks.h"
#include "ToviTesting/ManualClock.h"

namespace ToviAgent {
namespace {

using ToviCore::Action;
using ToviCore::ActionResult;
using ToviCore::Observation;
using ToviCore::ToolCall;
using ToviCore::ToolResult;

// Builds a TextEdit look whose window list holds one front window numbered 1, titled "Notes"
// whatever title is passed in. Two looks from here can therefore differ only in windowTitle and in
// the listed elements.
Observation screen(std::string title, std::vector<ToviCore::UIElementInfo> elements) {
    return ToviTesting::look({.app = ToviCore::AppInfo{.name = "TextEdit", .bundleID = "com.apple.TextEdit", .pid = 7},
                              .windowTitle = std::move(title),
                              .elements = std::move(elements),
                              .windows = {ToviTesting::window(
                                  {.number = 1, .app = "TextEdit", .title = "Notes", .pid = 7, .front = true})}});
}

// The starting screen of every test. The batches below name its ids directly (1 Save, 2 Body, 3
// Cancel), so renumbering or relabelling an element here changes what those tests click.
Observation notes() {
    return screen("Notes", {ToviTesting::element({.id = 1, .role = "button", .label = "Save"}),
                            ToviTesting::element({.id = 2, .role = "textarea", .label = "Body"}),
                            ToviTesting::element({.id = 3, .role = "button", .label = "Cancel"})});
}

// The screen a click on Save leads to. It differs from notes() in the window title and in having
// no Cancel, so id 3 is gone while ids 1 and 2 still mean the same elements.
Observation saved() {
    return screen("Notes — Saved", {ToviTesting::element({.id = 1, .role = "button", .label = "Save"}),
                                    ToviTesting::element({.id = 2, .role = "textarea", .label = "Body"})});
}

// The turn over the writer and the desk's stand-ins; its steps answer from `outcomes`.
class ToolTurnTest : public ::testing::Test {
protected:
    // Builds the ToolTurn on first use and returns that same one for the rest of the test, even
    // when a test replaces `task`, because the task is passed to each handle call. The desk's
    // services are taken at that first use, so a test that swaps a desk part does it before its
    // first call.
    ToolTurn& turn() {
        if (!turn_) {
            turn_ = std::make_unique<ToolTurn>(ToolTurn::Parts{
                .services = desk.services(),
                .execute = [this](const Action& action, const std::shared_ptr<TaskContext>& t,
                                  const std::optional<Sight::Found>&) { return run(action, t); },
                .gate = gate,
                .interruptTurn = [this](const std::shared_ptr<TaskContext>&) { ++interrupts; },
                .write = writeResult,
            });
        }
        return *turn_;
    }

    // The call's result; the task counts the call first, as the engine's turn loop does.
    ToolResult call(const std::string& actions) {
        {
            // The inner scope releases the lock before handle runs. A std::mutex cannot be taken
            // twice by one thread, so holding it across the call would block any locking of the
            // task inside.
            std::lock_guard<std::mutex> guard(task->lock);
            task->toolCalls += 1;
        }
        return turn().handle(ToolCall{.id = "c", .name = "computer", .arguments = actions}, task);
    }

    // Stands in for carrying out a step. The name is recorded first, then onRun fires, then the
    // outcome is looked up, so onRun already finds its own action in `ran` and can change the
    // screen or cancel the task before the result goes back. An action with no entry in `outcomes`
    // succeeds with method "ax-press", whatever its kind.
    StepOutcome run(const Action& action, const std::shared_ptr<TaskContext>&) {
        ran.push_back(action.name());
        if (onRun) onRun(action);
        if (auto it = outcomes.find(action.name()); it != outcomes.end()) return it->second;
        return StepOutcome{.result = ActionResult::success("ok", "ax-press"), .ran = true};
    }

    // Takes the lock that the perceiver's script takes when it copies `now`, so a look is returned
    // either wholly old or wholly new.
    void setLook(Observation look) {
        std::lock_guard<std::mutex> guard(lookLock);
        now = std::move(look);
    }
    // The task's sealed record, once it ended.
    [[nodiscard]] std::optional<TaskRecord> ended() const { return task->finished(); }

    // Makes the desk's perceiver answer every look with `now`, and gives the task a first look. A
    // test that replaces `task` must run this again, since the looks are stored on the task and
    // not on the desk.
    void SetUp() override {
        desk.perceiver->script = [this](int, double) {
            std::lock_guard<std::mutex> guard(lookLock);
            return now;
        };
        const auto first = std::make_shared<const Observation>(notes());
        // Current and shown are the same notes look, so the ids in a test's first batch come from
        // a listing that counts as already seen by the model.
        task->setCurrent(first);
        task->setShown(first);
    }

    // Declared before the members below it because they are initialised in order: `clock` and
    // `settings` are references into the desk, and `task` is made by it.
    TurnTesting::Desk desk;
    ToviCore::ManualClock& clock = desk.clock;
    EngineSettings& settings = desk.settings;
    std::shared_ptr<TaskContext> task = desk.makeTask("type a line into the notes");
    std::vector<std::string> ran;
    // Keyed by action name, so one entry answers all steps of that name in the batch. Two clicks
    // cannot get different results unless onRun edits the map between them.
    std::map<std::string, StepOutcome> outcomes;
    std::function<void(const Action&)> onRun;
    int interrupts = 0;
    // Asks for a fresh look before the steps it names.
    struct FreshLooks : ToviCore::ActionGate {
        ToviCore::GateVerdict assess(const Action&, const Observation*, const std::string&) override {
            return ToviCore::GateVerdict::allow();
        }
        // With `asks` empty, as it starts, no step asks for a fresh look. Tests fill it with
        // action names such as "click".
        bool needsFreshLook(const Action& action, const Observation*) override { return asks.contains(action.name()); }
        std::set<std::string> asks;
    };
    // Held by its concrete type so that a test can fill `asks`; the ToolTurn shares this same
    // object, so the change reaches it.
    std::shared_ptr<FreshLooks> gate = std::make_shared<FreshLooks>();

private:
    std::mutex lookLock;
    // Starts equal to the look set in SetUp, so the screen stays unchanged through a call unless a
    // test uses setLook.
    Observation now = notes();
    // Declared last, so it is destroyed first, while the desk, the gate and the members its
    // callbacks reach through `this` still exist.
    std::unique_ptr<ToolTurn> turn_;
};

// Splits on '\n' and keeps empty lines. "a\nb" gives "a" and "b"; "a\n" gives "a" and an empty
// line, because `at` becomes 2, equal to the size, and the <= lets the loop run once more; an
// empty text gives one empty line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        const auto end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

TEST_F(ToolTurnTest, AStoppedTaskGetsTheStoppedResultWithoutReadingTheBatch) {
    // Cancelled before the call begins, so the click must not reach run, and the model's turn must
    // be interrupted exactly once.
    task->token->cancel("stopped");
    const ToolResult result = call(R"({"actions":[{"do":"click","id":1}]})");
    EXPECT_EQ(result.text, "Stopped by the person. Do nothing more.");
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(interrupts, 1);
}

TEST_F(ToolTurnTest, TheToolCallCeilingEndsTheTaskWithTheCountGrouped) {
    settings.maxToolCalls = 20000;
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // call adds one more, so the turn sees 20,001 against a ceiling of 20,000. The reply names
        // the ceiling and not the count reached.
        task->toolCalls = 20000;
    }
    const ToolResult result = call(R"({"actions":[{"do":"click","id":1}]})");
    EXPECT_EQ(result.text, TurnNotes::stoppedResult().text);
    ASSERT_TRUE(ended());
    EXPECT_EQ(ended()->state, TaskState::failed);
    EXPECT_EQ(ended()->reply, "I stopped after 20,000 steps without finishing.");
    // For a task that failed at the ceiling, the error field repeats the sentence given as the
    // reply.
    EXPECT_EQ(ended()->error, ended()->reply);
    EXPECT_TRUE(ran.empty());
}

TEST_F(ToolTurnTest, TheTimeCeilingCountsOnlyWhenOneIsSet) {
    // Zero means no ceiling: 100,000 seconds pass on the manual clock and the task stays open.
    settings.maxSeconds = 0;
    clock.advance(100000);
    (void)call(R"({"actions":[{"do":"click","id":3}]})");
    EXPECT_FALSE(ended());
    // The same elapsed time is now over the limit. The reply is worded from the limit, 7200 / 3600
    // = 2 hours, and not from the nearly 28 hours that went by.
    settings.maxSeconds = 7200;
    (void)call(R"({"actions":[{"do":"click","id":3}]})");
    ASSERT_TRUE(ended());
    EXPECT_EQ(ended()->reply, "I stopped after 2 hours without finishing.");
}

TEST_F(ToolTurnTest, EachActionRunsInOrderAndGetsItsLine) {
    // The method "none" is left out of the line, which then ends at "→ ok", while the click's
    // "ax-press" is shown in brackets.
    outcomes["key"] = StepOutcome{.result = ActionResult::success("ok", "none"), .ran = true};
    const ToolResult result = call(R"({"actions":[{"do":"click","id":3},{"do":"key","keys":"cmd+a"}]})");
    EXPECT_EQ(ran, (std::vector<std::string>{"click", "key"}));
    const auto lines = linesOf(result.text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "1. click [3] \"Cancel\" → ok (ax-press)");
    EXPECT_EQ(lines[1].substr(0, 3), "2. ");
    EXPECT_TRUE(lines[1].ends_with("→ ok")) << lines[1];
    EXPECT_TRUE(result.ok);
}

TEST_F(ToolTurnTest, AClickThatChangedTheScreenStopsTheStepsPlannedOnTheOldOne) {
    // The look changes while the click is being carried out, so the look taken after it already
    // differs from the one the two key steps were planned on.
    onRun = [this](const Action& action) {
        if (action.is<Action::Click>()) setLook(saved());
    };
    const ToolResult result =
        call(R"({"actions":[{"do":"click","id":1},{"do":"key","keys":"cmd+a"},{"do":"key","keys":"cmd+c"}]})");
    EXPECT_EQ(ran, std::vector<std::string>{"click"});
    const auto lines = linesOf(result.text);
    ASSERT_GE(lines.size(), 3u);
    // Only the first skipped step tells the model to continue from the new screen; the later one
    // gives the bare reason, so the advice is not repeated on each line.
    EXPECT_EQ(lines[1], "2. not run: the screen changed after the click. Continue from the new screen below.");
    EXPECT_TRUE(lines[2].starts_with("3. ")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with("→ not run: the screen changed after the click")) << lines[2];
}

// A press the person declined reached no window, so no busy window dropped it.
TEST_F(ToolTurnTest, APressThatDidNotRunIsNoPressToWaitOut) {
    desk.settler = std::make_shared<TurnTesting::StillScreen>();
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // Sets the task up as if an effect happened one second ago and left the screen with the
        // fingerprint of notes(), which is also what the perceiver goes on returning. The screen
        // therefore looks unanswered, and the two halves of the test differ only in whether the
        // press ran.
        task->busy.lastEffectAt = clock.now() - 1;
        task->lastFingerprint = ObservationRenderer::fingerprint(notes(), false);
    }
    // Declined, with `ran` not set: the failure comes from the person and not from a window that
    // ignored the press.
    outcomes["click"] = StepOutcome{.result = ActionResult::failure("the person declined", "gate"), .declined = true};
    const double start = clock.now();
    (void)call(R"({"actions":[{"do":"click","id":1}]})");
    EXPECT_FALSE(task->snapshot().timings.busyWaits);
    // Measured on the manual clock, so any wait that the turn makes by advancing that clock shows
    // up here, however fast the test itself runs.
    EXPECT_LT(clock.now() - start, 0.5);

    // The same press, run and unanswered, is waited out.
    outcomes.erase("click");
    (void)call(R"({"actions":[{"do":"click","id":1}]})");
    EXPECT_TRUE(task->snapshot().timings.busyWaits);
}

TEST_F(ToolTurnTest, AFailureEndsTheRunningOfTheBatch) {
    // The second of four steps fails after it ran. Steps 3 and 4 must not reach run, yet each
    // still gets its own numbered line, and the whole result is not ok although the first click
    // succeeded.
    outcomes["key"] = StepOutcome{.result = ActionResult::failure("no window takes keys", "none"), .ran = true};
    const ToolResult result = call(
        R"({"actions":[{"do":"click","id":3},{"do":"key","keys":"cmd+a"},{"do":"click","id":3},{"do":"click","id":2}]})");
    EXPECT_EQ(ran, (std::vector<std::string>{"click", "key"}));
    const auto lines = linesOf(result.text);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[1].ends_with("→ failed: no window takes keys")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with("→ not run: an earlier step failed")) << lines[2];
    EXPECT_TRUE(lines[3].ends_with("→ not run: an earlier step failed")) << lines[3];
    EXPECT_FALSE(result.ok);
}

TEST_F(ToolTurnTest, AnUnreadableItemIsReportedAndTheOthersStillRun) {
    // An item that cannot be read is unlike a step that failed: it does not stop the batch. It
    // also keeps its number, so the click after it is reported as 3 and the lines match the
    // model's own list.
    const ToolResult result = call(R"({"actions":[{"do":"click","id":3},{"do":"nonsense"},{"do":"click","id":2}]})");
    EXPECT_EQ(ran, (std::vector<std::string>{"click", "click"}));
    const auto lines = linesOf(result.text);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines[1].starts_with("2. not understood: ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("3. click [2]")) << lines[2];
}

TEST_F(ToolTurnTest, ABatchRunsAtMostSixteenActionsAndSaysWhatWasLeft) {
    std::string batch = R"({"actions":[)";
    // Eighteen waits, with a comma before each but the first. Sixteen run, and the 18 - 16 = 2
    // left over are reported together as one range, 17–18, instead of a line each.
    for (int i = 0; i < 18; ++i) batch += std::string(i ? "," : "") + R"({"do":"wait","ms":10})";
    batch += "]}";
    const ToolResult result = call(batch);
    EXPECT_EQ(ran.size(), 16u);
    EXPECT_NE(result.text.find("17–18. not run: a batch holds at most 16 actions; these 2 were not run. Send them "
                               "again in your next reply."),
              std::string::npos)
        << result.text;
}

TEST_F(ToolTurnTest, AQuestionThePersonDidNotAnswerEndsTheTurn) {
    // The failure of an ask is handled apart from other failures: it closes the task as asked,
    // with the question itself as the reply, trimmed of its outer spaces, and it ends the model's
    // turn.
    outcomes["ask"] = StepOutcome{.result = ActionResult::failure("The person did not answer.", "engine"), .ran = true};
    const ToolResult result = call(R"({"actions":[{"do":"ask","question":"  Which file?  "},{"do":"click","id":1}]})");
    EXPECT_EQ(result.text, TurnNotes::unansweredResult().text);
    EXPECT_TRUE(result.endTurn);
    ASSERT_TRUE(ended());
    EXPECT_EQ(ended()->state, TaskState::asked);
    EXPECT_EQ(ended()->reply, "Which file?");
    EXPECT_EQ(ran, std::vector<std::string>{"ask"});
}

TEST_F(ToolTurnTest, AnAnsweredQuestionGoesBackToTheModelAndStopsTheRest) {
    // The third argument is the step's output, here the person's answer, which the line quotes
    // back. The task stays open, and the click is dropped because it was written before the answer
    // was known.
    outcomes["ask"] = StepOutcome{.result = ActionResult::success("ok", "engine", "the blue one"), .ran = true};
    const ToolResult result = call(R"({"actions":[{"do":"ask","question":"Which file?"},{"do":"click","id":1}]})");
    EXPECT_FALSE(ended());
    EXPECT_FALSE(result.endTurn);
    const auto lines = linesOf(result.text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with("→ ok — the person answered: \"the blue one\"")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("→ not run: asked a question first")) << lines[1];
    EXPECT_EQ(ran, std::vector<std::string>{"ask"});
}

TEST_F(ToolTurnTest, ASaveTheRequestDidNotAskForIsHeldOnce) {
    // The fixture's request is "type a line into the notes", which mentions no saving, so the
    // first try is held with a reason. Sending the identical step again lets it through, so the
    // hold is a prompt to reconsider and not a ban.
    const std::string save = R"({"actions":[{"do":"key","keys":"cmd+shift+s"}]})";
    const ToolResult first = call(save);
    EXPECT_TRUE(ran.empty());
    EXPECT_NE(first.text.find("→ not run: the request did not ask to save, export, download or share anything. Do it "
                              "only if the request asks for it"),
              std::string::npos)
        << first.text;
    (void)call(save);
    EXPECT_EQ(ran, std::vector<std::string>{"key"});
}

TEST_F(ToolTurnTest, OutputsShareTheBatchBudget) {
    const std::string big(16000, 'x');
    // All three reads return the same 16,000 characters. Output is shown cut at 8000, and the
    // third read is replaced by a note telling the model to ask again, so it can tell a withheld
    // output from an empty one.
    outcomes["read"] = StepOutcome{.result = ActionResult::success("ok", "ax-read", big), .ran = true};
    const ToolResult result = call(R"({"actions":[{"do":"read","id":2},{"do":"read","id":2},{"do":"read","id":2}]})");
    EXPECT_NE(result.text.find("(cut at 8000 of 16000 chars)"), std::string::npos);
    EXPECT_NE(result.text.find("Output of 3 (read): not shown: this batch's outputs reached 24,000 characters; ask for "
                               "it again in a later reply"),
              std::string::npos);
}

TEST_F(ToolTurnTest, ADocumentReadStopsTheStepsWrittenBeforeItWasSeen) {
    // A read without an id, answered by method "file-read", counts as reading the document. The
    // write in the same batch was composed without that text, so it is held back and the text is
    // returned first.
    outcomes["read"] = StepOutcome{.result = ActionResult::success("ok", "file-read", "Dear Sam,\n"), .ran = true};
    const ToolResult result = call(R"({"actions":[{"do":"read"},{"do":"write","text":"Dear Sam, hello"}]})");
    EXPECT_EQ(ran, std::vector<std::string>{"read"});
    EXPECT_NE(result.text.find("→ not run: written before the document was seen; its text is below"), std::string::npos)
        << result.text;
    EXPECT_EQ(task->docRead(), DocRead::pending(true));
}

TEST_F(ToolTurnTest, ADoneAloneFinishesTheTaskWithItsSummary) {
    // With nothing else in the batch, the done is accepted at once. The summary becomes the task's
    // reply after its outer spaces are trimmed.
    const ToolResult result = call(R"({"actions":[{"do":"done","summary":" The notes are open. "}]})");
    EXPECT_EQ(result.text, TurnNotes::doneResult().text);
    EXPECT_TRUE(result.endTurn);
    ASSERT_TRUE(ended());
    EXPECT_EQ(ended()->state, TaskState::done);
    EXPECT_EQ(ended()->reply, "The notes are open.");
}

// A done with a refusal still in force leads its reply with what was not done; "Done." adds nothing.
TEST_F(ToolTurnTest, ADoneWhileAStepIsRefusedSaysWhatWasNotDoneFirst) {
    struct Case {
        const char* summary;
        std::string reply;
    };
    const std::string notSent = "I did not send the email: the person declined.";
    const std::vector<Case> cases{
        {"The email is written.", notSent + " The email is written."},
        {"Done.", notSent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        // The previous case ended its task, so each case needs a new one, and SetUp must run again
        // to give that task its looks.
        task = desk.makeTask("write to Ana and send it");
        SetUp();
        {
            std::lock_guard<std::mutex> guard(task->lock);
            task->refusals.push_back({.what = "Send the email", .why = "the person declined"});
        }
        task->append(StepRecord{.index = 1, .action = "type", .summary = "Type the email", .ok = true});
        (void)call(std::string(R"({"actions":[{"do":"done","summary":")") + c.summary + R"("}]})");
        ASSERT_TRUE(ended());
        EXPECT_EQ(ended()->state, TaskState::done);
        EXPECT_EQ(ended()->reply, c.reply);
    }
}

TEST_F(ToolTurnTest, ADoneAfterAReadIsPushedBackUntilTheModelHasTheText) {
    // The summary happens to match what the read returns, but it was written before the text came
    // back, so the done is still pushed back and the task stays open.
    outcomes["read"] = StepOutcome{.result = ActionResult::success("ok", "ax-read", "12 apples"), .ran = true};
    const ToolResult result = call(R"({"actions":[{"do":"read","id":2},{"do":"done","summary":"12 apples."}]})");
    EXPECT_FALSE(ended());
    EXPECT_NE(result.text.find("2. done → not yet: this batch asked to look or read. What it asked for is below; "
                               "answer now that you have it"),
              std::string::npos)
        << result.text;
}

TEST_F(ToolTurnTest, ADoneAfterStepsOnUnseenScreensIsPushedBack) {
    // Two steps come before the done. The second ran before the model was shown the result of the
    // first, which is what makes this done too early; a done after a single step is judged on the
    // screen instead.
    const ToolResult result =
        call(R"({"actions":[{"do":"click","id":3},{"do":"click","id":2},{"do":"done","summary":"Saved the notes."}]})");
    EXPECT_FALSE(ended());
    EXPECT_NE(result.text.find("3. done → not yet: this batch ran steps on screens you had not seen."),
              std::string::npos)
        << result.text;
}

TEST_F(ToolTurnTest, ADoneAfterOneStepIsJudgedByWhatTheScreenShows) {
    // The click leads to the screen titled "Notes — Saved", which bears out the summary, so the
    // done in the same batch is accepted.
    onRun = [this](const Action&) { setLook(saved()); };
    (void)call(R"({"actions":[{"do":"click","id":1},{"do":"done","summary":"Saved the notes."}]})");
    ASSERT_TRUE(ended());
    EXPECT_EQ(ended()->reply, "Saved the notes.");
}

TEST_F(ToolTurnTest, ALabelIsBoundOnlyWhenBatchesArePlanned) {
    // With planning off, a label is no way to name an element: the step is not run, and the line
    // asks for the id.
    settings.planAhead = false;
    const ToolResult off = call(R"({"actions":[{"do":"click","label":"Save"}]})");
    EXPECT_TRUE(ran.empty());
    EXPECT_NE(off.text.find("→ not run: give the element's id from the list"), std::string::npos) << off.text;

    settings.planAhead = true;
    // Keeps copies of the actions that reach run, to show that the label was already turned into
    // an id by then: "Save" becomes element 1.
    std::vector<Action> clicked;
    onRun = [&](const Action& action) { clicked.push_back(action); };
    (void)call(R"({"actions":[{"do":"click","label":"Save"}]})");
    ASSERT_EQ(clicked.size(), 1u);
    const auto* click = clicked[0].as<Action::Click>();
    ASSERT_TRUE(click && click->target.elementID());
    EXPECT_EQ(*click->target.elementID(), 1);
    std::lock_guard<std::mutex> guard(task->lock);
    // Only the second call counts as a hit; the step refused with planning off added nothing.
    EXPECT_EQ(task->namedHits, 1);
}

TEST_F(ToolTurnTest, AMissingLabelIsNotRunAndCounted) {
    settings.planAhead = true;
    // No element of notes() is labelled "Print". The step is not run, and the miss is counted on
    // the task.
    const ToolResult result = call(R"({"actions":[{"do":"click","label":"Print"}]})");
    EXPECT_TRUE(ran.empty());
    EXPECT_NE(result.text.find("→ not run"), std::string::npos) << result.text;
    std::lock_guard<std::mutex> guard(task->lock);
    EXPECT_EQ(task->namedMissCount, 1);
}

TEST_F(ToolTurnTest, WordsMeantForSomeoneElseHoldTheFirstActingStep) {
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // With this set, the first step that would act is turned into a question instead of being
        // run. The verb "quit" and the name "Mail" make "Did you want me to quit Mail?", and the
        // task ends as asked.
        task->holdsFirstActions = true;
    }
    const ToolResult result = call(R"({"actions":[{"do":"app","verb":"quit","name":"Mail"}]})");
    EXPECT_EQ(result.text, TurnNotes::heldResult().text);
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(ended());
    EXPECT_EQ(ended()->state, TaskState::asked);
    EXPECT_EQ(ended()->reply, "Did you want me to quit Mail?");
}

// The first action runs while the model still writes the batch.
TEST_F(ToolTurnTest, TheFirstActionRunsBeforeTheStreamEnds) {
    // The stream holds one finished item and is still open when the call starts. It is finished
    // only from inside the first action, so a turn that waited for the end of the stream before
    // running would never get there.
    auto stream = std::make_shared<ToviCore::ActionStream>();
    stream->push(R"({"do":"click","id":3})");
    bool openWhenRun = false;
    onRun = [&](const Action& action) {
        // run records the name before calling onRun, so a size of 1 means this is the first click.
        // The check keeps the second click from pushing to a stream that is already finished.
        if (ran.size() == 1) {
            openWhenRun = !stream->isEnded();
            stream->push(R"({"do":"click","id":2})");
            stream->finish();
        }
        (void)action;
    };
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // Counted by hand because this test goes past call(), which passes the batch as text and
        // not as a stream.
        task->toolCalls += 1;
    }
    const ToolResult result = turn().handle(ToolCall{.id = "c", .name = "computer", .stream = stream}, task);
    EXPECT_TRUE(openWhenRun);
    EXPECT_EQ(ran, (std::vector<std::string>{"click", "click"}));
    EXPECT_TRUE(result.ok);
}

TEST_F(ToolTurnTest, EveryWayOutBooksTheHandlersTime) {
    // The step takes 0.25 seconds on the manual clock, so exactly 250 ms must be booked.
    onRun = [this](const Action&) { clock.advance(0.25); };
    (void)call(R"({"actions":[{"do":"click","id":3}]})");
    std::lock_guard<std::mutex> guard(task->lock);
    // The start mark must be cleared on the way out, or the handler would still look busy after
    // the call returned.
    EXPECT_FALSE(task->handlerStart);
    EXPECT_DOUBLE_EQ(task->handlerMSInTurn, 250);
}

TEST_F(ToolTurnTest, PlannedStepsAreCarriedToTheFreshLookOrNotRun) {
    settings.planAhead = true;
    // The step taken just before the planned ones: a click on Save that succeeded.
    const ToolTurn::LastStep click =
        std::pair(Action(Action::Click{ToviCore::Target::element(1)}), ActionResult::success("ok", "ax-press"));
    // Against notes(), Body keeps id 2, Save and Cancel are gone, and Print is new as id 5. So the
    // click on 2 binds, the click on 3 finds no match, and the drag finds its start but not its
    // end. The window switch is refused for its number alone, although window 1 is still listed.
    setLook(screen("Notes", {ToviTesting::element({.id = 2, .role = "textarea", .label = "Body"}),
                             ToviTesting::element({.id = 5, .role = "button", .label = "Print"})}));
    struct Case {
        Action step;
        std::string want;  // the note, or "" when bound
    };
    const std::vector<Case> cases{
        {Action::SwitchWindow{.number = 1},
         "not run: its window number is from before the screen changed; send it again with the number from the new "
         "Windows line"},
        {Action::Click{ToviCore::Target::element(2)}, ""},
        {Action::Click{ToviCore::Target::element(3)},
         "not run: its id is from before the screen changed and the same element is not found in the new listing; "
         "name the element by its label instead"},
        {Action::Drag{.from = ToviCore::Target::named("Print"), .to = ToviCore::Target::named("Save")}, "not run"},
    };
    for (const auto& c : cases) {
        // Each case starts unsettled again, so each one has to take its own fresh look;
        // bindPlannedStep clears the flag through the reference.
        ToolTurn::Flags flags{.unsettled = true};
        const auto planned = turn().bindPlannedStep(c.step, task, settings, click, flags);
        if (c.want.empty()) {
            EXPECT_TRUE(std::holds_alternative<ToolTurn::Bound>(planned)) << c.step.name();
        } else {
            const auto* notRun = std::get_if<ToolTurn::NotRun>(&planned);
            ASSERT_TRUE(notRun) << c.step.name();
            EXPECT_TRUE(notRun->note.starts_with(c.want)) << notRun->note;
        }
        EXPECT_FALSE(flags.unsettled) << "the fresh look was taken";
    }
    std::lock_guard<std::mutex> guard(task->lock);
    // Only names count as misses: the lost id 3 and the old window number add nothing, and "Print"
    // was found.
    EXPECT_EQ(task->namedMissCount, 1) << "the drag's second label";
}

TEST_F(ToolTurnTest, AStopDuringTheFreshLookStopsTheCall) {
    settings.planAhead = true;
    outcomes["click"] = StepOutcome{.result = ActionResult::success("ok", "ax-press"), .ran = true};
    // The cancel lands while the first click is being carried out, and that click still reports
    // success. The stop must be noticed before the labelled click is bound and run, and the
    // stopped text replaces the lines of the batch.
    onRun = [this](const Action&) { task->token->cancel("stopped"); };
    const ToolResult result = call(R"({"actions":[{"do":"click","id":3},{"do":"click","label":"Save"}]})");
    EXPECT_EQ(result.text, "Stopped by the person. Do nothing more.");
    EXPECT_EQ(ran, std::vector<std::string>{"click"});
}

// The gate's fresh look keeps a step whose element is still listed, carries a typed-into field
// over, and refuses a button that moved on.
TEST_F(ToolTurnTest, AFreshLookTheGateAsksForKeepsWhatIsStillListed) {
    // The gate now asks for a fresh look before each click. The first call finds the screen
    // unchanged, so id 1 still means Save and the click goes ahead.
    gate->asks = {"click"};
    (void)call(R"({"actions":[{"do":"click","id":1}]})");
    EXPECT_EQ(ran, std::vector<std::string>{"click"}) << "Save is still listed as it was";

    ran.clear();
    // Save has the same role and label but is now id 9. The click on id 1 is refused and not moved
    // over to the new button.
    setLook(screen("Notes", {ToviTesting::element({.id = 9, .role = "button", .label = "Save"})}));
    const ToolResult moved = call(R"({"actions":[{"do":"click","id":1}]})");
    EXPECT_TRUE(ran.empty());
    EXPECT_NE(moved.text.find("not run: its id is from before the screen changed"), std::string::npos) << moved.text;
}

// The batch's attempts reach the tried ledger: a click that led away and straight back is a bounce.
TEST_F(ToolTurnTest, TheBatchsAttemptsReachTheTriedLedger) {
    outcomes["click"] = StepOutcome{.result = ActionResult::failure("no such button", "ax-press"), .ran = true};
    (void)call(R"({"actions":[{"do":"click","id":3}]})");
    // The callback returns the entries by value, so the checks below work on a copy and not on the
    // ledger itself.
    const auto entries = task->tried([](TriedLedger& ledger) { return ledger.entries; });
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].tries, 1);
    EXPECT_TRUE(std::holds_alternative<TriedLedger::Failed>(entries[0].last));
}

// An item that could not be read is booked as not understood, in the words of
// the reason without the item's number.
TEST_F(ToolTurnTest, AnUnreadableItemIsBookedWithoutItsNumber) {
    (void)call(R"({"actions":[{"do":"click","id":3},{"do":"nonsense"}]})");
    const auto entries = task->tried([](TriedLedger& ledger) { return ledger.entries; });
    // Looks for the failed entry by its kind and not by position, since the click before it may
    // have an entry too.
    const auto booked = std::find_if(entries.begin(), entries.end(), [](const TriedLedger::Entry& entry) {
        return std::holds_alternative<TriedLedger::Failed>(entry.last);
    });
    ASSERT_NE(booked, entries.end());
    // All unreadable items share this label; what was wrong is kept in the message. The line shown
    // to the model starts with "2.", but the message starts with the reason, so the item's place
    // in the batch does not become part of it.
    EXPECT_EQ(booked->attempt.label, "not understood");
    const std::string message = std::get<TriedLedger::Failed>(booked->last).message;
    EXPECT_TRUE(message.starts_with("unknown do value nonsense")) << message;
}

}  // namespace
}  // namespace ToviAgent
