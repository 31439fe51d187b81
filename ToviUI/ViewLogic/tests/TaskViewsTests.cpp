/*
 * Checks the rules that turn tasks, steps and timings into what a task card and its step rows
 * show. The logic is called with plain values and returns plain look structs or strings, so no
 * window or running clock is needed. Times, time zone and locale are passed in, which keeps the
 * expected texts the same on every machine. Most groups are tables of cases, and the single checks
 * around them cover precedence between inputs and the values at a limit.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ToviUI/ViewLogic/StepRowLogic.h"
#include "ToviUI/ViewLogic/TaskCardLogic.h"

using namespace ToviUI;
using ToviPlatform::Date;
using ToviPlatform::TimeZone;

namespace {

using State = UITaskState;
using Step = UIStep;
using Task = UITask;
using Timings = UITimings;

// Noon suits the locale checks: the same instant reads with a PM marker in en_US and as a bare
// 12:00 in de_DE.
const Date kNoon{1781697600};  // 2026-06-17T12:00:00Z

}  // namespace

// A running task has a card even when empty, while a task that is no longer running needs steps to
// get one. The timing footer is the reverse of running: it appears in the stopped, done and asked
// cases and in none of the running ones.
TEST(TaskCardEntry, PartsByState) {
    using TaskCardLogic::EntryParts;
    struct Case {
        const char* name;
        Task task;
        EntryParts parts;
    };
    // Designated initialisers leave unnamed fields at their defaults, so {.card = true} also
    // demands that there is no progress line and no footer. A new field in EntryParts is therefore
    // checked by these rows at its default value.
    const Case cases[] = {
        {"stopped before its first step", {.state = State::stopped}, {.card = false, .timingFooter = true}},
        {"running, nothing yet", {.state = State::running}, {.card = true}},
        {"running with progress",
         {.state = State::running, .progress = "Looking"},
         {.card = true, .progressLine = true}},
        {"the reply replaces the progress line",
         {.state = State::running, .reply = "Hel", .progress = "Looking"},
         {.card = true}},
        {"finished with steps", {.state = State::done, .steps = {Step{}}}, {.card = true, .timingFooter = true}},
        {"finished without steps", {.state = State::done, .reply = "Hi"}, {.timingFooter = true}},
        {"asked, no steps", {.state = State::asked}, {.timingFooter = true}},
    };
    for (const auto& c : cases) EXPECT_EQ(TaskCardLogic::entryParts(c.task), c.parts) << c.name;
    EXPECT_EQ(TaskCardLogic::progressLabel("Looking"), "Lanternfly: Looking");
}

TEST(TaskCardEntry, RequestLine) {
    // A fixed zone keeps the expected 12:00 independent of where the test runs.
    const TimeZone utc = TimeZone::utc();
    const auto said = TaskCardLogic::requestLine(
        Task{.text = "open mail", .spoken = true, .instant = true, .started = kNoon}, utc, "en_US");
    // U+202F is a narrow no-break space between the time and PM. It is written as an escape
    // because it looks like an ordinary space, which would not compare equal.
    EXPECT_EQ(said, (TaskCardLogic::RequestLineLook{.symbol = "waveform",
                                                    .word = "Said",
                                                    .instant = true,
                                                    .time = "12:00\u202FPM",
                                                    .accessibilityLabel = "You said: open mail"}));
    // With spoken and instant left at their defaults, the line falls back to the keyboard symbol
    // and the typed wording, in the label as well.
    const auto typed = TaskCardLogic::requestLine(Task{.text = "x", .started = kNoon}, utc, "de_DE");
    EXPECT_EQ(typed.symbol, "keyboard");
    EXPECT_EQ(typed.word, "Typed");
    EXPECT_FALSE(typed.instant);
    EXPECT_EQ(typed.time, "12:00");
    EXPECT_EQ(typed.accessibilityLabel, "You typed: x");
}

TEST(TaskCardHeader, BadgesAndTimes) {
    using TaskCardLogic::BadgeColour;
    // The flag turns a running task into an asked one, but it does not reopen a task that is
    // already done.
    EXPECT_EQ(TaskCardLogic::badgeState(State::running, true), State::asked);
    EXPECT_EQ(TaskCardLogic::badgeState(State::running, false), State::running);
    EXPECT_EQ(TaskCardLogic::badgeState(State::done, true), State::done);
    struct Case {
        State state;
        TaskCardLogic::BadgeLook look;
    };
    const Case badges[] = {
        {State::running, {.spinner = true, .colour = BadgeColour::spinner, .word = "Working"}},
        {State::done, {.symbol = "checkmark.circle.fill", .colour = BadgeColour::ok, .word = "Done"}},
        {State::stopped, {.symbol = "stop.circle.fill", .colour = BadgeColour::secondary, .word = "Stopped"}},
        {State::failed,
         {.symbol = "exclamationmark.circle", .colour = BadgeColour::secondary, .word = "Did not finish"}},
        {State::asked,
         {.symbol = "questionmark.bubble.fill", .colour = BadgeColour::emberText, .word = "Waiting for you"}},
    };
    for (const auto& c : badges) EXPECT_EQ(TaskCardLogic::badge(c.state), c.look) << c.look.word;
    // A done task with a step said no to names it, with the raised hand; other states keep their look.
    EXPECT_EQ(TaskCardLogic::badge(State::done, "Pay declined"),
              (TaskCardLogic::BadgeLook{
                  .symbol = "hand.raised", .colour = BadgeColour::emberText, .word = "Done \u00B7 Pay declined"}));
    EXPECT_EQ(TaskCardLogic::badge(State::stopped, "Pay declined").word, "Stopped");
    // A done task the demo model answered was not done: no green check.
    EXPECT_EQ(TaskCardLogic::badge(State::done, {}, true),
              (TaskCardLogic::BadgeLook{
                  .symbol = "info.circle", .colour = BadgeColour::secondary, .word = "Not done \u00B7 demo model"}));
    // The demo flag changes only the done badge here; a failed task keeps its own wording.
    EXPECT_EQ(TaskCardLogic::badge(State::failed, {}, true).word, "Did not finish");

    // 4200 ms becomes 4.2 s, and the spoken form is the same text after "Took". The second
    // argument offers a stop control, yet a finished task shows none.
    const auto finished = TaskCardLogic::headerTime(Task{.state = State::done, .timings = {.totalMS = 4200}}, true);
    EXPECT_EQ(finished.total, "4.2 s");
    EXPECT_EQ(finished.totalAccessibility, "Took 4.2 s");
    EXPECT_FALSE(finished.live);
    EXPECT_FALSE(finished.stopControl);
    // This task has no steps and expects 12, while the task further down with one step expects 8.
    EXPECT_EQ(finished.bottomPadding, 12);

    const auto running = TaskCardLogic::headerTime(Task{.state = State::running}, true);
    // A running task has no total yet, so the optional must be empty while the header counts live.
    EXPECT_TRUE(running.live && running.stopControl && !running.total);
    // Without a stop callback (the Activity page): no stop control, even while running.
    const auto withoutStop = TaskCardLogic::headerTime(Task{.state = State::running, .steps = {Step{}}}, false);
    EXPECT_TRUE(withoutStop.live);
    EXPECT_FALSE(withoutStop.stopControl);
    EXPECT_EQ(withoutStop.bottomPadding, 8);
}

TEST(TaskCardSteps, WindowOfSix) {
    using TaskCardLogic::StepToggle;
    struct Case {
        std::size_t steps;
        bool showAll;
        std::size_t hidden;
        std::optional<StepToggle> toggle;
    };
    // Up to six steps there is nothing to hide and no toggle, even with showAll set. Beyond that
    // the collapsed list keeps the last six: 40 steps hide 34. Seven is the smallest count with a
    // toggle, and expanding it must still offer the way back.
    const Case cases[] = {
        {0, false, 0, std::nullopt},
        {6, false, 0, std::nullopt},
        {6, true, 0, std::nullopt},
        {7, false, 1, StepToggle{"Show all 7 steps", "chevron.down"}},
        {7, true, 0, StepToggle{"Show fewer steps", "chevron.up"}},
        {40, false, 34, StepToggle{"Show all 40 steps", "chevron.down"}},
    };
    for (const auto& c : cases) {
        const auto window = TaskCardLogic::stepWindow(c.steps, c.showAll);
        EXPECT_EQ(window.hidden, c.hidden) << c.steps;
        // Steps are numbered from 1 over the whole task, so the first visible row continues the
        // count: with 34 hidden it is number 35.
        EXPECT_EQ(window.firstNumber, c.hidden + 1) << c.steps;
        EXPECT_EQ(window.toggle, c.toggle) << c.steps;
    }
}

TEST(TaskCardReply, FormsAndLabels) {
    using Form = TaskCardLogic::ReplyLook::Form;
    // The line break alone makes this a reading card, since the text is only three characters
    // long.
    const auto card = TaskCardLogic::replyLook(Task{.state = State::done, .reply = "a\nb"});
    EXPECT_EQ(card.form, Form::readingCard);
    EXPECT_EQ(card.spokenPrefix, "Lanternfly: ");

    // The same reply while it still arrives: plain text with the caret.
    const auto streaming = TaskCardLogic::replyLook(Task{.state = State::running, .reply = "a\nb"});
    EXPECT_EQ(streaming.form, Form::text);
    EXPECT_EQ(streaming.caret, " \u258D");
    EXPECT_EQ(streaming.accessibilityLabel, "Lanternfly: a\nb");

    const auto failed = TaskCardLogic::replyLook(Task{.state = State::failed, .reply = "No window."});
    EXPECT_EQ(failed.form, Form::text);
    // A failed reply carries the info symbol and secondary colour, and its label names the failure
    // so that the meaning does not rest on looks.
    EXPECT_TRUE(failed.infoSymbol && failed.secondaryColour);
    EXPECT_EQ(failed.caret, "");
    EXPECT_EQ(failed.accessibilityLabel, "Lanternfly could not finish: No window.");

    // One line becomes a card past 140 characters.
    EXPECT_EQ(TaskCardLogic::replyLook(Task{.state = State::done, .reply = std::string(141, 'a')}).form,
              Form::readingCard);
    // 140 is the longest single line that stays plain text, so the two checks together fix the
    // limit as greater than 140, not equal to it.
    EXPECT_EQ(TaskCardLogic::replyLook(Task{.state = State::done, .reply = std::string(140, 'a')}).form, Form::text);

    // A failed reply is never a reading card.
    EXPECT_EQ(TaskCardLogic::replyLook(Task{.state = State::failed, .reply = "a\nb"}).form, Form::text);
    // The stopped notice is for a task with neither reply nor steps. One step is enough to drop
    // it, and a running task without a reply shows nothing either.
    EXPECT_EQ(TaskCardLogic::replyLook(Task{.state = State::stopped}).form, Form::stoppedBeforeStarting);
    EXPECT_EQ(TaskCardLogic::replyLook(Task{.state = State::stopped, .steps = {Step{}}}).form, Form::nothing);
    EXPECT_EQ(TaskCardLogic::replyLook(Task{.state = State::running}).form, Form::nothing);
}

// clockRun compares the wanted interval with the one in force, counting none as 0. Equal values
// change nothing, so repeating a call does not restart the timer. A different value is always
// taken over, but only a positive one comes with a timer, whose second value is a fifth of the
// interval: 1 gives 0.2.
TEST(StepRowClock, RunRules) {
    using StepRowLogic::ClockRun;
    using StepRowLogic::ClockTimer;
    struct Case {
        double current;
        std::optional<double> every;
        ClockRun run;
    };
    const Case cases[] = {
        {0, std::nullopt, {.changed = false, .interval = 0}},  // a fresh clock: nothing at all
        {0, 0.0, {.changed = false, .interval = 0}},
        {0, 1.0, {.changed = true, .interval = 1, .timer = ClockTimer{1, 0.2}}},
        {1, 1.0, {.changed = false, .interval = 1}},
        {1, 0.1, {.changed = true, .interval = 0.1, .timer = ClockTimer{0.1, 0.2 * 0.1}}},
        {1, std::nullopt, {.changed = true, .interval = 0}},
        {1, -2.0, {.changed = true, .interval = -2}},  // stops; -2 is in force
        {-2, -2.0, {.changed = false, .interval = -2}},
    };
    // -99 stands for no interval in the failure message; no row uses it as a real value.
    for (const auto& c : cases)
        EXPECT_EQ(StepRowLogic::clockRun(c.current, c.every), c.run) << c.current << " " << c.every.value_or(-99);

    EXPECT_TRUE(StepRowLogic::tickReadsTime(false, false));  // no window: ticks
    EXPECT_TRUE(StepRowLogic::tickReadsTime(true, true));
    EXPECT_FALSE(StepRowLogic::tickReadsTime(true, false));  // hidden or covered
}

TEST(StepRowTexts, TimesMarksAndLabels) {
    using StepRowLogic::StepMark;
    // The three steps cover the cases below: ended well, ended badly with a detail, and still open
    // with a start time but no result or duration.
    const Step succeeded{.title = "Click Save", .ok = true, .ms = 1234.5};
    const Step failed{.title = "Type name", .detail = "The field is read-only", .ok = false, .ms = 80};
    const Step live{.title = "Open Mail", .started = kNoon};
    const Date now = kNoon.addingSeconds(2.5);

    // A finished step shows its recorded duration whatever the running flag says, with 1234.5 ms
    // shortened to 1.2 s. An open step is measured from its start to now, and only while its task
    // runs.
    EXPECT_EQ(StepRowLogic::timeText(succeeded, true, now), "1.2 s");
    EXPECT_EQ(StepRowLogic::timeText(failed, false, now), "80 ms");
    EXPECT_EQ(StepRowLogic::timeText(live, true, now), "2.5 s");
    EXPECT_EQ(StepRowLogic::timeText(live, false, now), std::nullopt);               // its task stopped
    EXPECT_EQ(StepRowLogic::timeText(Step{}, true, now), std::nullopt);              // running, no start
    EXPECT_EQ(StepRowLogic::timeText(live, true, kNoon.addingSeconds(-5)), "0 ms");  // start after now

    // A known result wins over the running flag. The flag matters only without one, where it
    // separates the spinner from the pending mark.
    EXPECT_EQ(StepRowLogic::result(std::nullopt, true), StepMark::spinner);
    EXPECT_EQ(StepRowLogic::result(std::nullopt, false), StepMark::pending);
    EXPECT_EQ(StepRowLogic::result(true, false), StepMark::succeeded);
    EXPECT_EQ(StepRowLogic::result(false, true), StepMark::failed);
    EXPECT_EQ(StepRowLogic::look(StepMark::pending).symbol, "minus");
    EXPECT_EQ(StepRowLogic::look(StepMark::pending).colour, StepRowLogic::MarkColour::tertiary);
    EXPECT_EQ(StepRowLogic::look(StepMark::succeeded).colour, StepRowLogic::MarkColour::ok);
    EXPECT_EQ(StepRowLogic::look(StepMark::failed).symbol, "xmark");
    EXPECT_EQ(StepRowLogic::look(StepMark::spinner).symbol, "");

    // The detail follows the full stop and space, so an empty detail leaves a trailing space that
    // belongs to the expected text. A failed step is read without its duration, although 80 ms is
    // recorded.
    EXPECT_EQ(StepRowLogic::accessibilityText(succeeded, 3), "Step 3: Click Save, done in 1.2 s. ");
    EXPECT_EQ(StepRowLogic::accessibilityText(failed, 4), "Step 4: Type name, failed. The field is read-only");
    EXPECT_EQ(StepRowLogic::accessibilityText(live, 1), "Step 1: Open Mail, in progress. ");

    EXPECT_EQ(StepRowLogic::tooltip(failed.title, failed.detail), "Type name\nThe field is read-only");
    EXPECT_EQ(StepRowLogic::tooltip(succeeded.title, succeeded.detail), "Click Save");
    // A step without a result does not count as failed.
    EXPECT_TRUE(StepRowLogic::symbolFailed(failed.ok));
    EXPECT_FALSE(StepRowLogic::symbolFailed(live.ok));
    // A detail needs both a failure and some text: an empty one is not shown, nor is one on a step
    // that succeeded.
    EXPECT_TRUE(StepRowLogic::detailShown(failed.ok, failed.detail));
    EXPECT_FALSE(StepRowLogic::detailShown(false, ""));
    EXPECT_FALSE(StepRowLogic::detailShown(true, "done by keys"));
    EXPECT_EQ(StepRowLogic::elapsed(kNoon, kNoon.addingSeconds(61)), "1 min 1 s");
}

// Only toviMS is set, so the footer says "no model" in place of a model time. The spoken label is
// the same text after "Timing: ".
TEST(StepRowFooter, TextTooltipAndLabel) {
    const auto look = StepRowLogic::footer(Timings{.toviMS = 850}, "en_US");
    EXPECT_EQ(look.text, "Lanternfly 850 ms \u00B7 no model");
    EXPECT_EQ(look.accessibilityLabel, "Timing: Lanternfly 850 ms \u00B7 no model");
    EXPECT_EQ(look.tooltip,
              "Model time includes click routing. Lanternfly time includes observation, actions and settling. Input "
              "and output tokens are shown when reported by the provider.");
}
