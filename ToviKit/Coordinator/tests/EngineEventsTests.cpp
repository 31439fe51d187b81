/*
 * Checks the functions that turn engine records, steps and phases into what the window shows,
 * mostly with tables of input and expected output. A step becomes a row through uiStep, a growing
 * card is shortened by capRows, and mergeSteps reconciles the live rows with the record once the
 * task has ended. That record then yields the closing message, the declined note and the history
 * row. The link between these stages is the id folded from a step's or task's text id, so the same
 * step has to give the same row id in each of them. No engine or window runs here, and times are
 * passed in as fixed dates.
 */
#include "ToviKit/Coordinator/EngineEvents.h"

#include <gtest/gtest.h>

#include "ToviPlatform/Data/Crypto.h"

namespace ToviKit::TaskRows {
namespace {

using ToviAgent::StepRecord;
using ToviAgent::TaskRecord;
using ToviAgent::TaskState;
using ToviUI::UIMessageKind;
using ToviUI::UIPhase;
using ToviUI::UIStep;

// Each call draws a new id, so two rows with the same title still count as different rows. The
// default ok of true makes the row a finished one; an empty ok is how a row still running looks.
UIStep row(const std::string& title, std::optional<bool> ok = true) {
    return {.id = ToviPlatform::Crypto::uuid(), .symbol = "cursorarrow.click", .title = title, .ok = ok};
}

// Titles count from 1, so the number in a title is the step's place in the task. The cap tests
// rely on this to see which rows were dropped.
std::vector<UIStep> rows(int count) {
    std::vector<UIStep> out;
    for (int i = 1; i <= count; ++i) out.push_back(row("step " + std::to_string(i)));
    return out;
}

// A quick first task ended before the history read at start came back: the
// read rows join it, never replace it.
TEST(TaskRowsHistory, TheReadAtStartMergesWithRowsListedMeanwhile) {
    // Shadows the namespace's rows(int): here the rows are whole tasks with nothing but an id,
    // since the merge is checked by id and order alone.
    const auto rows = [](std::vector<std::string> ids) {
        std::vector<ToviUI::UITask> out;
        for (auto& id : ids) out.push_back(ToviUI::UITask{.id = std::move(id)});
        return out;
    };
    const auto ids = [](const std::vector<ToviUI::UITask>& tasks) {
        std::vector<std::string> out;
        for (const auto& t : tasks) out.push_back(t.id);
        return out;
    };
    // The first argument holds the rows listed live and the second those read at start. Live rows
    // stay in front because they are newer.
    EXPECT_EQ(ids(mergedHistory(rows({"quick"}), rows({"older", "oldest"}))),
              (std::vector<std::string>{"quick", "older", "oldest"}));
    EXPECT_EQ(ids(mergedHistory(rows({"quick"}), rows({"quick", "older"}))),
              (std::vector<std::string>{"quick", "older"}))
        << "a task the read holds too is listed once";
    EXPECT_EQ(ids(mergedHistory({}, rows({"older"}))), (std::vector<std::string>{"older"}));
    // The read alone already fills the list to shownTasks. Adding "quick" makes one too many, and
    // the oldest row at the end has to give way, so the last one left is numbered shownTasks - 2,
    // not shownTasks - 1.
    std::vector<std::string> many;
    for (std::size_t i = 0; i < shownTasks; ++i) many.push_back("r" + std::to_string(i));
    const auto capped = mergedHistory(rows({"quick"}), rows(many));
    ASSERT_EQ(capped.size(), shownTasks);
    EXPECT_EQ(capped.front().id, "quick");
    EXPECT_EQ(capped.back().id, "r" + std::to_string(shownTasks - 2));
}

// The first word alone changes, and outer blanks are trimmed. In these cases a capitalised verb
// takes "ing", while a lower-case one changes only if it has a final e to drop: "type" gives
// "typing", but "open" stays. A double e is kept, as in "Freeing", and so is the e of the
// two-letter "Be", where "Use" loses its own.
TEST(TaskRowsGerund, TurnsASummaryIntoItsProgressiveForm) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Done", "Finishing"},
        {"type hello", "typing hello"},
        {"open Mail", "open Mail"},
        {"", ""},
        {"   ", ""},
        {"  Click Send ", "Clicking Send"},
        {"Press Return", "Pressing Return"},
        {"Close the window", "Closing the window"},
        {"See the list", "Seeing the list"},
        {"agree to it", "agree to it"},  // ends in "ee": nothing to cut
        {"Free space", "Freeing space"},
        {"Use", "Using"},
        {"Be", "Being"},  // under three characters: only the capital rule
        {"Run it", "Running it"},
        {"Open2 x", "Open2 x"},  // not all letters
    };
    for (const auto& [summary, expected] : cases) EXPECT_EQ(gerund(summary), expected) << summary;
}

// The pairs must be one to one, because stoppedRecord has just a row's symbol from which to
// recover the action.
TEST(TaskRowsSymbols, ActionsAndSymbolsMapBothWays) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"click", "cursorarrow.click"}, {"rule_fired", "ear"},           {"switch_window", "macwindow.on.rectangle"},
        {"done", "checkmark.circle"},   {"write", "doc.badge.arrow.up"}, {"set_value", "slider.horizontal.3"},
    };
    for (const auto& [action, drawn] : cases) {
        EXPECT_EQ(symbol(action), drawn);
        EXPECT_EQ(actionKind(drawn), action);
    }
    // The fallback does not map back: an unknown action draws "circle", but "circle" names no
    // action. The same holds for "ellipsis", which marks the row of earlier steps and not a step.
    EXPECT_EQ(symbol("juggle"), "circle");
    EXPECT_EQ(actionKind("circle"), "");
    EXPECT_EQ(actionKind("ellipsis"), "");
}

TEST(TaskRowsIDs, StableIDsFoldTheTextsBytes) {
    EXPECT_EQ(stableUUID(""), "00000000-0000-0000-0000-000000000000");
    // The text's bytes fill the sixteen bytes of the id from the front, so one letter, 0x61, sets
    // the first byte and leaves the others zero.
    EXPECT_EQ(stableUUID("a"), "61000000-0000-0000-0000-000000000000");
    // The 17th byte folds into the first: 0x61 × 31 + 0x62 = 0xC21, kept 0x21.
    EXPECT_EQ(stableUUID("aaaaaaaaaaaaaaaab"), "21616161-6161-6161-6161-616161616161");
    // The id depends on the text alone, with no random part. A live row and the row built later
    // from the record can therefore be matched by id.
    EXPECT_EQ(stableUUID("step-7"), stableUUID("step-7"));
    EXPECT_NE(stableUUID("step-7"), stableUUID("step-8"));
    // Text that already is a UUID is kept as one, in upper case. Other text gives nothing, and
    // rowID then falls back to the folded id.
    EXPECT_EQ(uuidOf("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(uuidOf("task-1"), std::nullopt);
    EXPECT_EQ(rowID("task-1"), stableUUID("task-1"));
}

// The card may hold 50 rows; one more cuts it to a marker and the newest 40. Cutting well below
// the limit means the next cut comes only after ten more rows, not at each new step. With 51 rows,
// 51 - 40 = 11 are folded away and "step 12" is the first left.
TEST(TaskRowsCap, TheFiftyFirstRowMakesAMarkerForElevenEarlierSteps) {
    EXPECT_EQ(capRows(rows(50)).size(), 50u);
    auto card = capRows(rows(51));
    ASSERT_EQ(card.size(), 41u);
    EXPECT_EQ(card[0].symbol, "ellipsis");
    EXPECT_EQ(card[0].title, "11 earlier steps");
    EXPECT_EQ(card[0].ok, true);
    EXPECT_EQ(card[1].title, "step 12");
    EXPECT_EQ(card[40].title, "step 51");

    // Ten more rows bring the card from 41 back to 51. The cut now removes the old marker and ten
    // real rows, and the new marker adds the old count: 11 + 10 = 21. Counting the marker as a
    // step, or forgetting its number, would make the total wrong.
    for (int i = 52; i <= 61; ++i) card.push_back(row("step " + std::to_string(i)));
    card = capRows(card);
    ASSERT_EQ(card.size(), 41u);
    EXPECT_EQ(card[0].title, "21 earlier steps");
    EXPECT_EQ(card[1].title, "step 22");
}

// The running total lives only in the marker's title, so it has to be parsed back from text. Of
// the 11 rows removed here one is the marker itself; with no readable count it adds 0, leaving 10.
// A number too large to hold is treated the same way and must not throw.
TEST(TaskRowsCap, AMarkerWithoutACountStartsFromNothing) {
    auto card = rows(51);
    card[0].symbol = "ellipsis";
    card[0].title = "many earlier steps";
    EXPECT_EQ(capRows(card)[0].title, "10 earlier steps");
    card[0].title = "99999999999999999999999 earlier steps";  // no number that fits
    EXPECT_EQ(capRows(card)[0].title, "10 earlier steps");
}

// The detail is the route for a step that went through, and the message for one that failed or was
// refused. The gate outranks ok: a step marked ok but "declined" still shows its message. The
// routes "none" and "noop" tell the reader nothing, so they leave the detail empty.
TEST(TaskRowsStep, AFinishedRowSaysWhyItWasRefusedOrHowItWasDone) {
    struct Case {
        bool ok;
        std::string gate, via, message, detail;
    };
    const std::vector<Case> cases{
        {true, "allow", "ax", "pressed", "ax"}, {true, "allow", "none", "m", ""},
        {true, "allow", "noop", "m", ""},       {false, "allow", "ax", "not found", "not found"},
        {true, "declined", "gate", "no", "no"}, {false, "denied", "gate", "blocked", "blocked"},
    };
    for (const auto& c : cases) {
        const StepRecord step{.id = "s1",
                              .action = "click",
                              .summary = "Click OK",
                              .ok = c.ok,
                              .via = c.via,
                              .message = c.message,
                              .ms = 12,
                              .gate = c.gate};
        // The second argument says whether the step is still running. For a finished step the date
        // passed in is ignored, which is why started stays empty.
        const auto finished = uiStep(step, false, ToviPlatform::Date{5});
        EXPECT_EQ(finished.detail, c.detail) << c.gate << " " << c.via;
        EXPECT_EQ(finished.ok, c.ok);
        EXPECT_EQ(finished.started, std::nullopt);
        EXPECT_EQ(finished.id, stableUUID("s1"));
    }
    // A running row has a start and no verdict yet. Its message "x" is held back, since a detail
    // belongs to a finished step.
    const auto running = uiStep({.id = "s1", .action = "type", .message = "x"}, true, ToviPlatform::Date{5});
    EXPECT_EQ(running.ok, std::nullopt);
    EXPECT_EQ(running.started, ToviPlatform::Date{5});
    EXPECT_EQ(running.detail, "");
    EXPECT_EQ(running.symbol, "keyboard");
}

// The live rows cover three cases: "a" is in the record, "b" never finished and is not in it, and
// "d" finished but is not in it either. The record adds "c", which was never shown live. Live
// order is kept and record-only steps go to the end.
TEST(TaskRowsMerge, LiveRowsMeetTheSealedRecord) {
    const StepRecord kept{.id = "a", .action = "click", .summary = "Click A", .ok = true, .via = "ax"};
    const StepRecord unseen{.id = "c", .action = "key", .summary = "Press C", .ok = true, .via = "ax"};
    const std::vector<UIStep> live{
        uiStep(kept, true, ToviPlatform::Date{1}),
        {.id = stableUUID("b"), .symbol = "keyboard", .title = "Type B", .started = ToviPlatform::Date{2}},
        {.id = stableUUID("d"), .symbol = "scroll", .title = "Scroll", .ok = true},
    };
    // The end state decides what becomes of the unfinished row "Type B". After a stop or a failure
    // it stays, marked as not ok with the reason; for a task that is done, has asked or has no
    // state it is removed, so no row goes on looking busy.
    struct Case {
        std::optional<TaskState> state;
        std::vector<std::string> titles;
        std::string runningDetail;  // of the row that never finished; "-" when it went
    };
    const std::vector<Case> cases{
        {TaskState::done, {"Click A", "Scroll", "Press C"}, "-"},
        {TaskState::asked, {"Click A", "Scroll", "Press C"}, "-"},
        {std::nullopt, {"Click A", "Scroll", "Press C"}, "-"},
        {TaskState::stopped, {"Click A", "Type B", "Scroll", "Press C"}, "Stopped"},
        {TaskState::failed, {"Click A", "Type B", "Scroll", "Press C"}, "Did not finish"},
    };
    for (const auto& c : cases) {
        // The step "a" is listed twice on purpose: it must update its one live row and not appear
        // again.
        const TaskRecord record{.id = "t", .state = c.state, .steps = {kept, unseen, kept}};
        const auto merged = mergeSteps(live, record);
        std::vector<std::string> titles;
        for (const auto& r : merged) titles.push_back(r.title);
        EXPECT_EQ(titles, c.titles);
        // The live row was still running, so both the verdict and the detail "ax" come from the
        // record.
        EXPECT_EQ(merged[0].ok, true);
        EXPECT_EQ(merged[0].started, ToviPlatform::Date{1});  // the live row's start stays
        EXPECT_EQ(merged[0].detail, "ax");
        if (c.runningDetail != "-") {
            EXPECT_EQ(merged[1].ok, false);
            EXPECT_EQ(merged[1].detail, c.runningDetail);
        }
    }
}

// Only acting and settling use the step's summary, put through gerund, and each has its own words
// for when the summary is empty. Thinking ignores the summary. Held has no window phase of its
// own: it shares waitingForUser and is told apart by the word "Paused".
TEST(TaskRowsPhase, EachEnginePhaseHasItsLine) {
    using ToviAgent::Phase;
    struct Case {
        Phase phase;
        std::string summary;
        PhaseLine line;
    };
    const std::vector<Case> cases{
        {Phase::idle, "Click OK", {UIPhase::idle, ""}},
        {Phase::observing, "", {UIPhase::observing, "Looking"}},
        {Phase::thinking, "Click OK", {UIPhase::thinking, "Thinking"}},
        {Phase::acting, "Click OK", {UIPhase::acting, "Clicking OK"}},
        {Phase::acting, "", {UIPhase::acting, "Working"}},
        {Phase::settling, "Type hello", {UIPhase::settling, "Typing hello"}},
        {Phase::settling, "", {UIPhase::settling, "Waiting for the screen"}},
        {Phase::waitingForUser, "", {UIPhase::waitingForUser, "Waiting for you"}},
        {Phase::held, "Click OK", {UIPhase::waitingForUser, "Paused"}},
    };
    for (const auto& c : cases) EXPECT_EQ(phaseLine(c.phase, c.summary), c.line) << ToviAgent::rawValue(c.phase);
}

// The reply is trimmed, and a blank one gives no message. A failure takes the error first, then
// the reply, then a fixed sentence, so it is never silent. A finished reflex task and a stopped
// task add no closing message, except that a stop still gives notice of unused texts.
TEST(TaskRowsFinish, TheClosingMessageFollowsTheEndState) {
    const std::vector<std::string> unused{"blue"};
    struct Case {
        TaskRecord record;
        std::optional<FinishMessage> message;
    };
    // Built by the record's own function, so these cases check where the note goes and not how it
    // is worded. After a failure it follows the error and a blank line; after a stop it stands
    // alone.
    const auto note = TaskRecord::unusedNote(unused, {});
    const std::vector<Case> cases{
        {{.kind = "model", .state = TaskState::done, .reply = "  Sent. \n"},
         FinishMessage{"Sent.", UIMessageKind::reply}},
        {{.kind = "model", .state = TaskState::asked, .reply = "Which one?"},
         FinishMessage{"Which one?", UIMessageKind::reply}},
        {{.kind = "model", .reply = "Half way"}, FinishMessage{"Half way", UIMessageKind::reply}},
        {{.kind = "reflex", .state = TaskState::done, .reply = "Opened Mail."}, std::nullopt},
        {{.kind = "model", .state = TaskState::done, .reply = " "}, std::nullopt},
        {{.kind = "model", .state = TaskState::failed}, FinishMessage{"That did not work.", UIMessageKind::failure}},
        {{.kind = "model", .state = TaskState::failed, .reply = "No Mail."},
         FinishMessage{"No Mail.", UIMessageKind::failure}},
        {{.kind = "model", .state = TaskState::failed, .reply = "No Mail.", .error = "timed out"},
         FinishMessage{"timed out", UIMessageKind::failure}},
        // A blank error names no failure: the failure is still reported.
        {{.kind = "model", .state = TaskState::failed, .error = ""},
         FinishMessage{"That did not work.", UIMessageKind::failure}},
        {{.kind = "model", .state = TaskState::failed, .error = "timed out", .unused = unused},
         FinishMessage{"timed out\n\n" + note, UIMessageKind::failure}},
        {{.kind = "model", .state = TaskState::stopped, .reply = "Stopped."}, std::nullopt},
        {{.kind = "model", .state = TaskState::stopped, .unused = unused}, FinishMessage{note, UIMessageKind::notice}},
        // A task done with a step the person declined says what it did not do; a stop after
        // a declined step says nothing more than any stop.
        {{.kind = "model",
          .state = TaskState::done,
          .reply = "I did not click Pay: you said no.",
          .steps = {{.action = "click", .via = "gate", .gate = "declined"}}},
         FinishMessage{"I did not click Pay: you said no.", UIMessageKind::reply}},
        {{.kind = "model", .state = TaskState::stopped, .reply = "Stopped.", .steps = {{.gate = "declined"}}},
         std::nullopt},
        {{.kind = "model", .state = TaskState::stopped, .reply = "Stopped.", .steps = {{.gate = "confirmed"}}},
         std::nullopt},
        {{.kind = "model",
          .state = TaskState::stopped,
          .reply = "Stopped.",
          .steps = {{.gate = "declined"}},
          .error = "the screen locked"},
         std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(finishMessage(c.record), c.message) << c.record.reply;
}

// A single refused step is named, and the gate picks the ending: "declined" for the person's no,
// "denied" for a step that is not allowed. A leading "Click" or "Run" is dropped from the summary,
// but a key step keeps "Press". Several refusals are only counted.
TEST(TaskRowsFinish, TheRowNamesTheStepsSaidNoTo) {
    using ToviAgent::StepRecord;
    const StepRecord pay{.action = "click", .summary = "Click Pay", .gate = "declined"};
    const StepRecord send{.action = "key", .summary = "Press \u2318\u21A9", .gate = "declined"};
    const StepRecord wipe{.action = "shell", .summary = "Run rm -rf ~", .gate = "denied"};
    const StepRecord typed{.action = "type", .summary = "Type into Card number", .ok = true, .gate = "allow"};
    struct Case {
        std::vector<StepRecord> steps;
        std::string note;
    };
    // Repeats are not merged, so Pay refused twice counts as 2. When both kinds of refusal occur
    // neither word fits, and the note falls back to "not done".
    const std::vector<Case> cases{
        {{typed}, ""},
        {{typed, pay}, "Pay declined"},
        {{send}, "Press \u2318\u21A9 declined"},
        {{wipe}, "rm -rf ~ not allowed"},
        {{pay, typed, pay}, "2 steps declined"},
        {{pay, wipe}, "2 steps not done"},
    };
    for (const auto& c : cases) {
        TaskRecord record{.kind = "model", .state = TaskState::done, .steps = c.steps};
        EXPECT_EQ(declinedNote(record), c.note);
        // The history row must carry the same note as the function gives, or the card and the
        // history could disagree about one task.
        EXPECT_EQ(uiTask(record).declined, c.note) << "the history's row";
    }
}

// The text is compared as it stands, without trimming: one blank after the final full stop is
// enough for the tool notice not to be recognised.
TEST(TaskRowsFinish, ServerNoticesAreKnownByTheirWords) {
    EXPECT_TRUE(isServerNotice("Lanternfly's model server is off right now."));
    EXPECT_TRUE(isServerNotice("Could not reach your model server at 10.0.0.2."));
    EXPECT_TRUE(isServerNotice("The jq tool is not installed."));
    EXPECT_FALSE(isServerNotice("The jq tool is not installed. "));
    EXPECT_FALSE(isServerNotice("Sent."));
}

// Unlike capRows, which falls back to 40 rows, capSteps keeps the newest 60 and puts the marker
// before them. A record of 61 steps thus still has 61 entries: step 1 is folded into the marker
// and step 2 comes next.
TEST(TaskRowsHistory, ARecordKeepsSixtyStepsAndAMarker) {
    TaskRecord record{.id = "t"};
    for (int i = 1; i <= 61; ++i) record.steps.push_back({.id = std::to_string(i), .index = i, .action = "click"});
    EXPECT_EQ(capSteps(TaskRecord{.steps = {record.steps.begin(), record.steps.begin() + 60}}).steps.size(), 60u);
    const auto capped = capSteps(record);
    ASSERT_EQ(capped.steps.size(), 61u);
    EXPECT_EQ(capped.steps[0].summary, "1 earlier steps");
    // Index 0 sorts the marker before real steps, which count from 1. Its "allow" gate and true ok
    // keep it from being taken for a refused or failed step, for example by declinedNote, which
    // goes by the gate.
    EXPECT_EQ(capped.steps[0].index, 0);
    EXPECT_EQ(capped.steps[0].action, "");
    EXPECT_EQ(capped.steps[0].gate, "allow");
    EXPECT_TRUE(capped.steps[0].ok);
    EXPECT_EQ(capped.steps[1].id, "2");
}

// A reflex task is shown as instant, and with no reply of its own the row shows the error instead.
TEST(TaskRowsHistory, AHistoryRowShowsTheRecordFinished) {
    const TaskRecord record{.id = "t-1",
                            .text = "open Mail",
                            .kind = "reflex",
                            .started = ToviPlatform::Date{10},
                            .state = TaskState::failed,
                            .steps = {{.id = "s", .action = "open", .ok = false, .message = "no app"}},
                            .timings = {.observeMS = 1,
                                        .modelMS = 20,
                                        .actMS = 2,
                                        .settleMS = 3,
                                        .overheadMS = 4,
                                        .totalMS = 40,
                                        .modelCalls = 2,
                                        .decisionMS = 5},
                            .error = "no app"};
    const auto task = uiTask(record);
    EXPECT_EQ(task.id, stableUUID("t-1"));
    EXPECT_TRUE(task.instant);
    EXPECT_FALSE(task.spoken);
    EXPECT_EQ(task.state, ToviUI::UITaskState::failed);
    EXPECT_EQ(task.reply, "no app");
    ASSERT_EQ(task.steps.size(), 1u);
    EXPECT_EQ(task.steps[0].ok, false);
    // The model's share is modelMS plus decisionMS, 20 + 5 = 25. The rest that was measured is 1 +
    // 2 + 3 + 4 = 10. The total of 40 is carried over as recorded and not summed from the parts,
    // which come to 35.
    EXPECT_EQ(task.timings, (ToviUI::UITimings{.totalMS = 40, .modelMS = 25, .toviMS = 10, .modelCalls = 2}));
}

// Here the conversion runs backwards, from the window's task to a record, so some things have to
// be derived: the action from the symbol, the message from the detail, and the kind from the
// instant flag.
TEST(TaskRowsHistory, ATaskRunningAtQuitIsRecordedStopped) {
    const ToviUI::UITask task{.text = "write it",
                              .instant = false,
                              .steps = {{.symbol = "keyboard", .title = "Type hi", .detail = "ax", .ok = true, .ms = 7},
                                        {.symbol = "nothing", .title = "Wait", .started = ToviPlatform::Date{3}}},
                              .started = ToviPlatform::Date{100}};
    const auto record = stoppedRecord("T", task, ToviPlatform::Date{102.5});
    EXPECT_EQ(record.kind, "model");
    EXPECT_EQ(record.state, TaskState::stopped);
    EXPECT_EQ(record.reply, "Stopped.");
    EXPECT_EQ(record.error, "quitting");
    EXPECT_EQ(record.ended, ToviPlatform::Date{102.5});
    // The start is 100 s and the end 102.5 s; the difference of 2.5 s is stored in milliseconds.
    EXPECT_DOUBLE_EQ(record.timings.totalMS, 2500);
    ASSERT_EQ(record.steps.size(), 2u);
    EXPECT_EQ(record.steps[0].action, "type");
    EXPECT_EQ(record.steps[0].index, 1);
    EXPECT_TRUE(record.steps[0].ok);
    EXPECT_EQ(record.steps[0].message, "ax");
    // The symbol "nothing" belongs to no action, so the action is left empty. The step had no
    // verdict at quit, and a record needs one, so it is written as not ok.
    EXPECT_EQ(record.steps[1].action, "");
    EXPECT_FALSE(record.steps[1].ok);
    // The steps need separate ids, because history rows take their ids from them and equal ones
    // would be taken for the same step.
    EXPECT_NE(record.steps[0].id, record.steps[1].id);
}

}  // namespace
}  // namespace ToviKit::TaskRows
