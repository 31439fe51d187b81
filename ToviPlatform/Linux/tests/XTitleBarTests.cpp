// Where openbox draws a title bar's buttons, from its layout's letters and
// the pieces of its frame.
#include <gtest/gtest.h>

#include "ToviPlatform/Linux/XTitleBar.h"

namespace ToviPlatform::Linux {
namespace {

TEST(XTitleBarLayout, TheLettersOfTheTitleLayoutAreReadOnceEach) {
    struct Case {
        std::string text;
        std::optional<std::string> letters;
    };
    const Case cases[] = {
        {.text = "<theme><titleLayout>NLIMC</titleLayout></theme>", .letters = "NLIMC"},
        {.text = "<titleLayout>lc</titleLayout>", .letters = "LC"},
        {.text = "<titleLayout>CLXMC</titleLayout>", .letters = "CLM"},
        {.text = "<titleLayout>NLIMC", .letters = std::nullopt},
        {.text = "<theme><name>Clearlooks</name></theme>", .letters = std::nullopt},
        {.text = "", .letters = std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(openboxTitleLayout(c.text), c.letters) << c.text;
}

TEST(XTitleBarLayout, TheDrawnLettersStandForThePiecesInOrderAroundTheLabel) {
    // As openbox draws NLIMC: the icon, the wide label, then three buttons.
    const PixelBox icon{4, 2, 14, 14}, label{52, 2, 380, 14}, iconify{436, 3, 12, 12}, maximize{452, 3, 12, 12},
        close{468, 3, 12, 12};
    const PixelBox shuffled[] = {close, label, iconify, icon, maximize};
    auto placed = titlePieces("NLIMC", "NLIMC", shuffled);
    EXPECT_EQ(placed['N'], icon);
    EXPECT_EQ(placed['L'], label);
    EXPECT_EQ(placed['I'], iconify);
    EXPECT_EQ(placed['M'], maximize);
    EXPECT_EQ(placed['C'], close);

    // A window that cannot be minimised or zoomed shows only its close button.
    const PixelBox closeOnly[] = {icon, label, close};
    placed = titlePieces("NLIMC", "NLC", closeOnly);
    EXPECT_EQ(placed['C'], close);
    EXPECT_EQ(placed.count('I'), 0u);
}

TEST(XTitleBarLayout, ASideWhosePiecesAreNotItsLettersIsLeftOut) {
    const PixelBox icon{4, 2, 14, 14}, label{52, 2, 380, 14}, close{468, 3, 12, 12};
    const PixelBox pieces[] = {icon, label, close};
    // Three buttons told, one drawn: which is which cannot be known.
    auto placed = titlePieces("NLIMC", "NLIMC", pieces);
    EXPECT_EQ(placed.count('C'), 0u);
    EXPECT_EQ(placed['N'], icon);
    // No label in the layout: nothing is known.
    EXPECT_TRUE(titlePieces("NIMC", "NIMC", pieces).empty());
    EXPECT_TRUE(titlePieces("NLIMC", "NLIMC", {}).empty());
}

}  // namespace
}  // namespace ToviPlatform::Linux
