/*
 * Checks the rules behind the activity page, the memory page and the presence orb. For activity,
 * filterActivity sorts and searches the history, and the selection, the day sections and the list
 * pane are worked out from its result; ActivityPage keeps the query and the selection between
 * calls. Edit and repeat go through the router and the model, as do the note actions through the
 * model, and the calls are read back with take(). The orb tests map moods and levels to looks and
 * need no model.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviUI/ViewLogic/ActivityFilter.h"
#include "ToviUI/ViewLogic/MemoryFilter.h"
#include "ToviUI/ViewLogic/PresenceOrb.h"
#include "ToviUI/ViewLogic/tests/ViewFixture.h"

namespace ToviUI {
namespace {

// Builds a finished task. The start time is what the list is sorted by, so small numbers such as
// 100 and 300 are enough to set an order.
UITask request(std::string id, std::string text, double started, std::string reply = "",
               std::vector<UIStep> steps = {}) {
    return {.id = std::move(id),
            .text = std::move(text),
            .state = UITaskState::done,
            .reply = std::move(reply),
            .steps = std::move(steps),
            .started = ToviPlatform::Date{started}};
}

// Keeps the order of the list, so comparing ids checks the sorting as well as the content.
std::vector<std::string> ids(const std::vector<UITask>& tasks) {
    std::vector<std::string> out;
    for (const UITask& task : tasks) out.push_back(task.id);
    return out;
}

class Activity : public ViewFixture {
protected:
    // "B" and "D" start at the same moment, with "B" first in the list; the order tests rely on
    // that. "B" also holds its match for "mail" in a step instead of in its text.
    std::vector<UITask> history = {
        request("A", "Open Notes", 100, "Notes is open."),
        request("B", "Write to Zoë", 300, "", {UIStep{.title = "Type in Mail", .detail = "pressed Return"}}),
        request("C", "Open Safari", 200),
        request("D", "Open the café menu", 300),
    };
};

TEST_F(Activity, NewestFirstAndEqualStartsKeepTheirOrder) {
    // 300, 300, 200, 100: the tie stays as "B" before "D", so the sort has to be stable.
    EXPECT_EQ(ids(filterActivity(history, "")), (std::vector<std::string>{"B", "D", "C", "A"}));
    // Spaces and tabs are trimmed away, which leaves an empty query that matches everything.
    EXPECT_EQ(ids(filterActivity(history, " \t ")), (std::vector<std::string>{"B", "D", "C", "A"}));
}

TEST_F(Activity, TheSearchIgnoresCaseButNotAccents) {
    struct Row {
        std::string query;
        std::vector<std::string> expected;
    };
    // Case is ignored beyond plain ASCII too: "ZOË" finds "Zoë", while "zoe" does not, since an
    // accent makes another letter. A match may sit in the text, the reply or a step's title.
    // Results stay newest first, which is why "OPEN" gives "D", "C", "A".
    const std::vector<Row> rows = {
        {"OPEN", {"D", "C", "A"}},
        {"  notes is\t", {"A"}},  // in the reply
        {"mail", {"B"}},          // in a step's title
        {"pressed", {}},          // a step's detail is not searched
        {"zoe", {}},              // no accent, no match
        {"ZOË", {"B"}},
        {"caf", {"D"}},  // no word boundaries
        {"\nopen", {}},  // line breaks are not trimmed
    };
    for (const Row& row : rows) EXPECT_EQ(ids(filterActivity(history, row.query)), row.expected) << row.query;
}

TEST_F(Activity, SelectionFollowsTheSearch) {
    // Nothing is selected yet, so the first of the filtered list, the newest, is taken. A
    // selection already there is kept, and an empty list gives none.
    EXPECT_EQ(selectionOnShow(std::nullopt, filterActivity(history, "")), "B");
    EXPECT_EQ(selectionOnShow(std::string("C"), filterActivity(history, "")), "C");
    EXPECT_EQ(selectionOnShow(std::nullopt, {}), std::nullopt);
    // Hidden by the query: the newest match; still shown: kept.
    EXPECT_EQ(selectionAfterQuery(std::string("A"), filterActivity(history, "safari")), "C");
    EXPECT_EQ(selectionAfterQuery(std::string("C"), filterActivity(history, "open")), "C");
    EXPECT_EQ(selectionAfterQuery(std::string("C"), filterActivity(history, "")), "C");
    // With no match there is nothing to move to, so the selection is dropped.
    EXPECT_EQ(selectionAfterQuery(std::string("C"), filterActivity(history, "nothing")), std::nullopt);
    // A selection can name a request the search hides. The lookup goes through the filtered list
    // and then gives null, which callers have to expect.
    EXPECT_EQ(selectedRequest(std::string("A"), filterActivity(history, "safari")), nullptr);
    ASSERT_NE(selectedRequest(std::string("C"), filterActivity(history, "safari")), nullptr);
}

TEST_F(Activity, ThePageSelectsTheNewestAndClearingDropsTheSelection) {
    ActivityPage page(model);
    page.shown();
    EXPECT_EQ(page.selection(), std::nullopt);
    EXPECT_FALSE(page.clearEnabled());
    // With an empty history the question is not even opened, so the page itself holds the rule and
    // not just the disabled button.
    page.askClear();
    EXPECT_FALSE(page.confirmingClear());
    model.history.set(history);
    page.shown();
    EXPECT_EQ(page.selection(), "B");
    // The search hides "B", so the selection moves to "C", the one match.
    page.search("safari");
    EXPECT_EQ(page.selection(), "C");
    page.search("");
    // Emptying the search shows "B" again, but "C" is still in the list and stays selected.
    EXPECT_EQ(page.selection(), "C");
    // A new request finishing does not move the selection.
    model.history.modify([](std::vector<UITask>& tasks) { tasks.push_back(request("F", "Open Maps", 900)); });
    EXPECT_EQ(page.selection(), "C");
    page.askClear();
    EXPECT_TRUE(page.confirmingClear());
    // Closing the question without agreeing leaves the selection alone and sends nothing.
    page.clearClosed();
    EXPECT_EQ(page.selection(), "C");
    EXPECT_TRUE(take().empty());
    page.askClear();
    page.clear();
    EXPECT_FALSE(page.confirmingClear());
    // The test's history is still filled at this point unless the model emptied it, so the page
    // drops its selection itself and does not wait for the list to change.
    EXPECT_EQ(page.selection(), std::nullopt);
    EXPECT_EQ(take(), (std::vector<std::string>{"clearHistory"}));
}

TEST_F(Activity, SectionsAreTheFilteredDaysUnderTheirTitles) {
    // 2027-01-01 12:00 and a day earlier in Berlin (UTC+1).
    const double noon = 1798801200, dayBefore = noon - 86400;
    // In Berlin "A" starts at 12:01 on the day before and "B" at 11:00 on the day itself. "A" is
    // only 23 hours and 59 minutes old at noon and still falls under "Yesterday": sections go by
    // calendar day, not by age.
    model.history.set({request("A", "Open Notes", dayBefore + 60), request("B", "Open Mail", noon - 3600),
                       request("C", "Open Safari", noon - 60), request("D", "Open Maps", dayBefore)});
    const auto zone = ToviPlatform::TimeZone::named("Europe/Berlin").value();
    ActivityPage page(model);
    // The current time, zone and language are passed in, so the titles do not depend on the
    // machine that runs the test.
    const auto sections = page.sections(ToviPlatform::Date{noon}, zone, "en_US");
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].title, "Today");
    EXPECT_EQ(ids(sections[0].tasks), (std::vector<std::string>{"C", "B"}));
    EXPECT_EQ(sections[1].title, "Yesterday");
    EXPECT_EQ(ids(sections[1].tasks), (std::vector<std::string>{"A", "D"}));
    page.search("safari");
    const auto found = page.sections(ToviPlatform::Date{noon}, zone, "en_US");
    // A day whose requests are all filtered out gets no section, so no bare "Yesterday" title is
    // left.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(ids(found[0].tasks), std::vector<std::string>{"C"});
}

TEST_F(Activity, TheListPane) {
    // Two kinds of empty list are told apart: no history at all, and a history in which the search
    // finds nothing.
    EXPECT_EQ(activityList({}, {}), ActivityList::noActivity);
    EXPECT_EQ(activityList(history, filterActivity(history, "nothing")), ActivityList::noResults);
    EXPECT_EQ(activityList(history, filterActivity(history, "")), ActivityList::list);
    EXPECT_EQ(noActivityText(true), "Finished requests show up here.");
    EXPECT_EQ(noActivityText(false), "History is off in Privacy settings.");
}

TEST(ActivityRow, MarkCountDurationAndTheInstantAndSpokenMarks) {
    using TaskCardLogic::BadgeColour;
    struct Case {
        UITaskState state;
        std::size_t steps;
        bool instant, spoken;
        std::string_view symbol;
        BadgeColour colour;
        const char* count;
        const char* label;
        std::string declined;
    };
    // The times hold a narrow no-break space before PM, as the en_US format puts it; a plain space
    // would not match. In the spoken label the declined step comes last, after the duration, while
    // the visible count has it right behind the steps.
    const Case cases[] = {
        // A done task with a declined step never shows the plain check.
        {UITaskState::done, 3, false, false, "hand.raised", BadgeColour::emberText, "3 steps \u00B7 Pay declined",
         "Open Notes, 1:05\u202FPM, 3 steps, 1.5 s, Done \u00B7 Pay declined", "Pay declined"},
        {UITaskState::done, 1, false, false, "checkmark.circle.fill", BadgeColour::ok, "1 step",
         "Open Notes, 1:05\u202FPM, 1 step, 1.5 s"},
        {UITaskState::stopped, 0, true, true, "stop.circle", BadgeColour::secondary, "0 steps",
         "Open Notes, 1:05\u202FPM, 0 steps, 1.5 s, Instant, Spoken"},
        {UITaskState::failed, 12, false, true, "exclamationmark.circle", BadgeColour::secondary, "12 steps",
         "Open Notes, 1:05\u202FPM, 12 steps, 1.5 s, Spoken"},
        {UITaskState::asked, 2, true, false, "questionmark.circle", BadgeColour::emberText, "2 steps",
         "Open Notes, 1:05\u202FPM, 2 steps, 1.5 s, Instant"},
    };
    for (const Case& c : cases) {
        UITask task{
            .text = "Open Notes", .spoken = c.spoken, .instant = c.instant, .state = c.state, .declined = c.declined};
        // The count comes from the number of steps, so empty ones will do.
        task.steps.resize(c.steps);
        // 1500 milliseconds are shown as "1.5 s".
        task.timings.totalMS = 1500;
        task.started = ToviPlatform::Date{1798808700};  // 2027-01-01 13:05 UTC
        const auto look = activityRow(task, ToviPlatform::TimeZone::utc(), "en_US");
        EXPECT_FALSE(look.spinner);
        EXPECT_EQ(look.symbol, c.symbol);
        EXPECT_EQ(look.colour, c.colour);
        EXPECT_EQ(look.steps, c.count);
        EXPECT_EQ(look.duration, "1.5 s");
        EXPECT_EQ(look.instant, c.instant);
        EXPECT_EQ(look.spoken, c.spoken);
        EXPECT_EQ(look.accessibilityLabel, c.label);
    }
    // A running task shows the spinner in place of a symbol, so the symbol is empty.
    const auto running = activityRow(UITask{.state = UITaskState::running}, ToviPlatform::TimeZone::utc(), "en_US");
    EXPECT_TRUE(running.spinner);
    EXPECT_TRUE(running.symbol.empty());
}

TEST_F(Activity, DetailButtonsWaitForTheAgentAndDictationIsNeverRunAgain) {
    const UITask typed = history[0];
    // request() sets no mark for dictation, so the task has to be recognised by its content, here
    // the text "Type text". It can still be edited.
    const UITask dictated = request("E", "Type text", 1);
    EXPECT_EQ(activityButtons(typed, model), (ActivityButtons{.edit = true, .again = true}));
    EXPECT_EQ(activityButtons(dictated, model), (ActivityButtons{.edit = true, .again = false}));
    // One new model for each reason to wait: running, an open confirmation, an open question. Any
    // one of them turns both buttons off, even for a request that could be repeated.
    for (int busy = 0; busy < 3; ++busy) {
        AppModel fresh(scheduler);
        if (busy == 0) fresh.isRunning.set(true);
        if (busy == 1) fresh.confirm.set(UIConfirm{.id = "C"});
        if (busy == 2) fresh.question.set("Which?");
        EXPECT_EQ(activityButtons(typed, fresh), ActivityButtons{}) << busy;
    }
}

TEST_F(Activity, EditFillsTheComposerAndAgainSends) {
    router.go(ToviDestination::activity());
    editRequest(history[2], router);
    // The text waits in the router for a composer to take it; none exists in this test, so it is
    // still there to read. Editing sends nothing by itself.
    EXPECT_EQ(router.composerPrefill.get(), "Open Safari");
    EXPECT_TRUE(router.destination.get().isHome());
    EXPECT_TRUE(take().empty());
    // Editing has already gone home. Without going back first, the last check would pass even if
    // repeating did not move.
    router.go(ToviDestination::activity());
    repeatRequest(history[2], model, router);
    EXPECT_EQ(take(), (std::vector<std::string>{"submit Open Safari"}));
    EXPECT_TRUE(router.destination.get().isHome());
}

using Memory = ViewFixture;

TEST_F(Memory, AddSendsTrimmedTextsAndClearsTheFields) {
    MemoryAddRow row(model);
    row.text = "  My work email is in Mail \n";
    row.app = "   ";
    EXPECT_TRUE(row.addEnabled());
    row.add();
    // The record has the note and the app on either side of the bar. The app was three spaces, so
    // nothing is left of it after trimming.
    EXPECT_EQ(take(), (std::vector<std::string>{"addNote My work email is in Mail|"}));
    EXPECT_EQ(row.text, "");
    EXPECT_EQ(row.app, "");
    // The keyboard goes back to the note, ready for the next one.
    EXPECT_TRUE(row.noteFocused);
}

TEST_F(Memory, ABlankNoteIsNeverAdded) {
    MemoryAddRow row(model);
    // A refused note leaves both fields as they were, so nothing the user typed in the app field
    // is lost.
    for (const std::string blank : {"", " \t ", "\n\n"}) {
        row.text = blank;
        row.app = "Slack";
        row.add();
        EXPECT_EQ(row.text, blank);
        EXPECT_EQ(row.app, "Slack");
    }
    EXPECT_TRUE(take().empty());
    // The button's own test trims spaces and tabs only.
    row.text = "\n\n";
    // The button can be enabled for a note of line breaks only, which add() refused above. So
    // add() needs its own check and cannot rely on the button.
    EXPECT_TRUE(row.addEnabled());
    row.text = " \t";
    EXPECT_FALSE(row.addEnabled());
}

TEST_F(Memory, TheAppTagAndForgetting) {
    EXPECT_EQ(noteTag(UINote{.id = "N", .text = "x", .app = ""}), (NoteTag{.text = "Everywhere", .named = false}));
    EXPECT_EQ(noteTag(UINote{.id = "N", .text = "x", .app = "Slack"}), (NoteTag{.text = "Slack", .named = true}));
    forgetNote(model, UINote{.id = "N1"});
    EXPECT_EQ(take(), (std::vector<std::string>{"deleteNote N1"}));
}

TEST(PresenceOrb, LookByMood) {
    struct Row {
        PresenceMood mood;
        double ringAlpha;
        bool halo;
        double core;
        OrbMotion motion;
        double seconds;
        const char* value;
    };
    // A mood without motion has 0 seconds. The two spinning moods share the motion and differ in
    // time: a turn takes 2.6 while thinking and 5.2, twice as long, while acting.
    const std::vector<Row> rows = {
        {PresenceMood::idle, 0.8, false, 0.45, OrbMotion::none, 0, "Ready"},
        {PresenceMood::listening, 1, true, 0.55, OrbMotion::breathe, 1.6, "Listening"},
        {PresenceMood::hearing, 1, true, 0.75, OrbMotion::none, 0, "Hearing you"},
        {PresenceMood::thinking, 1, true, 0.6, OrbMotion::spin, 2.6, "Thinking"},
        {PresenceMood::acting, 1, true, 0.8, OrbMotion::spin, 5.2, "Acting"},
        {PresenceMood::waiting, 1, true, 0.9, OrbMotion::breathe, 0.8, "Waiting for you"},
        {PresenceMood::unavailable, 0.35, false, 0.15, OrbMotion::none, 0, "Microphone unavailable"},
    };
    for (const Row& row : rows) {
        const OrbLook look = orbLook(row.mood, false);
        EXPECT_EQ(look.ringAlpha, row.ringAlpha) << row.value;
        EXPECT_EQ(look.halo, row.halo) << row.value;
        EXPECT_EQ(look.coreIntensity, row.core) << row.value;
        EXPECT_EQ(look.motion, row.motion) << row.value;
        EXPECT_EQ(look.seconds, row.seconds) << row.value;
        EXPECT_EQ(look.accessibilityValue, row.value);
        // The comet belongs to the spin, so breathing moods have none.
        EXPECT_EQ(look.comet, row.motion == OrbMotion::spin) << row.value;
        // Reduced motion keeps the colours and drops every motion and the comet.
        const OrbLook still = orbLook(row.mood, true);
        EXPECT_EQ(still.motion, OrbMotion::none);
        EXPECT_FALSE(still.comet);
        EXPECT_EQ(still.coreIntensity, row.core);
    }
    EXPECT_EQ(orbLook(PresenceMood::listening, false).breatheScale, 1.05);
    EXPECT_EQ(orbLook(PresenceMood::waiting, false).breatheScale, 1.03);
    EXPECT_EQ(pulseScale(false), 1.4);
    EXPECT_EQ(pulseScale(true), 1.1);
    EXPECT_EQ(haloAlpha(true), 0.28);
    EXPECT_EQ(haloAlpha(false), 0.2);
}

TEST(PresenceOrb, LevelScalesAreClamped) {
    EXPECT_EQ(ringScale(-1), 1);
    EXPECT_EQ(coreScale(-1), 1);
    // The level is held between 0 and 1 and then adds up to 0.12 to the ring and 0.25 to the core.
    // Half a level gives 1 + 0.06 = 1.06, and 7 counts as 1. The near comparison allows for
    // rounding in these sums.
    EXPECT_DOUBLE_EQ(ringScale(0.5), 1.06);
    EXPECT_DOUBLE_EQ(ringScale(7), 1.12);
    EXPECT_DOUBLE_EQ(coreScale(7), 1.25);
}

// An orb's breath or turn and a spinner's turn play only where they can be
// seen: drawn, in a window that shows. A spinner stands still under reduced
// motion, as the orb's look does.
TEST(PresenceOrb, EndlessMotionPlaysOnlyWhereItCanBeSeen) {
    struct Row {
        MotionPlace place;
        bool plays;
    };
    // All four combinations, because being drawn and being in a shown window are both needed.
    const std::vector<Row> rows = {
        {{.drawn = true, .windowShown = true}, true},
        {{.drawn = false, .windowShown = true}, false},
        {{.drawn = true, .windowShown = false}, false},
        {{.drawn = false, .windowShown = false}, false},
    };
    for (const Row& row : rows) {
        // Adds the place to every failure in this round, including those from the inner loops,
        // whose own messages name the mood at most.
        SCOPED_TRACE(std::string("drawn ") + (row.place.drawn ? "yes" : "no") + ", window shown " +
                     (row.place.windowShown ? "yes" : "no"));
        EXPECT_EQ(spinnerTurns(false, row.place), row.plays);
        EXPECT_FALSE(spinnerTurns(true, row.place)) << "reduced motion";
        for (const auto mood :
             {PresenceMood::listening, PresenceMood::thinking, PresenceMood::acting, PresenceMood::waiting}) {
            // These four moods have a motion in their look, so here the place alone decides. Under
            // reduced motion the look has none, and even a visible orb stays still.
            EXPECT_EQ(orbMoves(orbLook(mood, false), row.place), row.plays) << orbLook(mood, false).accessibilityValue;
            EXPECT_FALSE(orbMoves(orbLook(mood, true), row.place)) << "reduced motion";
        }
        // Ready, heard or without a microphone, the orb has no motion to play.
        for (const auto mood : {PresenceMood::idle, PresenceMood::hearing, PresenceMood::unavailable})
            EXPECT_FALSE(orbMoves(orbLook(mood, false), row.place)) << orbLook(mood, false).accessibilityValue;
    }
}

}  // namespace
}  // namespace ToviUI
