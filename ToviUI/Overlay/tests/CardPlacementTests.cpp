/*
 * Checks where the reading card and its small glimpse go around the bar, and when each of them
 * shows. Inputs and expected frames are written with y growing upward, and both are flipped before
 * comparing, because CardPlacement works in the top-left space. The glimpse and card tables run
 * through one parameterized test each, and the rows sit on the exact points where a placement
 * changes.
 */
#include <gtest/gtest.h>

#include "ToviUI/Overlay/CardPlacement.h"

namespace ToviUI {
namespace {

using ToviPlatform::makeRect;

// The cases are written with y growing upward from the bottom of a 1440 x
// 900 primary screen whose visible frame leaves 25 points for the dock
// below and 25 for the menu bar above, and compared in the top-left space.
constexpr double H = 900;
// Spans y from 25 to 875, so with margins of 8 a frame may lie between 33 and 867, and in x
// between 8 and 1432.
const Rect visibleUp = makeRect(0, 25, 1440, 850);
const Size glimpseSize{132, 99};
const Size cardSize{400, 200};

// Flips against the screen height: a rect at y 40 and 56 high lands at 900 - 40 - 56 = 804.
Rect up(double x, double y, double w, double h) { return fromYUp(makeRect(x, y, w, h), H); }

TEST(ReadingCardRule, TheCardKeepsAwayFromTheKeyMainWindowTheGlimpseDoesNot) {
    struct Case {
        bool has, mainKey, aside, card, glimpse;
    };
    // The second row is the one that tells the two rules apart: a key main window hides the card
    // but leaves the glimpse.
    for (const auto& c : {Case{true, false, false, true, true}, Case{true, true, false, false, true},
                          Case{true, false, true, false, false}, Case{false, false, false, false, false}}) {
        EXPECT_EQ(ReadingCardRule::showsCard(c.has, c.mainKey, c.aside), c.card);
        EXPECT_EQ(ReadingCardRule::showsGlimpse(c.has, c.aside), c.glimpse);
    }
}

TEST(BarZone, KeepsAtLeast580PointsLeftOfTheBarsRightEdge) {
    // The right edge is 1000 + 420 = 1420, so the zone starts at 1420 - 580 = 840. The next bar is
    // already 700 wide and is left as it is.
    EXPECT_EQ(CardPlacement::barZone(up(1000, 40, 420, 56)), up(840, 40, 580, 56));
    EXPECT_EQ(CardPlacement::barZone(up(100, 40, 700, 56)), up(100, 40, 700, 56));
}

TEST(Avoid, TheGlimpsesPlaceCountsWhileTheBarShows) {
    const Rect bar = up(1000, 40, 420, 56), glimpse = up(1000, 100, 132, 99);
    const Rect zone = CardPlacement::barZone(bar);
    // The order matters to the comparison: the zone comes first, then the glimpse. The last
    // argument makes no difference while the bar shows, and decides alone once the bar is hidden.
    EXPECT_EQ(CardPlacement::avoid(bar, true, glimpse, false), (std::vector<Rect>{zone, glimpse}));
    EXPECT_EQ(CardPlacement::avoid(bar, true, glimpse, true), (std::vector<Rect>{zone, glimpse}));
    EXPECT_EQ(CardPlacement::avoid(bar, false, glimpse, true), (std::vector<Rect>{glimpse}));
    EXPECT_TRUE(CardPlacement::avoid(bar, false, glimpse, false).empty());
}

struct GlimpseCase {
    const char* what;
    Rect barUp;
    Rect visibleUp;
    Rect expectedUp;
};

void PrintTo(const GlimpseCase& c, std::ostream* os) { *os << c.what; }

class GlimpseFrame : public ::testing::TestWithParam<GlimpseCase> {};

TEST_P(GlimpseFrame, SitsAboveTheBarElseBelowInsideTheMargins) {
    const auto& c = GetParam();
    EXPECT_EQ(CardPlacement::glimpseFrame(glimpseSize, fromYUp(c.barUp, H), fromYUp(c.visibleUp, H)),
              fromYUp(c.expectedUp, H))
        << c.what;
}

// The gap to the bar is 4 and the screen margin 8. Above a bar whose top is 764 the glimpse spans
// 768 to 867, just inside the limit of 875 - 8. One point higher it would reach 868, so it goes
// below at 709 - 4 - 99 = 606. On the tiny screen the right and top limits give 100 - 8 - 132 =
// -40 and 100 - 8 - 99 = -7, which override the left and bottom margins.
INSTANTIATE_TEST_SUITE_P(
    Table, GlimpseFrame,
    ::testing::Values(
        GlimpseCase{"above, left edges aligned", makeRect(1000, 40, 420, 56), visibleUp, makeRect(1000, 100, 132, 99)},
        // The top margin is at 867: a bar reaching 764 still has its glimpse above.
        GlimpseCase{"just room above", makeRect(600, 708, 420, 56), visibleUp, makeRect(600, 768, 132, 99)},
        GlimpseCase{"one point less: below", makeRect(600, 709, 420, 56), visibleUp, makeRect(600, 606, 132, 99)},
        GlimpseCase{"near the top: below", makeRect(600, 780, 420, 56), visibleUp, makeRect(600, 677, 132, 99)},
        GlimpseCase{"kept off the right edge", makeRect(1350, 40, 80, 56), visibleUp, makeRect(1300, 100, 132, 99)},
        GlimpseCase{"kept off the left edge", makeRect(-50, 40, 420, 56), visibleUp, makeRect(8, 100, 132, 99)},
        GlimpseCase{"a screen too small: the right and top limits win", makeRect(0, 10, 50, 20),
                    makeRect(0, 0, 100, 100), makeRect(-40, -7, 132, 99)}));

struct CardCase {
    const char* what;
    Size size;
    std::vector<Rect> avoidUp;
    Rect expectedUp;
};

void PrintTo(const CardCase& c, std::ostream* os) { *os << c.what; }

class CardFrame : public ::testing::TestWithParam<CardCase> {};

TEST_P(CardFrame, TakesTheLowestFreePlace) {
    const auto& c = GetParam();
    std::vector<Rect> avoid;
    // The frames to avoid are flipped one by one, since the card must be placed in the same space
    // as they are.
    for (const auto& r : c.avoidUp) avoid.push_back(fromYUp(r, H));
    EXPECT_EQ(CardPlacement::cardFrame(c.size, fromYUp(visibleUp, H), avoid), fromYUp(c.expectedUp, H)) << c.what;
}

// A bar near the bottom right, its zone and its glimpse above it.
const Rect zoneUp = makeRect(840, 40, 580, 56);
// Reaches up to 199 and overlaps the right column in x, so a card there has to start at 199 + 4 =
// 203.
const Rect glimpseUp = makeRect(1000, 100, 132, 99);

// The card starts bottom right at x 1440 - 8 - 400 = 1032 and climbs to 4 above each frame it
// meets. The 700 high card would end at 903, past 867, so it tries the left column. At 1000 wide
// both columns meet the zone, and it settles at the top of the right one, y 867 - 700 = 167. In
// the stacked row the first climb gives 104, where the second frame is in the way, and the next
// gives 204.
INSTANTIATE_TEST_SUITE_P(
    Table, CardFrame,
    ::testing::Values(
        CardCase{"nothing to avoid: bottom right", cardSize, {}, makeRect(1032, 33, 400, 200)},
        CardCase{"wider than the screen less 16: from the left margin", {1430, 200}, {}, makeRect(8, 33, 1430, 200)},
        CardCase{
            "above the glimpse, which reaches higher", cardSize, {zoneUp, glimpseUp}, makeRect(1032, 203, 400, 200)},
        CardCase{"above the zone alone", cardSize, {zoneUp}, makeRect(1032, 100, 400, 200)},
        CardCase{"no room above: the left column", {400, 700}, {zoneUp, glimpseUp}, makeRect(8, 33, 400, 700)},
        CardCase{"both columns blocked: the top of the right one",
                 {1000, 700},
                 {zoneUp, glimpseUp},
                 makeRect(432, 167, 1000, 700)},
        CardCase{"stacked frames are climbed one by one",
                 {400, 50},
                 {makeRect(1000, 33, 100, 67), makeRect(1000, 104, 100, 96)},
                 makeRect(1032, 204, 400, 50)},
        CardCase{"a frame that only touches the card's edge is not in the way",
                 cardSize,
                 {makeRect(1032, 233, 400, 10)},
                 makeRect(1032, 33, 400, 200)}));

}  // namespace
}  // namespace ToviUI
