/*
 * Checks how the desktop's appearance preference reaches the theme. The first test maps
 * preferences to looks directly; the others run a DesktopLook between a settings source and a
 * ThemeBridge. A published preference is only posted to the main loop, so the theme changes when
 * processEvents runs, not inside publish.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "ToviApp/Entry/DesktopLook.h"
#include "ToviUI/Views/ThemeBridge.h"

namespace ToviApp {
namespace {

using ToviPlatform::AppearancePreference;
using ToviPlatform::ColourPreference;

TEST(DesktopLook, TheDesktopsPreferenceIsTheThemesLook) {
    using ToviUI::ColourContrast;
    using ToviUI::ColourScheme;
    // Fields left out keep their defaults, so an empty preference and an explicit light one both
    // expect the default appearance.
    const struct {
        AppearancePreference preference;
        ToviUI::Appearance expected;
    } cases[] = {
        {{}, {}},
        {{.colours = ColourPreference::light}, {}},
        {{.colours = ColourPreference::dark}, {.scheme = ColourScheme::dark}},
        {{.higherContrast = true}, {.contrast = ColourContrast::increased}},
        {{.colours = ColourPreference::dark, .higherContrast = true, .reduceMotion = true},
         {.scheme = ColourScheme::dark, .contrast = ColourContrast::increased, .reduceMotion = true}},
    };
    for (const auto& c : cases) EXPECT_EQ(appearanceFor(c.preference), c.expected);
}

class FakeAppearance : public ToviPlatform::AppearanceSettings {
public:
    std::shared_ptr<ToviPlatform::Watch> watch(ToviPlatform::RunLoop runLoop,
                                               std::function<void(const AppearancePreference&)> handler) override {
        return watchers.add(std::move(runLoop), std::move(handler));
    }
    ToviPlatform::Watchers<AppearancePreference> watchers;
};

TEST(DesktopLook, FollowsEachChangeOnTheMainThreadUntilItIsGone) {
    // The executable's one application runs the main loop (QtTestApplication).
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    ToviUI::ThemeBridge theme;
    auto settings = std::make_shared<FakeAppearance>();
    // Published before the look exists: the dark theme expected below depends on a new watcher
    // being given the latest value.
    settings->watchers.publish({.colours = ColourPreference::dark});
    auto look = std::make_unique<DesktopLook>(settings, theme);
    EXPECT_FALSE(theme.dark()) << "delivered on the main loop, not inside the watch";
    QCoreApplication::processEvents();
    EXPECT_TRUE(theme.dark());
    settings->watchers.publish({.colours = ColourPreference::dark, .higherContrast = true});
    QCoreApplication::processEvents();
    EXPECT_TRUE(theme.increasedContrast());
    // The loop does not run between this publish and the reset, so the light change is still
    // queued when the look goes. The theme must then keep the dark of the publish before it.
    settings->watchers.publish({.colours = ColourPreference::light});
    look.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(theme.dark()) << "a change posted before the look went is not applied";
}

TEST(DesktopLook, WithoutTheDesktopsSettingsTheLookStaysLight) {
    ToviUI::ThemeBridge theme;
    DesktopLook look(nullptr, theme);
    EXPECT_EQ(theme.appearance(), ToviUI::Appearance{});
}

}  // namespace
}  // namespace ToviApp
