// The key verb on the simulated desktop: what it presses, how often and
// where, what it refuses before posting anything, a character that needs
// Option on the German layout, and the launcher panel that takes the
// keyboard after cmd+space.
#include <gtest/gtest.h>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/tests/ActDesk.h"
#include "ToviAct/Text/tests/EditorScene.h"
#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Action;
namespace P = ToviPlatform;
namespace AX = ToviAX::AX;

// One simulated desktop with an editor and a launcher. Key events pile up over its lifetime, so
// tests that count them build a new KeyDesk for each case.
struct KeyDesk {
    ActDesk desk;
    explicit KeyDesk(std::string_view source = P::InputSourceID::us) : desk(Testing::editorWithLauncher(source)) {}

    // Takes a new look before every press, so the action is judged against the desktop as it
    // stands now. The lambda borrows that look by reference, which holds because onVirtualTime
    // returns only with the finished result. The clock moves in steps of 5 ms.
    ToviCore::ActionResult press(const std::string& combo, std::int64_t times = 1) {
        const auto look = desk.look();
        return desk.onVirtualTime(
            [&] {
                return desk.actuator->perform(Action::Key{combo, times}, &look, ToviCore::CancelToken::make());
            },
            0.005);
    }
    [[nodiscard]] std::vector<ToviSim::PostedEvent> keyEvents() const { return desk.keyEvents(); }
    // A missing value reads as an empty string, so an absent value and an empty field look the
    // same to the tests.
    [[nodiscard]] std::string text(const std::string& key) const {
        return AX::string(desk.sim->axElement(key), P::AXAttr::value).value_or("");
    }
};

TEST(KeyVerb, PressesTheCombinationAtTheEventStream) {
    struct Case {
        std::string combo;
        std::int64_t times;
        std::string message;
        std::size_t events;
    };
    // The repeat count is held between 1 and 100: 0 and -4 press once, 250 presses 100 times. Each
    // plain press is two events, so 100 presses make 200, and shift+cmd+z makes six for its three
    // keys. The message uses the parsed combo, so "esc" is reported as escape and "Cmd-Shift-Z" as
    // shift+cmd+z, and it leaves the count out for a single press.
    const std::vector<Case> cases{
        {"escape", 3, "pressed escape 3 times in TextEdit", 6},
        {"Escape", 1, "pressed escape in TextEdit", 2},
        {"esc", 0, "pressed escape in TextEdit", 2},
        {"left", -4, "pressed left in TextEdit", 2},
        {"right", 250, "pressed right 100 times in TextEdit", 200},
        {"Cmd-Shift-Z", 1, "pressed shift+cmd+z in TextEdit", 6},
    };
    for (const auto& c : cases) {
        KeyDesk k;
        const auto result = k.press(c.combo, c.times);
        EXPECT_TRUE(result.ok) << c.combo << ": " << result.message;
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.via, "hid-events");
        const auto events = k.keyEvents();
        EXPECT_EQ(events.size(), c.events) << c.combo;
        for (const auto& e : events) EXPECT_FALSE(e.pid) << "at the event stream, not to the process";
    }
}

TEST(KeyVerb, RefusesBeforePostingAnything) {
    struct Case {
        std::string combo;
        std::string message;
    };
    // The refusals come from different stages: two combinations that are never sent, a character
    // the layout cannot type, and a text that does not parse. All end the same way, with ok false,
    // via "none" and no event posted.
    const std::vector<Case> cases{
        {"cmd+shift+q", "cmd+shift+q logs the person out; it is never sent. Quit an app with the app tool instead."},
        {"control+cmd+q", "control+cmd+q locks the Mac; use system lock_screen if that is what the person asked for."},
        {"\u2603", "\u201C\u2603\u201D cannot be typed on this keyboard layout; use type for text"},
        {"cmd+banana",
         "\u201Ccmd+banana\u201D is not a key combo; write it like cmd+l, return, shift+tab or cmd+shift+4"},
    };
    for (const auto& c : cases) {
        KeyDesk k;
        const auto result = k.press(c.combo);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.via, "none");
        EXPECT_TRUE(k.keyEvents().empty()) << c.combo;
    }
}

TEST(KeyVerb, WithoutPermissionNothingIsPressed) {
    KeyDesk k;
    // Permission is withdrawn before the press, so even a plain escape has to stop ahead of the
    // event stream.
    k.desk.withoutPermission();
    const auto result = k.press("escape");
    EXPECT_EQ(result.message,
              "Lanternfly is not allowed to press keys; turn on Accessibility for Lanternfly in System Settings");
    EXPECT_TRUE(k.keyEvents().empty());
}

TEST(KeyVerb, OptionCharactersOnTheGermanLayout) {
    KeyDesk k(P::InputSourceID::german);
    // The body already holds text, so the test compares against its earlier length. "@" and "z"
    // take one byte each, hence the growth of exactly 2.
    const auto before = k.text("textedit.body");
    ASSERT_TRUE(k.press("@").ok);
    ASSERT_TRUE(k.press("z").ok);
    const auto after = k.text("textedit.body");
    EXPECT_EQ(after.size(), before.size() + 2);
    EXPECT_NE(after.find("@z"), std::string::npos) << after;
    // The events of both presses are in one list, so the front one belongs to "@", where the
    // Option key, code 58, goes down before the character key.
    EXPECT_EQ(k.keyEvents().front().event.keyCode(), 58) << "Option first";
}

TEST(KeyVerb, AfterCmdSpaceTheLauncherPanelTakesTheKeys) {
    KeyDesk k;
    ASSERT_TRUE(k.press("cmd+space").ok);
    // The simulated shortcut does not open the panel by itself here; the test opens it after the
    // press, and the next press has to find it holding the keyboard.
    k.desk.sim->apply(ToviSim::Effect::openWindow("launcher.panel"));
    const auto typed = k.press("x");
    EXPECT_TRUE(typed.ok) << typed.message;
    EXPECT_EQ(typed.message, "pressed x in Launcher");
    EXPECT_EQ(k.text("launcher.field"), "x");

    // Any other combination forgets the holder: a panel is then refused.
    KeyDesk again;
    ASSERT_TRUE(again.press("cmd+space").ok);
    // This escape is the only difference from the sequence above, and it is enough to turn the
    // accepted "x" into a refusal.
    ASSERT_TRUE(again.press("escape").ok);
    again.desk.sim->apply(ToviSim::Effect::openWindow("launcher.panel"));
    const auto refused = again.press("x");
    EXPECT_FALSE(refused.ok);
    // rfind with position 0 is a prefix test: what follows the bracket may change without breaking
    // this check.
    EXPECT_EQ(refused.message.rfind("another app's panel has the keyboard (", 0), 0u) << refused.message;
}

}  // namespace
}  // namespace ToviAct
