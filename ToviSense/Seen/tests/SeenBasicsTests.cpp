// The vocabulary, block means and ids of picture readings.
#include <gtest/gtest.h>

#include "ToviSense/Seen/PatchMeans.h"
#include "ToviSense/Seen/SeenIDs.h"
#include "ToviSense/Seen/SeenVocabulary.h"

namespace ToviSense {
namespace {

using ToviCore::Rect;
using ToviPlatform::Colour;
using ToviPlatform::Picture;

// Raw names match by exact case: "cell" and "fast" are found, while "Text" and "Fast" give
// nullopt.
TEST(SeenVocabulary, RawValuesAreExactAndStandardOptionsAreTheDefaults) {
    EXPECT_EQ(ToviCore::fromRaw<SeenKind>("cell"), SeenKind::cell);
    EXPECT_EQ(ToviCore::fromRaw<SeenKind>("Text"), std::nullopt);
    EXPECT_EQ(ToviCore::fromRaw<SeenOptions::Recognition>("fast"), SeenOptions::Recognition::fast);
    EXPECT_EQ(ToviCore::fromRaw<SeenOptions::Recognition>("Fast"), std::nullopt);
    EXPECT_EQ(ToviCore::rawValue(SeenKind::mark), "mark");
    const auto& s = SeenOptions::standard();
    EXPECT_TRUE(s.text && s.marks);
    EXPECT_EQ(s.recognition, SeenOptions::Recognition::accurate);
    EXPECT_EQ(s.maxText, 80);
    EXPECT_EQ(s.maxMarks, 60);
    // The standard options leave these settings unset or off, so a caller has to ask for them
    // explicitly.
    EXPECT_FALSE(s.textScale || s.languages || s.pointsPerPixel || s.tileWidth || s.twoStage || s.languageCorrection);
    const SeenResult r{};
    // A fresh result holds -1 here, which keeps "no count was made" apart from a count of zero
    // changed cells.
    EXPECT_EQ(r.changedCells, -1);
    EXPECT_EQ(r.reuseWhy, 0);
    EXPECT_FALSE(r.truncated || r.nativeUsed);
}

TEST(SeenVocabulary, IntersectionGivesZeroForTouchingRectangles) {
    // The two share only the edge at x = 10. The result is the zero rectangle, not an empty one
    // that keeps its position.
    EXPECT_EQ(intersection({0, 0, 10, 10}, {10, 0, 5, 5}), Rect::zero());
    EXPECT_EQ(intersection({0, 0, 10, 10}, {5, 5, 10, 10}), (Rect{5, 5, 5, 5}));
    // A negative side counts as no area, so the result is 0 and not -12.
    EXPECT_EQ(area({0, 0, -3, 4}), 0);
    EXPECT_EQ((SeenItem{.frame = {10, 20, 4, 6}}.centre()), (ToviCore::Point{12, 23}));
}

TEST(PatchMeans, GridSizeEdgesAndBrightness) {
    Picture p(40, 20, Colour::white());
    p.fill({8, 0, 8, 8}, Colour::black());
    p.fill({16, 0, 8, 8}, Colour::rgb(255, 0, 0));
    // Blocks are 8 pixels a side and a partial block still counts: 17 by 9 gives 3 columns and 2
    // rows, the last column and row being one pixel thick.
    auto m = PatchMeans::measure(p, {0, 0, 17, 9});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cols, 3);
    EXPECT_EQ(m->rows, 2);
    EXPECT_FLOAT_EQ(m->means[0], 255);
    EXPECT_FLOAT_EQ(m->means[1], 0);
    // Means run along the first row here: white, black, red. Red weighs 77 parts in 256, so full
    // red comes to about 76.7, while white still reaches exactly 255.
    EXPECT_FLOAT_EQ(m->means[2], 77.0f * 255 / 256);
    // Fractional edges widen to whole pixels, then are cut to the picture.
    auto w = PatchMeans::measure(p, {30.5, 10.2, 20, 20});
    ASSERT_TRUE(w);
    // Across, 30.5 to 50.5 widens to 30 to 51 and is cut at 40; down, 10.2 to 30.2 widens to 10 to
    // 31 and is cut at 20.
    EXPECT_EQ(w->region, (Rect{30, 10, 10, 10}));
    // A region wholly outside the picture, or one without width, gives no measurement at all
    // rather than an empty grid.
    EXPECT_FALSE(PatchMeans::measure(p, {50, 0, 10, 10}));
    EXPECT_FALSE(PatchMeans::measure(p, {0, 0, 0, 10}));
    // Both byte orders measure alike; the raw form reads blue first.
    auto rgba = PatchMeans::measure(p.inOrder(ToviPlatform::PixelOrder::rgba), {0, 0, 17, 9});
    EXPECT_EQ(rgba, m);
    auto raw = PatchMeans::measure(p.data(), p.width(), p.height(), p.stride(), {0, 0, 17, 9});
    EXPECT_EQ(raw, m);
}

TEST(PatchMeans, ChangedBlocksCountsBeyondTheToleranceOnly) {
    Picture a(32, 16, Colour::rgb(100, 100, 100));
    Picture b = a;
    b.fill({0, 0, 8, 8}, Colour::rgb(102, 102, 102));   // exactly 2 brighter: not a change
    b.fill({24, 8, 8, 8}, Colour::rgb(110, 110, 110));  // a change
    auto ma = PatchMeans::measure(a, {0, 0, 32, 16});
    auto mb = PatchMeans::measure(b, {0, 0, 32, 16});
    EXPECT_EQ(ma->changedBlocks(*mb), 1);
    // This area reaches into the first two columns and both rows, but the changed block is in the
    // fourth column.
    EXPECT_EQ(ma->changedBlocks(*mb, Rect{0, 0, 9, 9}), 0);
    EXPECT_EQ(ma->changedBlocks(*mb, Rect{25, 9, 1, 1}), 1);  // part of a block counts the whole block
    // An area that meets no measured block gives nullopt, which a caller must not read as "nothing
    // changed".
    EXPECT_EQ(ma->changedBlocks(*mb, Rect{100, 100, 4, 4}), std::nullopt);
    // The shifted region also makes 4 columns by 2 rows, so equal grid sizes are not enough: the
    // regions themselves must agree before blocks can be compared.
    auto shifted = PatchMeans::measure(b, {1, 0, 31, 16});
    EXPECT_EQ(ma->changedBlocks(*shifted), std::nullopt);
}

SeenItem text(std::string t, double x, double y) {
    return {.kind = SeenKind::text, .text = std::move(t), .frame = {x, y, 40, 10}, .confidence = 1, .fill = {}};
}
SeenItem mark(double x, double y) { return {.kind = SeenKind::mark, .text = {}, .frame = {x, y, 20, 20}}; }

// Places are compared with the previous assignment, not the first one. "b" goes from 100 to 97 to
// 102: the last step is 5 from 97, though only 2 from 100, and so it loses 1002.
TEST(SeenIDs, StableWhileInPlaceFreshWhenMovedAndQuarantined) {
    SeenIDs ids;
    EXPECT_EQ(ids.assign({text("a", 0, 0), text("b", 100, 0), mark(200, 0)}),
              (std::vector<std::int64_t>{1001, 1002, 1003}));
    // Moved by 3: same ids; the mark matches on kind and place alone.
    EXPECT_EQ(ids.assign({text("a", 3, 3), text("b", 97, 0), mark(203, 3)}),
              (std::vector<std::int64_t>{1001, 1002, 1003}));
    // "b" moves 5 on one axis: a new id; its old one is held back.
    EXPECT_EQ(ids.assign({text("a", 3, 3), text("b", 102, 0), mark(203, 3)}),
              (std::vector<std::int64_t>{1001, 1004, 1003}));
    EXPECT_TRUE(ids.freed.count(1002));
    // Changed text: another id.
    EXPECT_EQ(ids.assign({text("A", 3, 3)})[0], 1005);
}

TEST(SeenIDs, FreedIdReturnsOnlyAfterFiveAssignments) {
    SeenIDs ids;
    (void)ids.assign({text("x", 0, 0)});  // look 0: 1001
    (void)ids.assign({});                 // look 1: 1001 freed at 1
    // The texts stand 500 apart, so none inherits the id of the one before. At look 5 the freed id
    // has waited only 5 - 1 = 4, so 1005 is still a new number.
    for (int look = 2; look < 6; ++look) EXPECT_EQ(ids.assign({text("n", 500.0 * look, 0)})[0], 1000 + look);
    // Look 6: 6 - 1 >= 5, the freed id comes back before any new one.
    EXPECT_EQ(ids.assign({text("m", 0, 300)})[0], 1001);
}

TEST(SeenIDs, EqualTextsCloseTogetherKeepTheirOwnIds) {
    SeenIDs ids;
    EXPECT_EQ(ids.assign({text("ok", 0, 0), text("ok", 6, 0)}), (std::vector<std::int64_t>{1001, 1002}));
    EXPECT_EQ(ids.assign({text("ok", 1, 0), text("ok", 5, 0)}), (std::vector<std::int64_t>{1001, 1002}));
    // Both texts are now 2 away from either old place (1 and 5). An old id goes to one item only,
    // so the tie still gives two different ids, in item order.
    EXPECT_EQ(ids.assign({text("ok", 3, 0), text("ok", 3, 0)}), (std::vector<std::int64_t>{1001, 1002}));
}

}  // namespace
}  // namespace ToviSense
