/*
 * Checks how a press on the microphone button becomes a click, a held talk or nothing, and how the
 * button looks. MicPress gets down, moved and up from the view and runs a hold timer on the
 * scheduler: a release before it fires steps the listening mode, and once it fires the talk lasts
 * until release, a drag away, lost focus or disappearing. Tests move the time with advance() and
 * compare the recorded calls, where every talkDown needs exactly one talkUp. The look and the
 * level arc are plain functions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviUI/ViewLogic/MicButtonRules.h"
#include "ToviUI/ViewLogic/tests/ViewFixture.h"

namespace ToviUI {
namespace {

using MicButton = ViewFixture;

void setMode(AppModel& model, UIListenMode mode) {
    model.settings.modify([mode](UISettings& s) { s.listenMode = mode; });
}

TEST_F(MicButton, AClickStepsTheMode) {
    MicPress press(model, scheduler);
    for (auto [mode, next] :
         {std::pair{UIListenMode::off, "continuous"}, std::pair{UIListenMode::continuous, "wakeWord"},
          std::pair{UIListenMode::wakeWord, "off"}}) {
        // Sets the starting mode for each round, so a round does not depend on what the click
        // before it did to the model.
        setMode(model, mode);
        press.down();
        // Just short of the hold time of 0.28, so the press is still a click.
        scheduler->advance(0.27);
        press.up();
        EXPECT_EQ(take(), (std::vector<std::string>{std::string("setListenMode ") + next}));
    }
    // Three presses were released early; a timer left behind by one of them would show up here.
    EXPECT_EQ(scheduler->pendingCount(), 0U);
}

TEST_F(MicButton, HoldingTalksAndTheReleaseIsNoClick) {
    MicPress press(model, scheduler);
    press.down();
    scheduler->advance(0.28);
    EXPECT_TRUE(press.talking());
    // However long the hold lasts, there is one talkDown, and the release ends the talk without
    // stepping the mode.
    scheduler->advance(5);
    press.up();
    EXPECT_EQ(take(), (std::vector<std::string>{"talkDown", "talkUp"}));
    // The next short press is a click again.
    press.down();
    press.up();
    EXPECT_EQ(take(), (std::vector<std::string>{"setListenMode continuous"}));
}

TEST_F(MicButton, DraggingAwayBeforeTheHoldCancelsItButTheReleaseStillClicks) {
    MicPress press(model, scheduler);
    press.down();
    scheduler->advance(0.1);
    // 72 and 96 give the square root of 5184 + 9216 = 14400, which is 120. The limit itself
    // already counts as away.
    press.moved(72, 96);  // exactly 120 away
    EXPECT_FALSE(press.pressing());
    // Far past the hold time: a timer still running would have recorded a talkDown.
    scheduler->advance(1);
    press.up();
    EXPECT_EQ(take(), (std::vector<std::string>{"setListenMode continuous"}));
}

TEST_F(MicButton, DraggingAwayWhileTalkingEndsTheTalkAndMovingBackHoldsAgain) {
    MicPress press(model, scheduler);
    press.down();
    scheduler->advance(0.3);
    // Leaving the limit ends the talk at once, before any release.
    press.moved(130, 0);
    EXPECT_EQ(take(), (std::vector<std::string>{"talkDown", "talkUp"}));
    // Coming back within the limit starts a new hold without another down(), so 0.28 later a
    // second talk begins.
    press.moved(10, 0);
    scheduler->advance(0.28);
    press.up();
    EXPECT_EQ(take(), (std::vector<std::string>{"talkDown", "talkUp"}));
    // Out while talking, then released out there: no click.
    press.down();
    scheduler->advance(0.3);
    // The talk has already ended when the button is released, and that release is not a click. A
    // drag away before the hold fires is different, as there the release still steps the mode.
    press.moved(0, 200);
    press.up();
    EXPECT_EQ(take(), (std::vector<std::string>{"talkDown", "talkUp"}));
}

TEST_F(MicButton, LosingFocusWhileTalkingEndsOnceAndTheReleaseSendsNothing) {
    MicPress press(model, scheduler);
    press.down();
    scheduler->advance(0.3);
    press.focusLost();
    // The talk is over after the first call, so neither this one nor the release sends a second
    // talkUp or steps the mode.
    press.focusLost();
    press.up();
    EXPECT_EQ(take(), (std::vector<std::string>{"talkDown", "talkUp"}));
}

TEST_F(MicButton, DisappearingCancelsTheHoldAndEndsTheTalk) {
    {
        MicPress press(model, scheduler);
        press.down();
        press.disappeared();
        scheduler->advance(1);
        EXPECT_TRUE(take().empty());
        press.down();
        scheduler->advance(0.3);
        press.disappeared();
        EXPECT_EQ(take(), (std::vector<std::string>{"talkDown", "talkUp"}));
        // Left pressed on purpose: the scope ends with the hold timer still running, so destroying
        // MicPress has to cancel it.
        press.down();
    }
    // A hold timer never outlives the button.
    scheduler->advance(1);
    EXPECT_TRUE(take().empty());
}

TEST_F(MicButton, LookFollowsTheListener) {
    struct Row {
        const char* name;
        UIListenMode mode;
        UIListenerState listener;
        bool held;
        MicLook expected;
    };
    const std::string offTip = "Click to change listening (Off). Press and hold to talk.";
    // The tip names the chosen mode, whatever the listener does. Holding to talk beats the rest
    // for the label: with the mode off and no microphone it still says "Talking", though the
    // symbol stays mic.slash. The ear gives way to mic.fill while talking, even in wake word mode.
    const std::vector<Row> rows = {
        {"off",
         UIListenMode::off,
         UIListenerState::off(),
         false,
         {.expanded = false, .hearing = false, .symbol = "mic", .label = "", .help = offTip}},
        {"continuous",
         UIListenMode::continuous,
         UIListenerState::listening(),
         false,
         {.expanded = true,
          .hearing = false,
          .symbol = "mic.fill",
          .label = "Listening",
          .help = "Click to change listening (Always listening). Press and hold to talk."}},
        {"wake word",
         UIListenMode::wakeWord,
         UIListenerState::listening(),
         false,
         {.expanded = true,
          .hearing = false,
          .symbol = "ear",
          .label = "“hey there”",
          .help = "Click to change listening (Wake word). Press and hold to talk."}},
        {"talk held",
         UIListenMode::wakeWord,
         UIListenerState::listening(),
         true,
         {.expanded = true,
          .hearing = true,
          .symbol = "mic.fill",
          .label = "Talking",
          .help = "Click to change listening (Wake word). Press and hold to talk.",
          .level = 0.5F}},
        {"hearing",
         UIListenMode::continuous,
         UIListenerState::hearing(),
         false,
         {.expanded = true,
          .hearing = true,
          .symbol = "mic.fill",
          .label = "Hearing",
          .help = "Click to change listening (Always listening). Press and hold to talk.",
          .level = 0.5F}},
        {"unavailable whatever the mode",
         UIListenMode::off,
         UIListenerState::unavailable("none"),
         true,
         {.expanded = true, .hearing = true, .symbol = "mic.slash", .label = "Talking", .help = offTip, .level = 0.5F}},
        // Listening is never said without a microphone heard.
        {"no microphone",
         UIListenMode::continuous,
         UIListenerState::unavailable("No microphone is connected."),
         false,
         {.expanded = true,
          .hearing = false,
          .symbol = "mic.slash",
          .label = "Unavailable",
          .help = "Click to change listening (Always listening). Press and hold to talk."}},
        {"microphone starting",
         UIListenMode::wakeWord,
         UIListenerState::starting("Starting the microphone…"),
         false,
         {.expanded = true,
          .hearing = false,
          .symbol = "ear",
          .label = "Starting",
          .help = "Click to change listening (Wake word). Press and hold to talk."}},
    };
    for (const Row& row : rows) {
        AppModel fresh(scheduler);
        fresh.settings.modify([&](UISettings& s) {
            s.listenMode = row.mode;
            s.wakeWord = "hey there";
        });
        fresh.listener.set(row.listener);
        fresh.talkHeld.set(row.held);
        // Set for all rows, so a row that expects no level shows that the level is passed on only
        // while hearing.
        fresh.micLevel.set(0.5F);
        EXPECT_EQ(micLook(fresh), row.expected) << row.name;
    }
}

TEST_F(MicButton, TheLevelArc) {
    EXPECT_FALSE(levelArcVisible(0.005));
    EXPECT_TRUE(levelArcVisible(0.5));
    // Between the limits the arc ends at the level itself. Outside them it is held to 0.02 and 1,
    // so 3 gives a full arc and 0.005 gives 0.02, a level at which the arc is not visible anyway.
    EXPECT_EQ(levelArcEnd(0.5), 0.5);
    EXPECT_EQ(levelArcEnd(3), 1);
    EXPECT_EQ(levelArcEnd(0.005), 0.02);
}

}  // namespace
}  // namespace ToviUI
