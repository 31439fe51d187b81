// The readers of the model's answers about pictures: boxes, grids, boards.
#include "ToviAgent/Sight/PictureAnswers.h"

#include <gtest/gtest.h>

using namespace ToviAgent;
using ToviCore::Point;
using ToviCore::Rect;

namespace {

void expectNear(const Rect& got, const Rect& want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
    EXPECT_NEAR(got.w, want.w, 1e-9);
    EXPECT_NEAR(got.h, want.h, 1e-9);
}

}  // namespace

TEST(PictureAnswers, Boxes) {
    auto box = BoxSight::parse("Here it is: {\"x1\":100,\"y1\":200,\"x2\":300,\"y2\":250} as asked.");
    ASSERT_TRUE(box);
    expectNear(*box, {0.1, 0.2, 0.2, 0.05});
    for (const char* bad : {
             R"({"x1":-1,"y1":-1,"x2":-1,"y2":-1})",      // absent
             R"({"x1":100,"y1":200,"x2":100,"y2":250})",  // no width
             R"({"x1":100,"y1":200,"x2":1001,"y2":250})",
             R"({"x1":"100","y1":200,"x2":300,"y2":250})",
             R"({"x1":100,"y1":200,"x2":300})",
             R"([100,200,300,250])",
             "no box at all",
             "{\"x1\":100,\"y1\":200,\"x2\":300,\"y2\":250",
             "}{",
         })
        EXPECT_FALSE(BoxSight::parse(bad)) << bad;
}

TEST(PictureAnswers, Grids) {
    const GridSight::PictureSize size{1000, 800};
    auto grid = GridSight::parse(R"({"shown":true,"x1":100,"y1":100,"x2":600,"y2":500,"columns":5,"rows":4.9})", size);
    ASSERT_TRUE(grid);
    expectNear(grid->box, {0.1, 0.1, 0.5, 0.4});
    EXPECT_EQ(grid->columns, 5);
    EXPECT_EQ(grid->rows, 4);
    for (const char* bad : {
             R"({"shown":false,"x1":100,"y1":100,"x2":600,"y2":500,"columns":5,"rows":4})",
             R"({"shown":"true","x1":100,"y1":100,"x2":600,"y2":500,"columns":5,"rows":4})",
             R"({"shown":true,"x1":100,"y1":100,"x2":600,"y2":500,"columns":0,"rows":4})",
             R"({"shown":true,"x1":100,"y1":100,"x2":600,"y2":500,"columns":101,"rows":4})",
             R"({"shown":true,"x1":10,"y1":10,"x2":990,"y2":990,"columns":3,"rows":3})",  // the whole picture
             R"({"shown":true,"x1":-1,"y1":-1,"x2":-1,"y2":-1,"columns":-1,"rows":-1})",
         })
        EXPECT_FALSE(GridSight::parse(bad, size)) << bad;
    // 100 columns across 640 pixels are 6.4 pixels wide.
    EXPECT_FALSE(
        GridSight::parse(R"({"shown":true,"x1":0,"y1":0,"x2":1000,"y2":500,"columns":100,"rows":2})", {640, 480}));
    EXPECT_TRUE(
        GridSight::parse(R"({"shown":true,"x1":0,"y1":0,"x2":1000,"y2":500,"columns":80,"rows":2})", {640, 480}));
}

TEST(PictureAnswers, CellCentresAndSentences) {
    const GridSight::Grid grid{{0.1, 0.1, 0.5, 0.4}, 5, 4};
    auto c = GridSight::centre({3, 2}, grid);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->x, 0.35, 1e-9);
    EXPECT_NEAR(c->y, 0.25, 1e-9);
    EXPECT_FALSE(GridSight::centre({6, 1}, grid));
    EXPECT_FALSE(GridSight::centre({0, 1}, grid));
    EXPECT_EQ(GridSight::noSuchCell({6, 1}, grid, "sudoku"),
              "\u201Csudoku\u201D has 5 columns and 4 rows in the picture: there is no column 6, row 1. Columns "
              "count from the left and rows from the top, starting at 1.");
    EXPECT_TRUE(
        GridSight::uncounted("bingo").starts_with("Lanternfly could not count the columns and rows of "
                                                  "\u201Cbingo\u201D"));
    EXPECT_NE(GridSight::question("the sudoku", true).find("Count its columns and its rows again"), std::string::npos);
    EXPECT_EQ(GridSight::question("the sudoku", false).find("again"), std::string::npos);
}

TEST(PictureAnswers, Boards) {
    // A square board in a 16:10 picture is 0.5 wide and 0.8 high in fractions.
    const double aspect = 1.6;
    auto white = BoardSight::parse(R"({"x1":100,"y1":100,"x2":600,"y2":900,"top_row_number":"8"})", aspect);
    ASSERT_TRUE(white);
    EXPECT_TRUE(white->whiteAtBottom);
    auto black = BoardSight::parse(R"({"x1":100,"y1":100,"x2":600,"y2":900,"top_row_number":"1"})", aspect);
    ASSERT_TRUE(black);
    EXPECT_FALSE(black->whiteAtBottom);
    for (const char* bad : {
             R"({"x1":100,"y1":100,"x2":600,"y2":900,"top_row_number":8})",
             R"({"x1":100,"y1":100,"x2":600,"y2":900,"top_row_number":"none"})",
             R"({"x1":100,"y1":100,"x2":900,"y2":900,"top_row_number":"8"})",  // not square
             R"({"x1":100,"y1":100,"x2":150,"y2":180,"top_row_number":"8"})",  // narrower than 0.1
         })
        EXPECT_FALSE(BoardSight::parse(bad, aspect)) << bad;
    // a1 is the bottom left square with white at the bottom, the top right one with black.
    const Point a1 = BoardSight::centre({0, 0}, *white);
    EXPECT_NEAR(a1.x, 0.1 + 0.5 / 16, 1e-9);
    EXPECT_NEAR(a1.y, 0.1 + 0.8 * 15 / 16, 1e-9);
    const Point flipped = BoardSight::centre({0, 0}, *black);
    EXPECT_NEAR(flipped.x, 0.1 + 0.5 * 15 / 16, 1e-9);
    EXPECT_NEAR(flipped.y, 0.1 + 0.8 / 16, 1e-9);
}

TEST(PictureAnswers, HostileAnswersGiveNothing) {
    const std::string nested = "{\"x1\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    EXPECT_FALSE(BoxSight::parse(nested));
    const std::string braces(300000, '{');
    EXPECT_FALSE(GridSight::parse(braces + "}", {640, 400}));
    EXPECT_FALSE(BoardSight::parse(std::string(100000, '}') + std::string(100000, '{'), 1.6));
    EXPECT_FALSE(BoxSight::parse(R"({"x1":1e999,"y1":0,"x2":5,"y2":5})"));
}
