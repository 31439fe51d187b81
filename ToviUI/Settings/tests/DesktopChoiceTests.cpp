// The window app's choice of desktop, kept in its preferences.
#include <gtest/gtest.h>

#include <string>

#include "ToviUI/Overlay/tests/MemoryPreferences.h"
#include "ToviUI/Settings/DesktopChoice.h"

namespace ToviUI {
namespace {

using ToviPlatform::DesktopKind;

// Walks one preferences object through nothing stored, this computer, and back to practice. The
// raw stored text is checked too, because renaming it would make choices saved earlier read as
// unknown.
TEST(DesktopChoice, ThePracticeDesktopUntilThePersonChoosesThisComputer) {
    MemoryPreferences preferences;
    EXPECT_EQ(DesktopChoice::stored(preferences), DesktopKind::practice);
    ASSERT_TRUE(DesktopChoice::store(preferences, DesktopKind::thisComputer));
    ASSERT_NE(preferences.values.at("com.lanternfly.app/ToviDesktop").as<std::string>(), nullptr);
    EXPECT_EQ(*preferences.values.at("com.lanternfly.app/ToviDesktop").as<std::string>(), "this");
    EXPECT_EQ(DesktopChoice::stored(preferences), DesktopKind::thisComputer);
    ASSERT_TRUE(DesktopChoice::store(preferences, DesktopKind::practice));
    EXPECT_EQ(DesktopChoice::stored(preferences), DesktopKind::practice);
    // A refused write must come back as false, so that a caller does not take the choice as kept.
    preferences.refuse = true;
    EXPECT_FALSE(DesktopChoice::store(preferences, DesktopKind::thisComputer));
}

// A value the app never wrote is the practice desktop, never this computer's.
TEST(DesktopChoice, AnUnknownValueIsThePracticeDesktop) {
    // "This" differs from the stored "this" in its capital alone, so the match has to be exact.
    // The boolean shows that a value of another type falls back to practice as well.
    for (const auto& value : {ToviPlatform::PlistValue(std::string("This")), ToviPlatform::PlistValue(true),
                              ToviPlatform::PlistValue(std::string(""))}) {
        MemoryPreferences preferences;
        preferences.values["com.lanternfly.app/ToviDesktop"] = value;
        EXPECT_EQ(DesktopChoice::stored(preferences), DesktopKind::practice);
    }
}

}  // namespace
}  // namespace ToviUI
