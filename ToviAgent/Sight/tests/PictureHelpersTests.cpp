// Thumbnails, change grids, labelled grids and the rendering of look pictures.
#include "ToviAgent/Sight/PictureHelpers.h"

#include <gtest/gtest.h>

#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviTesting/Looks.h"

using namespace ToviAgent;
using ToviCore::Rect;
using ToviPlatform::Colour;
using ToviPlatform::Picture;
using ToviPlatform::PixelRect;

namespace {

Picture decode(const std::string& jpeg) {
    auto result = ToviPlatform::Jpeg::decode(jpeg);
    EXPECT_TRUE(std::holds_alternative<Picture>(result));
    return std::get<Picture>(result);
}

// A 640 × 400 picture: white on the left half, black on the right.
std::string halves() {
    Picture p(640, 400, Colour::white());
    p.fill({320, 0, 320, 400}, Colour::black());
    return *ToviPlatform::Jpeg::encode(p, 0.9);
}

PictureChange::Cells blank() { return PictureChange::Cells(160 * 100, 100); }

void mark(PictureChange::Cells& cells, int x, int y) { cells[std::size_t(y) * 160 + std::size_t(x)] = 200; }

}  // namespace

TEST(PictureThumb, FrontWindowOrWholePicture) {
    auto o = ToviTesting::look({.map = {.displayFrame = {0, 0, 1280, 800}, .imageWidth = 640, .imageHeight = 400}});
    o.screenshot = ToviCore::Screenshot{halves(), 640, 400};
    EXPECT_FALSE(PictureThumb::make(ToviTesting::look({})));

    auto whole = PictureThumb::make(o);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->size(), 32u * 32u);
    EXPECT_GT((*whole)[0], 240);  // top left is white
    EXPECT_LT((*whole)[31], 15);  // top right is black

    // The front window covers the left half only: the thumbnail is all white.
    o.windows = {ToviTesting::window({.number = 1, .frame = {0, 0, 600, 800}, .front = true})};
    auto front = PictureThumb::make(o);
    ASSERT_TRUE(front);
    EXPECT_GT((*front)[31], 240);
    EXPECT_TRUE(PictureThumb::differ(whole, front));

    // A front window under 8 pixels of the picture counts as none.
    o.windows = {ToviTesting::window({.number = 1, .frame = {700, 0, 14, 800}, .front = true})};
    EXPECT_EQ(PictureThumb::make(o), whole);

    // The untagged picture is preferred.
    o.windows.clear();
    Picture black(640, 400, Colour::black());
    o.untaggedJPEG = *ToviPlatform::Jpeg::encode(black, 0.9);
    EXPECT_LT((*PictureThumb::make(o))[0], 15);
}

TEST(PictureThumb, Differ) {
    PictureThumb::Thumb a(1024, 50), b = a;
    EXPECT_FALSE(PictureThumb::differ(std::nullopt, std::nullopt));
    EXPECT_TRUE(PictureThumb::differ(a, std::nullopt));
    EXPECT_FALSE(PictureThumb::differ(a, PictureThumb::Thumb(10, 0)));
    b[3] = 61;
    EXPECT_FALSE(PictureThumb::differ(a, b));  // one byte
    b[9] = 61;
    EXPECT_TRUE(PictureThumb::differ(a, b));
    b[3] = b[9] = 60;
    EXPECT_FALSE(PictureThumb::differ(a, b));  // by 10 only
}

TEST(PictureChange, CellsOfAScreenshot) {
    auto cells = PictureChange::cells(halves());
    ASSERT_TRUE(cells);
    ASSERT_EQ(cells->size(), 16000u);
    EXPECT_GT((*cells)[0], 240);
    EXPECT_LT((*cells)[159], 15);
    EXPECT_FALSE(PictureChange::cells(""));
    EXPECT_FALSE(PictureChange::cells("not a jpeg"));
}

TEST(PictureChange, GroupingAndLines) {
    using Kind = PictureChange::Change::Kind;
    auto before = blank();
    auto one = blank();
    mark(one, 5, 5);
    EXPECT_EQ(PictureChange::line(PictureChange::compare(before, one), 1600, 1000),
              "Picture: nothing visibly changed.");

    auto most = blank();
    for (int i = 0; i < 8001; ++i) most[std::size_t(i)] = 0;
    EXPECT_EQ(PictureChange::compare(before, most).kind, Kind::most);
    EXPECT_EQ(PictureChange::line(PictureChange::compare(before, most), 1600, 1000),
              "Picture: most of the screen changed.");

    auto area = blank();
    mark(area, 10, 10);
    mark(area, 12, 11);
    const auto single = PictureChange::compare(before, area);
    ASSERT_EQ(single.kind, Kind::areas);
    EXPECT_EQ(single.areas, (std::vector<Rect>{{10, 10, 3, 2}}));
    EXPECT_EQ(PictureChange::line(single, 1600, 1000), "Picture: changed in the area 100,100\u2013130,120.");

    auto two = area;
    mark(two, 150, 90);
    mark(two, 151, 90);
    const auto apart = PictureChange::compare(before, two);
    EXPECT_EQ(apart.areas.size(), 2u);
    EXPECT_TRUE(PictureChange::line(apart, 1600, 1000).starts_with("Picture: changed in two areas, 100,100"));

    auto three = two;
    mark(three, 150, 5);
    EXPECT_EQ(PictureChange::compare(before, three).areas.size(), 2u);
    EXPECT_EQ(PictureChange::compare(before, PictureChange::Cells(10)).kind, Kind::none);
}

TEST(GridLabels, RangesAndMentions) {
    EXPECT_EQ(GridLabels::range(3, 4), "A1 to C4");
    EXPECT_FALSE(GridLabels::mentions("click b3", 4, 4));
    EXPECT_TRUE(GridLabels::mentions("click B3", 4, 4));
    EXPECT_FALSE(GridLabels::mentions("click B5", 4, 4));
    EXPECT_TRUE(GridLabels::mentions("the cell (D4), please", 4, 4));
    EXPECT_FALSE(GridLabels::mentions("B3x", 4, 4));
}

TEST(GridLabels, StyleAndPlaces) {
    // Cells of 100 pixels take labels inside; cells of 12 take them on the edges.
    const auto roomy = GridLabels::fit({0, 0, 300, 300}, 3, 3);
    EXPECT_EQ(roomy.kind, GridLabels::Style::Kind::inCells);
    EXPECT_EQ(roomy.size, 18);
    const auto inCells = GridLabels::places({0, 0, 300, 300}, 3, 3, roomy);
    ASSERT_EQ(inCells.size(), 9u);
    EXPECT_EQ(inCells[1].text, "B1");
    EXPECT_EQ(inCells[1].rect.x, 102);
    EXPECT_EQ(inCells[3].text, "A2");
    EXPECT_EQ(inCells[3].rect.y, 102);

    const auto tight = GridLabels::fit({100, 100, 240, 240}, 20, 20);
    EXPECT_EQ(tight.kind, GridLabels::Style::Kind::edges);
    const auto edges = GridLabels::places({100, 100, 240, 240}, 20, 20, tight);
    ASSERT_FALSE(edges.empty());
    EXPECT_EQ(edges.front().text, "A");
    EXPECT_LT(edges.front().rect.y, 100);  // above the box
    const auto rowLabel =
        std::find_if(edges.begin(), edges.end(), [](const GridLabels::Place& p) { return p.text == "1"; });
    ASSERT_NE(rowLabel, edges.end());
    EXPECT_LT(rowLabel->rect.x, 100);  // left of the box
    EXPECT_LT(edges.size(), 40u);      // not every column and row
}

TEST(Pictures, Views) {
    // A 100 × 50 rect near the corner of a 1000 × 800 picture.
    const auto grid = Pictures::gridView({5, 10, 100, 50}, 1000, 800);
    EXPECT_EQ(grid.crop, (Rect{0, 0, 121, 76}));
    EXPECT_DOUBLE_EQ(grid.scale, 4);
    const auto closer = Pictures::closerView({500, 400, 400, 200}, 1000, 800);
    EXPECT_EQ(closer.crop, (Rect{440, 370, 520, 260}));
    EXPECT_DOUBLE_EQ(closer.scale, 1280.0 / 520);
    EXPECT_DOUBLE_EQ(Pictures::closerView({0, 0, 2000, 100}, 3000, 800).scale, 1);
}

TEST(Pictures, RenderCropsScalesAndGrids) {
    const std::string jpeg = halves();
    auto whole = Pictures::render(jpeg, std::nullopt, 1, std::nullopt);
    ASSERT_TRUE(whole);
    EXPECT_EQ(decode(*whole).width(), 640);

    auto enlarged = Pictures::render(jpeg, Rect{300.5, 10, 40, 20}, 2.5, std::nullopt);
    ASSERT_TRUE(enlarged);
    const Picture big = decode(*enlarged);
    EXPECT_EQ(big.width(), 103);  // 300 to 341 is 41 pixels
    EXPECT_EQ(big.height(), 50);
    EXPECT_GT(big.pixel(5, 25).red, 200);   // the white half
    EXPECT_LT(big.pixel(100, 25).red, 50);  // the black half

    EXPECT_FALSE(Pictures::render(jpeg, Rect{700, 0, 10, 10}, 1, std::nullopt));
    EXPECT_FALSE(Pictures::render(jpeg, std::nullopt, 0, std::nullopt));
    EXPECT_FALSE(Pictures::render("", std::nullopt, 1, std::nullopt));

    // A 2 × 2 grid over the white half: its lines and labels show on the picture.
    const GridSight::Grid grid{{0.1, 0.1, 0.3, 0.6}, 2, 2};
    auto gridded = Pictures::render(jpeg, std::nullopt, 1, grid);
    ASSERT_TRUE(gridded);
    const Picture drawn = decode(*gridded);
    EXPECT_LT(drawn.pixel(64, 150).red, 245);   // the grid's left edge at x = 64
    EXPECT_GT(drawn.pixel(100, 150).red, 240);  // inside a cell
    // The label backing of A1 near the box's top left corner is dark, its ink yellow.
    bool yellow = false;
    for (int x = 66; x < 100; ++x)
        for (int y = 42; y < 66; ++y) {
            const Colour c = drawn.pixel(x, y);
            if (c.red > 180 && c.green > 160 && c.blue < 120) yellow = true;
        }
    EXPECT_TRUE(yellow);
}
