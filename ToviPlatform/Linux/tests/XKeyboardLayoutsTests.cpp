// The keyboard's layouts on an X stage of the test's own: the layout in use,
// what keys type and where characters are, and the notice once setxkbmap
// changes the layout.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "ToviPlatform/Linux/XKeyboardLayouts.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/Linux/tests/XTestWindows.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::Linux {
namespace {

TEST(XLayoutNames, TheSourceIdIsTheRulesLayoutAndVariant) {
    // The length is given because a string built from a bare literal would stop at its first NUL.
    // The 52 bytes are five NUL-ended fields of 51 bytes in all, and the literal's own closing
    // NUL. Layouts and variants pair by place between the commas: group 0 is us with an empty
    // variant, so no suffix, and group 1 is de with nodeadkeys.
    const std::string names("evdev\0pc105\0us,de\0,nodeadkeys\0grp:alt_shift_toggle\0", 52);
    EXPECT_EQ(xkbSourceID(names, 0), "xkb.us");
    EXPECT_EQ(xkbSourceID(names, 1), "xkb.de.nodeadkeys");
    EXPECT_EQ(xkbSourceID(names, 2), std::nullopt);
    EXPECT_EQ(xkbSourceID(std::string("evdev\0pc105", 11), 0), std::nullopt) << "cut short";
    EXPECT_EQ(xkbSourceID("", 0), std::nullopt);
}

// Gives the typed text as UTF-8, or a failing status in angle brackets, such as "<-50>", so that
// one string comparison covers both outcomes. The dead-key state starts at zero on each call, so
// no keystroke carries over into the next.
std::string typed(XKeyboardLayouts& layouts, const InputSource& source, std::uint16_t key, std::uint32_t state) {
    std::uint32_t dead = 0;
    const auto out = layouts.translate(source, key, KeyAction::down, state, 40, true, dead, 8);
    return out.status == 0 ? Text::fromUTF16(out.text) : "<" + std::to_string(out.status) + ">";
}

TEST(XKeyboardLayoutsOnTheStage, TheLayoutInUseTypesAndTellsItsChange) {
    if (auto missing = XStage::missingPiece({.windowManager = false, .accessibility = false})) GTEST_SKIP() << *missing;
    if (!Files::exists(Files::Path("/usr/bin/setxkbmap"))) GTEST_SKIP() << "setxkbmap is not installed";
    XStage stage({.windowManager = false, .accessibility = false});
    std::string why;
    auto layouts = XKeyboardLayouts::open(stage.display(), &why);
    ASSERT_TRUE(layouts) << why;
    const auto us = layouts->currentKeyboardLayoutSource();
    ASSERT_TRUE(us);
    EXPECT_EQ(us->id, "xkb.us");
    EXPECT_TRUE(us->asciiCapable);
    EXPECT_EQ(layouts->currentASCIICapableKeyboardLayoutSource(), us);
    EXPECT_EQ(typed(*layouts, *us, 0, ModifierState::none), "a");
    EXPECT_EQ(typed(*layouts, *us, 0, ModifierState::shift), "A");
    EXPECT_EQ(typed(*layouts, *us, 0, ModifierState::capsLock), "A");
    EXPECT_EQ(typed(*layouts, *us, 18, ModifierState::shift), "!");
    EXPECT_EQ(typed(*layouts, *us, 0, ModifierState::option), "") << "Option is a shortcut modifier here";
    EXPECT_EQ(typed(*layouts, *us, 0, ModifierState::command), "");
    EXPECT_EQ(typed(*layouts, InputSource{.id = "xkb.fr"}, 0, 0), "<-50>") << "a layout not in use";
    EXPECT_EQ(layouts->keyFor("A"), (std::pair<std::uint16_t, std::uint32_t>{0, ModifierState::shift}));
    EXPECT_EQ(layouts->keyFor("y"), (std::pair<std::uint16_t, std::uint32_t>{16, ModifierState::none}));
    // The bytes are the UTF-8 of é, which no key of the plain US layout types, so there is no key
    // and state to give.
    EXPECT_EQ(layouts->keyFor("\xc3\xa9"), std::nullopt);

    std::atomic<int> told = 0;
    // The observer does no more than raise an atomic count, which it may do from any thread, and
    // the test waits on that count before it asks for the new layout.
    const auto token = layouts->addSourceChangedObserver([&] { ++told; });
    Testing::TestWindow watch(stage.display(), {.map = false});
    (void)Testing::programOutput("/usr/bin/setxkbmap", {"-display", stage.display(), "-layout", "de"},
                                 {{"DISPLAY", stage.display()}});
    ASSERT_TRUE(watch.waitUntil([&] { return told > 0; })) << "no notice of the change";
    const auto de = layouts->currentKeyboardLayoutSource();
    ASSERT_TRUE(de);
    EXPECT_EQ(de->id, "xkb.de");
    // The German layout swaps y and z, so y moves from key 16 to key 6. This shows that the lookup
    // follows the new layout and keeps nothing from the US one.
    EXPECT_EQ(layouts->keyFor("y"), (std::pair<std::uint16_t, std::uint32_t>{6, ModifierState::none}))
        << "y is where the US layout has z";
    // The observer refers to the local count, so it is taken off before that count goes out of
    // scope.
    layouts->removeSourceChangedObserver(token);
}

}  // namespace
}  // namespace ToviPlatform::Linux
