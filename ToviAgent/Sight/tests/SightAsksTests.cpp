// Sight asks read out of raw action objects, and the texts written for them.
#include "ToviAgent/Sight/SightAsks.h"

#include <gtest/gtest.h>

#include "ToviTesting/Looks.h"

using namespace ToviAgent;
using ToviCore::Action;
using ToviCore::Point;
using ToviCore::Rect;
using ToviCore::Target;
using ToviPlatform::Json;
using ToviTesting::element;
using ToviTesting::look;
using ToviTesting::window;

namespace {

Json item(const char* text) { return *ToviPlatform::JsonCoding::parse(text); }

}  // namespace

TEST(SightAsks, CellLabelsAndColumnLetters) {
    EXPECT_EQ(GridLabels::cell("  b12 "), (GridLabels::Cell{2, 12}));
    for (const char* bad : {"A0", "ABCD1", "A1B", "12", ""}) EXPECT_FALSE(GridLabels::cell(bad)) << bad;
    EXPECT_EQ(GridLabels::column(27), "AA");
    EXPECT_EQ(GridLabels::column(0), "");
}

TEST(SightAsks, CellsInWords) {
    EXPECT_EQ(Sight::cellInWords("row 2, column 3 of the sudoku"),
              std::make_pair(std::string("sudoku"), Sight::Cell{3, 2}));
    EXPECT_EQ(Sight::cellInWords("third row, 2nd column"), std::make_pair(std::string("grid"), Sight::Cell{2, 3}));
    EXPECT_FALSE(Sight::cellInWords("row 2 row 3 column 1"));
}

TEST(SightAsks, CellEntries) {
    auto c2 = Sight::ask(item(R"({"do":"click","see":"board","cell":"C2"})"));
    ASSERT_TRUE(c2);
    EXPECT_EQ(c2->cell, (Sight::Cell{3, 2}));
    EXPECT_EQ(c2->label, "C2");
    EXPECT_EQ(c2->text(), "cell C2 of board");
    auto bad = Sight::ask(item(R"({"do":"click","see":"board","cell":"middle"})"));
    ASSERT_TRUE(bad && bad->problem);
    EXPECT_TRUE(bad->problem->starts_with("\u201Cmiddle\u201D is not a cell label"));
    auto zero = Sight::ask(item(R"({"do":"click","see":"board","column":0,"row":4})"));
    ASSERT_TRUE(zero && zero->problem);
    EXPECT_TRUE(zero->problem->starts_with("column 0, row 4 is not a cell."));
    auto rowOnly = Sight::ask(item(R"({"do":"click","see":"row 2, column 1 of the grid","row":4})"));
    ASSERT_TRUE(rowOnly);
    EXPECT_EQ(rowOnly->cell, (Sight::Cell{1, 2}));
}

TEST(SightAsks, DragEndsWithAnIdAreNotAsked) {
    auto names = Sight::wanted(item(R"({"do":"drag","from":{"id":4},"to":{"see":"Trash"}})"));
    EXPECT_FALSE(names.from);
    ASSERT_TRUE(names.to);
    EXPECT_EQ(names.to->words, "Trash");
}

TEST(SightAsks, ResolvedLosesTheSightEntries) {
    const Json click = item(R"({"do":"click","see":"the sudoku","column":3,"row":2})");
    const auto names = Sight::wanted(click);
    ASSERT_TRUE(names.own);
    const Json out = Sight::resolved(click, {{*names.own, Point{40, 50}}});
    EXPECT_EQ(out, item(R"({"do":"click","x":40.0,"y":50.0})"));
}

TEST(SightAsks, ChessSquares) {
    EXPECT_EQ(BoardSight::square("pawn on e4"), (BoardSight::Square{4, 3}));
    EXPECT_EQ(BoardSight::square("e4"), (BoardSight::Square{4, 3}));
    EXPECT_EQ(BoardSight::square("the kings on g1"), (BoardSight::Square{6, 0}));
    EXPECT_FALSE(BoardSight::square("e4 to e5"));
    EXPECT_FALSE(BoardSight::square("the save button"));
    EXPECT_FALSE(BoardSight::square("go to e4 please"));
}

TEST(SightAsks, KeysAndOnGrids) {
    EXPECT_TRUE(Sight::keys().count("seen"));
    const Sight::Ask save{"Save"};
    const Sight::Ask cell{"board", Sight::Cell{1, 1}, std::nullopt, std::nullopt};
    const Sight::Ask square{"knight on f3"};
    const Sight::Names drag{std::nullopt, save, square};
    EXPECT_EQ(Sight::key(Action::Drag{Target::point(1, 2), Target::point(3, 4)}, drag),
              "drag:from Save|to knight on f3");
    EXPECT_FALSE(Sight::allOnGrids({}));
    EXPECT_FALSE(Sight::allOnGrids(drag));
    EXPECT_TRUE(Sight::allOnGrids({std::nullopt, cell, square}));
}

TEST(SightAsks, SummariesAndResultLines) {
    const Sight::Ask save{"Save button"};
    const Sight::Names own{save, std::nullopt, std::nullopt};
    const Action click = Action::Click{Target::point(412.6, 97.2)};
    EXPECT_EQ(Sight::resultLine(click, own, nullptr),
              "click \u201CSave button\u201D \u2192 ok: found at 413,97 and clicked");
    EXPECT_EQ(Sight::summary(click, own, nullptr).find("413"), std::string::npos);
    EXPECT_NE(Sight::summary(click, own, nullptr).find("Save button"), std::string::npos);

    const Sight::Ask cell{"chess puzzle", Sight::Cell{2, 2}, std::nullopt, "B2"};
    EXPECT_EQ(Sight::resultLine(Action::Click{Target::point(10, 20), ToviCore::MouseButton::left, 2},
                                {cell, std::nullopt, std::nullopt}, nullptr),
              "click cell B2 of \u201Cchess puzzle\u201D \u2192 ok: double-clicked cell B2 of \u201Cchess puzzle\u201D "
              "(at 10,20)");
    EXPECT_EQ(Sight::resultLine(Action::HoldPress{Target::point(1, 2), 800}, own, nullptr),
              "hold \u201CSave button\u201D \u2192 ok: found at 1,2 and held 800 ms");
    const Sight::Names drag{std::nullopt, save, std::nullopt};
    EXPECT_TRUE(Sight::resultLine(Action::Drag{Target::point(1, 2), Target::point(3, 4)}, drag, nullptr)
                    .starts_with("drag \u201CSave button\u201D (1,2) to 3"));
    EXPECT_TRUE(Sight::summary(Action::Drag{Target::point(1, 2), Target::point(3, 4)}, drag, nullptr)
                    .starts_with("Drag Save button to 3"));
    EXPECT_EQ(Sight::xy(Target::element(3)), "its place");
}

TEST(SightAsks, LayoutHoldsWhileLabelledElementsStayPut) {
    auto with = [](Rect save, Rect open) {
        return look({.elements = {element({.id = 1, .role = "button", .label = "Save", .frame = save}),
                                  element({.id = 2, .role = "button", .label = "Open", .frame = open}),
                                  element({.id = 3, .role = "button", .label = "Open", .frame = open}),
                                  element({.id = 1001, .role = "text", .label = "seen", .seen = true})}});
    };
    const auto before = with({10, 10, 50, 20}, {80, 10, 50, 20});
    const Sight::Layout layout(&before);
    EXPECT_EQ(layout.frames.size(), 1u);  // "Open" is listed twice, the seen one not at all
    EXPECT_TRUE(layout.holds(with({11.4, 10, 50, 20}, {300, 10, 50, 20})));
    EXPECT_FALSE(layout.holds(with({11.6, 10, 50, 20}, {80, 10, 50, 20})));
    EXPECT_FALSE(layout.holds(look({})));
    EXPECT_TRUE(Sight::Layout(nullptr).holds(look({})));
}

TEST(SightAsks, OutsideTheFrontWindow) {
    EXPECT_TRUE(Sight::namesOutside("the Wi-Fi menu extra"));
    EXPECT_TRUE(Sight::namesOutside("Safari in the Dock"));
    EXPECT_FALSE(Sight::namesOutside("the Save button"));
    auto o = look({.map = {.displayFrame = {0, 0, 1280, 800}, .imageWidth = 640, .imageHeight = 400},
                   .windows = {window({.number = 1, .frame = {100, 100, 400, 300}, .front = true}),
                               window({.number = 2, .frame = {600, 0, 200, 100}, .floating = true})}});
    EXPECT_FALSE(Sight::outsideFront({50, 50}, o));  // 100,100 in points: the front window's corner
    EXPECT_TRUE(Sight::outsideFront({49, 50}, o));
    EXPECT_FALSE(Sight::outsideFront({350, 10}, o));  // on the floating window
    EXPECT_TRUE(Sight::outsideMessage("Dock").starts_with("\u201CDock\u201D is not in the front window"));
}
