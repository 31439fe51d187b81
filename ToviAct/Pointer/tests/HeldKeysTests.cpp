// The held-keys verb on the simulated desktop, through perform: the key
// events and their times in the record at the Mac's repeat settings, keys
// held together, holds without repeats, the launcher record, and every way
// a hold ends early (a stop, a release from another thread, the keyboard
// moving to another app) with no key left down.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/StrokePlanner.h"
#include "ToviAct/Pointer/tests/PointerDesk.h"
#include "ToviAct/Text/tests/EditorScene.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Preferences.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Action;
namespace P = ToviPlatform;

// Holds keys on a simulated desktop and reads the outcome from the sentence returned and from the
// recorded key events, whose times are exact because the holds run on virtual time. KeysDesk joins
// a desk, one look and one cancel token, and turns the record into short words with times counted
// from the first ordinary key. Tests that run several holds on one desk clear the record between
// them where they count or index events. Tests that interrupt a hold build a new KeysDesk per
// case, since a cancelled token or a changed front app would spoil the next one. The constants are
// the Mac's virtual key codes.
constexpr std::uint16_t shiftCode = 56, aCode = 0, wCode = 13;

// TextEdit in front, the launcher, and Mail beside them.
ToviSim::Scene keysScene() {
    auto scene = Testing::editorWithLauncher();
    auto& mail = scene.addApp(ToviSim::AppSpec::make("Mail", "com.apple.mail", "mail"));
    // The window covers x 1000 to 1300 and y 100 to 400, so a click at (1100, 300) lands in it and
    // moves the keyboard to Mail.
    mail.addWindow(ToviSim::WindowSpec::make("Inbox", P::makeRect(1000, 100, 300, 300), "mail.inbox"));
    return scene;
}

// One key event of the record: "v" down, "^" up, "r" a repeat, with the code and the time.
struct KeyEvent {
    std::string word;
    double ms = 0;
    bool operator==(const KeyEvent&) const = default;
};

// Kept apart from the test fixture so that a test can also create its own copies, one per case.
// The desk comes first because the look is taken from it.
struct KeysDesk {
    ActDesk desk{keysScene()};
    ToviCore::Observation look = desk.look();
    // Shared by the holds made here and the test that cancels it. It is not renewed, so after a
    // cancel this KeysDesk should not be used for another hold.
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();

    // Any length is passed on unchanged, zero and negative ones included; cutting it to the
    // allowed range is left to the verb.
    ToviCore::ActionResult hold(const std::string& combo, std::int64_t ms) {
        return desk.onVirtualTime(
            [&] {
                return desk.actuator->perform(Action::HoldKey{combo, ms}, &look, token);
            },
            0.001);
    }
    // The key events, each with its time after the first ordinary key down.
    [[nodiscard]] std::vector<KeyEvent> keys() const {
        std::vector<KeyEvent> out;
        std::optional<double> start;
        for (const auto& posted : desk.keyEvents()) {
            const auto& e = posted.event;
            const bool down = e.type == P::EventType::keyDown;
            // A repeat is also a key down, told apart only by this field, so it has to be tested
            // before the plain key down when the word is chosen.
            const bool repeat = e.integerField(P::EventField::keyboardEventAutorepeat) != 0;
            // Time zero is the first key down that is neither a repeat nor a modifier. With "a"
            // down at 10.000 s, a repeat at 10.375 s is reported as 375 ms.
            if (down && !repeat && !start && !HoldPlanner::isModifierCode(e.keyCode())) start = posted.time;
            // Before the start is known an event is measured against itself and reads 0. A
            // modifier pressed ahead of the key is therefore listed at 0, whatever the real gap
            // between them.
            out.push_back({std::string(repeat ? "r"
                                       : down ? "v"
                                              : "^") +
                               std::to_string(e.keyCode()),
                           (posted.time - start.value_or(posted.time)) * 1000});
        }
        return out;
    }
    [[nodiscard]] std::vector<std::string> words() const {
        std::vector<std::string> out;
        for (const auto& k : keys()) out.push_back(k.word);
        return out;
    }
    [[nodiscard]] std::int64_t repeats() const {
        const auto all = words();
        // Looking at the first character needs no check for empty words, as keys puts a mark in
        // front of each code.
        return std::count_if(all.begin(), all.end(), [](const auto& w) { return w[0] == 'r'; });
    }
    void setting(std::string_view key, std::optional<P::PlistValue> value) {
        auto* preferences = P::desktop().preferencesFacility.get();
        // A fatal assertion in a helper leaves only the helper. The test records the failure and
        // carries on with the old setting.
        ASSERT_TRUE(preferences->setValue(key, std::move(value), P::PreferencesDomain::global));
    }
};

// Gives the tests the members of KeysDesk directly, on a desk that is new for each test.
struct HeldKeysDesk : ::testing::Test, KeysDesk {};

TEST_F(HeldKeysDesk, HoldsAKeyAndRepeatsItAsTheKeyboardWould) {
    const auto result = hold("shift+a", 1000);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.via, "hid-events");
    EXPECT_EQ(result.message, "held shift+a for 1000 ms in TextEdit (7 repeats)");
    const std::string a = std::to_string(aCode), shift = std::to_string(shiftCode);
    // With no settings made, the first repeat comes at 375 ms and the others 90 ms apart: 375 + 6
    // × 90 = 915, and the next, at 1005, would fall after the end. The key goes up before shift,
    // so it is not left down without its modifier.
    const std::vector<KeyEvent> want{{"v" + shift, 0}, {"v" + a, 0},    {"r" + a, 375},     {"r" + a, 465},
                                     {"r" + a, 555},   {"r" + a, 645},  {"r" + a, 735},     {"r" + a, 825},
                                     {"r" + a, 915},   {"^" + a, 1000}, {"^" + shift, 1000}};
    const auto got = keys();
    // Fatal, because the loop below indexes both lists by the expected length.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].word, want[i].word) << i;
        EXPECT_NEAR(got[i].ms, want[i].ms, 1e-6) << i;
    }
    EXPECT_TRUE(desk.actuator->poster().heldKeys().empty());
    // Read through accessibility from the text view itself, which shows that the events reached
    // the app and carried shift: one press and seven repeats make eight capitals.
    const auto body = ToviAX::AX::string(desk.sim->axElement("textedit.body"), P::AXAttr::value).value_or("");
    EXPECT_NE(body.find("AAAAAAAA"), std::string::npos) << "the press and its seven repeats typed";
}

TEST_F(HeldKeysDesk, TheRepeatFollowsTheMacsSettings) {
    struct Case {
        std::string name;
        std::optional<P::PlistValue> initial, interval;
        double first, gap;
    };
    // One unit of either setting is 15 ms, so 15 gives 225 and 2 gives 30. Whole numbers below 1
    // count as 1, hence 15 ms for 0, -3 and -1e300. A fraction or a string is ignored, which
    // leaves 375 and 90.
    const std::vector<Case> cases{
        {"KeyRepeat 2", std::nullopt, P::PlistValue(2), 375, 30},
        {"KeyRepeat 0", std::nullopt, P::PlistValue(0), 375, 15},
        {"KeyRepeat negative", std::nullopt, P::PlistValue(-3), 375, 15},
        {"InitialKeyRepeat 15", P::PlistValue(15), std::nullopt, 225, 90},
        {"whole numbers written as reals", P::PlistValue(15.0), P::PlistValue(2.0), 225, 30},
        {"fractions are not settings", P::PlistValue(15.5), P::PlistValue("2"), 375, 90},
        {"a whole number far below the range is held to it", P::PlistValue(-1e300), std::nullopt, 15, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are written for each row, also when the row has no value for one, so that
        // nothing carries over from the row before.
        setting(P::PreferencesKey::initialKeyRepeat, c.initial);
        setting(P::PreferencesKey::keyRepeat, c.interval);
        // Without this the start time would come from the previous row's key down, and the indexes
        // below would point at old events.
        desk.sim->clearEvents();
        // 600 ms is enough for two repeats even in the slowest rows, where the second comes no
        // later than 375 + 90 = 465 ms.
        ASSERT_TRUE(hold("a", 600).ok);
        const auto got = keys();
        ASSERT_GE(got.size(), 3u);
        EXPECT_EQ(got[1].word, "r0");
        EXPECT_NEAR(got[1].ms, c.first, 1e-6);
        EXPECT_NEAR(got[2].ms - got[1].ms, c.gap, 1e-6);
    }
}

TEST_F(HeldKeysDesk, HoldsAreCutToFiveSecondsAndTwoHundredRepeats) {
    struct Case {
        std::int64_t ms;
        std::string reported;
    };
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // The second row is the smallest 64-bit integer, written as -most - 1 so that the expression
    // itself does not overflow. Zero and negative lengths become 1 ms; lengths above 5000 become
    // 5000.
    const std::vector<Case> cases{{0, "1"}, {-most - 1, "1"}, {60000, "5000"}, {most, "5000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        desk.sim->clearEvents();
        // This combination does not repeat, so the record has exactly four events whatever the
        // length: cmd down, a down, a up, cmd up. Index 2 is then the release of the key.
        const auto result = hold("cmd+a", c.ms);
        EXPECT_EQ(result.message, "held cmd+a for " + c.reported + " ms in TextEdit");
        const auto got = keys();
        ASSERT_EQ(got.size(), 4u);
        EXPECT_NEAR(got[2].ms, std::stod(c.reported), 1e-6) << "the key up at the end of the hold";
    }
    // At one unit each, repeats fall at 15, 30, 45 ms and so on. About 333 would fit into 5000 ms,
    // so the limit of 200 is reached at 3000 ms, while the reported hold still runs its full
    // length.
    setting(P::PreferencesKey::initialKeyRepeat, P::PlistValue(1));
    setting(P::PreferencesKey::keyRepeat, P::PlistValue(1));
    desk.sim->clearEvents();
    const auto result = hold("a", 5000);
    EXPECT_EQ(result.message, "held a for 5000 ms in TextEdit (200 repeats)");
    EXPECT_EQ(repeats(), 200);
}

TEST_F(HeldKeysDesk, CombinationsThatDoNotRepeatAreHeldWithoutRepeats) {
    for (const std::string combo : {"cmd+a", "control+a", "space", "return"}) {
        SCOPED_TRACE(combo);
        desk.sim->clearEvents();
        // 1000 ms is well past the usual first repeat at 375 ms; a combination that did repeat
        // would show seven of them here.
        const auto result = hold(combo, 1000);
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.message.find("repeats"), std::string::npos) << result.message;
        EXPECT_EQ(repeats(), 0);
    }
}

TEST_F(HeldKeysDesk, KeysHeldTogetherRepeatOnlyTheLast) {
    // Repeats are due at 375, 465 and 555 ms; the next, at 645, is past the end.
    const auto result = hold("w+a", 600);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "held w+a for 600 ms in TextEdit (3 repeats)");
    const std::string w = std::to_string(wCode), a = std::to_string(aCode);
    // Both keys go down in the order written and come up in reverse, and the repeats belong to the
    // key pressed last.
    EXPECT_EQ(words(), (std::vector<std::string>{"v" + w, "v" + a, "r" + a, "r" + a, "r" + a, "^" + a, "^" + w}));
}

TEST_F(HeldKeysDesk, HoldsThatCannotSucceedAreFailuresWithTheirSentences) {
    struct Case {
        std::string combo;
        std::string message;
    };
    // The rows cover a modifier with no ordinary key, an unknown key name, a combination that is
    // refused although it is well formed, and a character that no key of the layout types.
    const std::vector<Case> cases{
        {"shift", "\u201Cshift\u201D is not a key combo; write it like right, space, shift+a"},
        {"cmd+banana", "\u201Ccmd+banana\u201D is not a key combo; write it like right, space, shift+a"},
        {"cmd+shift+q", "cmd+shift+q logs the person out; it is never sent. Quit an app with the app tool instead."},
        {"\u2603", "\u201C\u2603\u201D cannot be typed on this keyboard layout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.combo);
        const auto result = hold(c.combo, 500);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, c.message);
    }
    // Taken away only after the loop, so the refusals above are known to come from the
    // combinations themselves.
    desk.withoutPermission();
    EXPECT_EQ(hold("\u2603", 500).message, "\u201C\u2603\u201D cannot be typed on this keyboard layout")
        << "the layout is asked before the permission";
    EXPECT_EQ(hold("a", 500).message,
              "Lanternfly is not allowed to press keys; turn on Accessibility for Lanternfly in System Settings");
    // The record is not cleared anywhere in this test, so this covers all the refused holds at
    // once.
    EXPECT_TRUE(desk.sim->agentEvents().empty());
}

TEST_F(HeldKeysDesk, ALauncherHoldLetsTheLauncherTakeTheNextKeys) {
    ASSERT_TRUE(hold("cmd+space", 100).ok);
    // The test opens the panel itself once the hold has ended. The key that follows is accepted
    // there because the actuator remembers the launcher hold.
    desk.sim->apply(ToviSim::Effect::openWindow("launcher.panel"));
    const auto typed = desk.onVirtualTime(
        [&] {
            // The look passed here dates from before the panel opened, so the permission to type
            // into it cannot come from the look.
            return desk.actuator->perform(Action::Key{"x", 1}, &look, ToviCore::CancelToken::make());
        },
        0.005);
    EXPECT_EQ(typed.message, "pressed x in Launcher");

    // Any other hold forgets the holder: the panel is then refused.
    ActDesk again{keysScene()};
    // A second desk is used because the first already has its panel open and a launcher hold
    // behind it.
    const auto first = again.look();
    const auto perform = [&](Action action) {
        return again.onVirtualTime(
            [&] { return again.actuator->perform(action, &first, ToviCore::CancelToken::make()); }, 0.005);
    };
    ASSERT_TRUE(perform(Action::HoldKey{"cmd+space", 100}).ok);
    // This hold between the shortcut and the panel is the only difference in the steps from the
    // first half, and it turns the key from accepted to refused.
    ASSERT_TRUE(perform(Action::HoldKey{"shift+a", 100}).ok);
    again.sim->apply(ToviSim::Effect::openWindow("launcher.panel"));
    const auto refused = perform(Action::Key{"x", 1});
    // Searching backwards from position 0 can match only at the very start, so this tests a prefix
    // and leaves the text after the bracket open.
    EXPECT_EQ(refused.message.rfind("another app's panel has the keyboard (", 0), 0u) << refused.message;
}

TEST_F(HeldKeysDesk, EveryEarlyEndLetsGoOfEveryKeyWithin250Ms) {
    struct Case {
        std::string name;
        // Receives the KeysDesk of its own case, so it acts on the token, actuator and desktop of
        // the hold in progress.
        std::function<void(KeysDesk&)> interrupt;
        std::string said;
        bool companion = false;
        std::string combo = "shift+a";
        std::uint16_t modifier = shiftCode;
    };
    const auto clickMail = [](KeysDesk& d) { d.desk.sim->person().click({1100, 300}); };
    // The thread rows join at once, so the release has finished before the hold is looked at
    // again. The cmd+a row checks a hold with no repeats, where there is no next repeat at which
    // to notice the end; its modifier code is 55.
    const std::vector<Case> cases{
        {"stopped", [](KeysDesk& d) { d.token->cancel("test"); }, "stopped"},
        {"released from another thread",
         [](KeysDesk& d) { std::thread([&] { d.desk.actuator->releaseAll(); }).join(); },
         "let go: Lanternfly was paused in the middle of this; look again"},
        {"released during a hold without repeats",
         [](KeysDesk& d) { std::thread([&] { d.desk.actuator->releaseAll(); }).join(); },
         "let go: Lanternfly was paused in the middle of this; look again", false, "cmd+a", 55},
        {"the keyboard moved", clickMail,
         "the keyboard moved to Mail during the hold, so the key was let go early; look again"},
        {"the keyboard moved with a companion app", clickMail,
         "the keyboard moved to another app during the hold, so the key was let go early; look again", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Also supplies an uncancelled token and puts TextEdit back in front, both of which an
        // earlier case may have changed.
        KeysDesk d;
        // With the front app set as companion, the same click gives a sentence that says "another
        // app" and leaves out Mail's name.
        if (c.companion)
            d.desk.actuator->updateSettings([&](ActuatorSettings& s) { s.companionPID = d.desk.pid("textedit"); });
        const double started = d.desk.clock.now();
        double interruptedAt = 0;
        const auto interrupted = Testing::interruptWhileHeld(
            d.desk,
            [&] {
                return d.desk.actuator->perform(Action::HoldKey{c.combo, 5000}, &d.look, d.token).message;
            },
            [&] { return d.desk.actuator->poster().heldKeys().size() == 2 && d.desk.clock.now() > started + 1; },
            [&] {
                // Noted before the interruption acts, so that the time limit below counts any
                // delay the interruption itself causes.
                interruptedAt = d.desk.clock.now();
                c.interrupt(d);
            });
        EXPECT_EQ(interrupted.said, c.said);
        EXPECT_LE(interrupted.afterMS, 250);
        EXPECT_TRUE(d.desk.actuator->poster().heldKeys().empty());
        const auto got = d.keys();
        // Fatal, as size() - 2 is unsigned and would wrap to a huge index with fewer than two
        // events.
        ASSERT_GE(got.size(), 2u);
        const std::vector<std::string> lastTwo{got[got.size() - 2].word, got.back().word};
        EXPECT_EQ(lastTwo, (std::vector<std::string>{"^" + std::to_string(aCode), "^" + std::to_string(c.modifier)}))
            << "the key, then the modifier, let go";
        for (const auto& posted : d.desk.sim->agentEvents())
            if (posted.event.isKeyboard()) {
                // The clock counts in seconds, so 0.25 is the 250 ms limit, and the tiny addition
                // absorbs floating-point rounding. It applies to repeats as well as releases: no
                // key event may come later.
                EXPECT_LE(posted.time, interruptedAt + 0.25 + 1e-9);
            }
    }
}

}  // namespace
}  // namespace ToviAct
