/*
 * Checks that the theme object turns an appearance into colours, durations and a palette for the
 * stock controls. The tests apply an appearance and read the results back, comparing them with the
 * theme's own tables and contrast rules rather than with fixed colours. They use a theme of their
 * own, except one that works on the shared theme, whose changes also reach the application's
 * palette and must be undone before it ends.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>

#include "ToviUI/Views/ThemeBridge.h"

namespace ToviUI {
namespace {

TEST(ThemeBridge, FollowsAChangeOfAppearanceOnce) {
    ThemeBridge theme;
    QSignalSpy changed(&theme, &ThemeBridge::changed);
    const auto lightText = theme.text();
    theme.apply({.scheme = ColourScheme::dark});
    // Applying an equal appearance again must not signal, or the views would redraw for nothing:
    // two calls, one signal.
    theme.apply({.scheme = ColourScheme::dark});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(theme.dark());
    EXPECT_NE(theme.text(), lightText);
    EXPECT_EQ(theme.text(), ThemeBridge::qt(palette(ColourScheme::dark, ColourContrast::standard).text));
    // The scheme stays dark and just the contrast differs, which still counts as a change.
    theme.apply({.scheme = ColourScheme::dark, .contrast = ColourContrast::increased});
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(theme.increasedContrast());
    EXPECT_GT(theme.borderWidth(), 1);
}

TEST(ThemeBridge, NamedTintsAreTheThemesTextColours) {
    ThemeBridge theme;
    const auto& p = theme.colours();
    // The last two rows are the fallback: an empty name and a name that is no tint both give the
    // plain text colour.
    const struct {
        const char* name;
        Colour colour;
    } cases[] = {{"ok", p.okText}, {"ember", p.emberText},         {"teal", p.tealText}, {"orange", p.warnText},
                 {"fail", p.fail}, {"secondary", p.secondaryText}, {"", p.text},         {"spinner", p.text}};
    for (const auto& c : cases) EXPECT_EQ(theme.tint(c.name), ThemeBridge::qt(c.colour)) << c.name;
}

TEST(ThemeBridge, ReducedMotionShortensTheDurations) {
    ThemeBridge theme;
    EXPECT_EQ(theme.spring(), motion.spring);
    theme.apply({.reduceMotion = true});
    EXPECT_EQ(theme.spring(), motion.reduced);
    // Reduced motion is an upper limit, not a fixed value: 1000 is cut down to it, while 50 is
    // already short enough and stays.
    EXPECT_EQ(theme.duration(1000), motion.reduced);
    EXPECT_EQ(theme.duration(50), 50);
}

TEST(ThemeBridge, TheSharedLookSetsTheControlsPalette) {
    auto& shared = ThemeBridge::shared();
    shared.apply({.scheme = ColourScheme::dark});
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), shared.window());
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::WindowText), shared.text());
    // The application's palette outlives this test, so the default look is put back.
    shared.apply({});
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), shared.window());
}

// What the stock controls write on their own fills is as readable as any
// text of the theme, in every scheme and contrast.
TEST(ThemeBridge, TheControlsPaletteTextsReachTheTextContrast) {
    const auto colour = [](const QColor& c) { return Colour{c.redF(), c.greenF(), c.blueF()}; };
    for (const auto scheme : {ColourScheme::light, ColourScheme::dark})
        for (const auto contrast : {ColourContrast::standard, ColourContrast::increased}) {
            // A fresh theme for each pair of scheme and contrast, so no colour is left over from
            // the one before.
            ThemeBridge theme;
            theme.apply({.scheme = scheme, .contrast = contrast});
            const QPalette controls = theme.controlPalette();
            const struct {
                const char* what;
                QPalette::ColorRole text;
                QPalette::ColorRole ground;
            } pairs[] = {{"a highlighted button", QPalette::BrightText, QPalette::Dark},
                         {"a button", QPalette::ButtonText, QPalette::Button},
                         {"a highlighted row", QPalette::HighlightedText, QPalette::Highlight},
                         {"a field", QPalette::Text, QPalette::Base},
                         {"the window", QPalette::WindowText, QPalette::Window}};
            for (const auto& pair : pairs)
                EXPECT_GE(contrastRatio(colour(controls.color(pair.text)), colour(controls.color(pair.ground))),
                          requiredTextContrast(contrast))
                    << pair.what << (scheme == ColourScheme::dark ? " dark" : " light")
                    << (contrast == ColourContrast::increased ? " contrast" : "");
        }
}

}  // namespace
}  // namespace ToviUI
