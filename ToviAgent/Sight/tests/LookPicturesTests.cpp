// Look pictures answered through a fake model session: labelled grids,
// enlarged or whole, closer looks, kept grids and the failures' sentences.
#include "ToviAgent/Sight/LookPictures.h"

#include <gtest/gtest.h>

#include <deque>

#include "ToviAgent/Sight/tests/SightFakes.h"
#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviTesting/Looks.h"

using namespace ToviAgent;
using ToviAgent::SightFakes::FakeSession;
using ToviCore::Rect;
using ToviPlatform::Colour;
using ToviPlatform::Picture;

namespace {

struct Bench {
    ToviCore::ManualClock clock{1000};
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    SightMemory memory;
    ToviCore::Observation look = [] {
        auto o = ToviTesting::look({.app = ToviCore::AppInfo{"Games", "com.example.games", 42},
                                    .windowTitle = "Board",
                                    .map = ToviCore::ScreenMap::identity(1000, 800)});
        Picture p(1000, 800, Colour::white());
        o.screenshot = ToviCore::Screenshot{*ToviPlatform::Jpeg::encode(p, 0.8), 1000, 800};
        return o;
    }();

    LookPictures::Asking asking(bool model = true) {
        return {.modelTask = model, .session = session, .cancel = nullptr, .clock = &clock, .epoch = 3};
    }
    std::optional<LookResult> show(const Sight::Look& l) { return LookPictures::showLook(l, memory, look, asking()); }
};

Sight::Look grid(std::string words, std::optional<std::int64_t> c = {}, std::optional<std::int64_t> r = {}) {
    return {Sight::Look::Grid{std::move(words), c, r}};
}

Picture decoded(const std::string& jpeg) { return std::get<Picture>(ToviPlatform::Jpeg::decode(jpeg)); }

}  // namespace

TEST(LookPictures, NoLookWithoutAModelTaskOrPictureAnswers) {
    Bench b;
    EXPECT_FALSE(LookPictures::showLook(grid("board"), b.memory, b.look, b.asking(false)));
    b.session->pictures = false;
    EXPECT_FALSE(b.show(grid("board")));
    EXPECT_TRUE(b.session->questions.empty());
    EXPECT_EQ(b.memory.modelCalls, 0);
}

TEST(LookPictures, SmallCellsGiveAnEnlargedLabelledCrop) {
    Bench b;
    // A 3 × 3 grid over 120 × 120 pixels: cells of 40.
    b.session->answers = {R"({"shown":true,"x1":100,"y1":100,"x2":220,"y2":250,"columns":3,"rows":3})"};
    auto r = b.show(grid("the Tic Tac Toe board"));
    ASSERT_TRUE(r && r->image);
    EXPECT_FALSE(r->whole);
    EXPECT_EQ(r->text,
              "The picture is \u201Cthe Tic Tac Toe board\u201D enlarged 4.0x, with its 3 by 3 cells labelled A1 to C3 "
              "(columns are letters from the left, rows are numbers from the top). To act on a cell: "
              "{\"do\":\"click\",\"see\":\"the Tic Tac Toe board\",\"cell\":\"B2\"}.");
    EXPECT_EQ(decoded(*r->image).width(), 4 * 152);  // 120 and a margin of 16 each side
    ASSERT_TRUE(b.memory.labelled);
    EXPECT_EQ(b.memory.labelled->grid.columns, 3);
    ASSERT_TRUE(b.memory.grids.count("the tic tac toe board"));
    EXPECT_TRUE(b.memory.labelSpec);
    EXPECT_TRUE(b.memory.stickyPictures);
    EXPECT_EQ(b.memory.sightUsage.inputTokens, 100);
    EXPECT_EQ(b.memory.modelCalls, 1);
}

TEST(LookPictures, LargeCellsGiveTheWholeLabelledScreen) {
    Bench b;
    b.session->answers = {R"({"shown":true,"x1":100,"y1":100,"x2":244,"y2":280,"columns":3,"rows":3})"};
    auto r = b.show(grid("board"));
    ASSERT_TRUE(r && r->image);
    EXPECT_TRUE(r->whole);
    EXPECT_TRUE(r->text.starts_with("The picture shows \u201Cboard\u201D with its 3 by 3 cells"));
    EXPECT_EQ(decoded(*r->image).width(), 1000);
}

TEST(LookPictures, CountsGivenAskForTheOutlineOnly) {
    Bench b;
    b.session->answers = {R"({"x1":100,"y1":100,"x2":500,"y2":600})"};
    auto r = b.show(grid("Sudoku", 9, 9));
    ASSERT_TRUE(r && r->image);
    EXPECT_TRUE(b.session->questions.at(0).starts_with("Find in the picture: Sudoku\nAnswer with JSON {\"x1\""));
    EXPECT_TRUE(b.memory.grids.empty());  // kept only when the model counts
    ASSERT_TRUE(b.memory.labelled);
    EXPECT_EQ(b.memory.labelled->grid.rows, 9);
}

TEST(LookPictures, AGridNotFoundIsKeptAsNone) {
    Bench b;
    b.session->answers = {R"({"shown":false,"x1":-1,"y1":-1,"x2":-1,"y2":-1,"columns":-1,"rows":-1})"};
    auto r = b.show(grid("The Calendar", 7));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->image);
    EXPECT_EQ(r->text,
              "No grid named \u201CThe Calendar\u201D was found in the picture: it is the whole screen, without "
              "labels. Name the grid as the picture shows it.");
    ASSERT_TRUE(b.memory.grids.count("the calendar"));
    EXPECT_FALSE(b.memory.grids.at("the calendar").grid);
    EXPECT_EQ(b.memory.grids.at("the calendar").epoch, 3);
    EXPECT_TRUE(b.session->questions.at(0).find("It is a grid of cells.") != std::string::npos);
}

TEST(LookPictures, AKeptGridLivesUnder120Seconds) {
    Bench b;
    b.session->answers = {R"({"shown":true,"x1":100,"y1":100,"x2":244,"y2":280,"columns":3,"rows":3})"};
    ASSERT_TRUE(b.show(grid("board")));
    EXPECT_TRUE(LookPictures::liveLabelled(b.memory, b.look, b.clock.now() + 119.9));
    EXPECT_FALSE(LookPictures::liveLabelled(b.memory, b.look, b.clock.now() + 120));
    auto moved = b.look;
    moved.windowTitle = "Another board";
    EXPECT_FALSE(LookPictures::liveLabelled(b.memory, moved, b.clock.now()));
}

TEST(LookPictures, CloserLooks) {
    Bench b;
    // 600 × 300 with margins of 90 and 45 makes 780 × 390: enlarged 1280 / 780.
    b.session->answers = {R"({"x1":200,"y1":250,"x2":800,"y2":625})"};
    auto r = b.show({Sight::Look::Closer{"the chart"}});
    ASSERT_TRUE(r && r->image);
    EXPECT_FALSE(r->whole);
    EXPECT_EQ(r->text,
              "The picture is a closer look at the area 110,155\u2013890,545 of the screen, enlarged 1.6x. "
              "To act on something in it, name it with see.");
    // Nearly the whole of a wide screen: at its own size.
    b.look.map = ToviCore::ScreenMap::identity(2000, 1200);
    b.look.screenshot =
        ToviCore::Screenshot{*ToviPlatform::Jpeg::encode(Picture(2000, 1200, Colour::white()), 0.8), 2000, 1200};
    b.session->answers = {R"({"x1":5,"y1":5,"x2":995,"y2":995})"};
    r = b.show({Sight::Look::Closer{"everything"}});
    ASSERT_TRUE(r);
    EXPECT_NE(r->text.find("of the screen, at its own size."), std::string::npos);
    b.session->answers = {R"({"x1":-1,"y1":-1,"x2":-1,"y2":-1})"};
    r = b.show({Sight::Look::Closer{"the chart"}});
    EXPECT_EQ(r->text, "Nothing in the picture matches \u201Cthe chart\u201D: the picture is the whole screen.");
}

TEST(LookPictures, FailedQuestionsAndLongWords) {
    Bench b;
    const std::string words(80, 'w');
    auto r = b.show(grid(words));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "Lanternfly could not look for \u201C" + std::string(59, 'w') +
                           "\u2026\u201D: The connection was lost. The picture is the whole screen.");
    EXPECT_NE(b.session->questions.at(0).find(words), std::string::npos);  // the question carries them whole
    EXPECT_TRUE(b.memory.grids.empty());
    EXPECT_EQ(b.memory.sightUsage.inputTokens, 0);
    r = b.show({Sight::Look::Closer{"the chart"}});
    EXPECT_EQ(r->text,
              "Lanternfly could not look closer at \u201Cthe chart\u201D: The connection was lost. The picture "
              "is the whole screen.");
}

TEST(LookPictures, NoSuchLabel) {
    const Labelled labelled{"the Sudoku", {{0.1, 0.1, 0.5, 0.5}, 9, 9}, "k", 0, {}};
    EXPECT_EQ(LookPictures::noSuchLabel({"the Sudoku", Sight::Cell{10, 1}, std::nullopt, "J1"}, labelled),
              "\u201Cthe Sudoku\u201D is labelled A1 to I9: there is no cell J1. Name a cell by a label drawn on the "
              "picture.");
}

TEST(LookPictures, BoardKeys) {
    Bench b;
    EXPECT_EQ(LookPictures::boardKey(b.look), "42|Board||-|1000x800");
    b.look.windows = {ToviTesting::window({.number = 1, .frame = {10, 20, 300, 200.5}, .front = true})};
    b.look.url = "https://chess.example/";
    EXPECT_EQ(LookPictures::boardKey(b.look), "42|Board|https://chess.example/|10,20,300,201|1000x800");
}
