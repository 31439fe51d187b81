// Locating by sight through a fake model session: points, grid cells (kept,
// recounted, beyond the grid), chess squares on a kept board, labelled
// cells, the picture caps, a moved screen, bad and out-of-frame answers.
#include "ToviAgent/Sight/Locating.h"

#include <gtest/gtest.h>

#include "ToviAgent/Sight/tests/SightFakes.h"
#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviTesting/Looks.h"

using namespace ToviAgent;
using ToviAgent::SightFakes::FakeSession;
using ToviCore::Point;
using Kind = Sight::Miss::Kind;

namespace {

// One screen, one fake model and one memory, shared by the locate calls of a test. What an earlier
// call kept in the memory shapes the later ones, so the order of calls within a test matters. The
// tasks it hands out point back to it, so it must outlive them.
struct Bench {
    ToviCore::ManualClock clock{500};
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();
    SightMemory memory;
    int looks = 0;
    ToviCore::Observation screen = [] {
        // The front window ends at y 700 in a picture 800 high, which leaves a strip of 100 at the
        // bottom that is on screen but outside the window.
        auto o = ToviTesting::look(
            {.app = ToviCore::AppInfo{"Games", "com.example.games", 42},
             .windowTitle = "Board",
             .map = ToviCore::ScreenMap::identity(1000, 800),
             .windows = {ToviTesting::window({.number = 1, .frame = {0, 0, 1000, 700}, .front = true})}});
        // The picture can stay blank, because the places come from the answers queued in the
        // session and not from its pixels.
        ToviPlatform::Picture p(1000, 800, ToviPlatform::Colour::white());
        o.screenshot = ToviCore::Screenshot{*ToviPlatform::Jpeg::encode(p, 0.8), 1000, 800};
        return o;
    }();
    // Each task carries the same epoch, 7, so calls with an unchanged task count as the same
    // moment of the screen. A test that needs a fresh picture changes the epoch on its own copy.
    Locating::Task task() {
        return {.cancel = token,
                .waitWhileHeld = [] {},
                .isLive = [this] { return !token->isCancelled(); },
                .observing = [] {},
                .sightLook =
                    [this] {
                        // Counted so that a test can tell a reused picture from a new look.
                        ++looks;
                        return std::optional<ToviCore::Observation>(screen);
                    },
                .current = screen,
                .shownMap = screen.map,
                .epoch = 7,
                .clock = &clock,
                .session = session};
    }
    Locating::Answer locate(const Sight::Ask& ask) { return Locating::locate(ask, memory, task()); }
    Locating::Answer locate(const Sight::Ask& ask, const Locating::Task& t) { return Locating::locate(ask, memory, t); }
};

// Column first, then row, both counted from 1.
Sight::Ask cell(std::string words, std::int64_t c, std::int64_t r, std::optional<std::string> label = {}) {
    return {std::move(words), Sight::Cell{c, r}, std::nullopt, std::move(label)};
}

// ASSERT macros need a function returning void, so this one records the failure and returns a
// point off the screen, which the caller's comparison then fails on too, instead of std::get
// throwing.
Point pointOf(const Locating::Answer& a) {
    EXPECT_TRUE(std::holds_alternative<Point>(a))
        << (std::holds_alternative<Sight::Miss>(a) ? std::get<Sight::Miss>(a).message : "");
    return std::holds_alternative<Point>(a) ? std::get<Point>(a) : Point{-1, -1};
}

Sight::Miss missOf(const Locating::Answer& a) {
    EXPECT_TRUE(std::holds_alternative<Sight::Miss>(a));
    return std::holds_alternative<Sight::Miss>(a) ? std::get<Sight::Miss>(a) : Sight::Miss{};
}

}  // namespace

TEST(Locating, APointFromThePicture) {
    Bench b;
    b.session->answers = {R"({"x":250,"y":500})"};
    // Answers are in thousandths of the picture: 250 of 1000 wide is 250, and 500 of 800 high is
    // 400.
    EXPECT_EQ(pointOf(b.locate({"the Save button"})), (Point{250, 400}));
    EXPECT_TRUE(b.memory.stickyPictures);
    EXPECT_EQ(b.memory.modelCalls, 1);
    EXPECT_EQ(b.memory.sightLooks, 1);
    EXPECT_TRUE(b.memory.thumb);
    // The picture of this epoch is reused: no second look.
    b.session->answers = {R"({"x":10,"y":10})"};
    EXPECT_EQ(pointOf(b.locate({"the logo"})), (Point{10, 8}));
    EXPECT_EQ(b.looks, 1);
}

TEST(Locating, BadAndOutOfFrameAnswers) {
    // In turn: the model's way of saying absent, an x beyond 1000, the exact corner, which is not
    // taken as a place, text without JSON and an empty answer. A new Bench for each keeps the
    // memory of one from helping the next.
    for (const char* answer : {R"({"x":-1,"y":-1})", R"({"x":1200,"y":10})", R"({"x":0,"y":0})", "no idea", ""}) {
        Bench b;
        b.session->answers = {answer};
        const auto m = missOf(b.locate({"the Save button"}));
        EXPECT_EQ(m.kind, Kind::notFound) << answer;
        EXPECT_EQ(m.message, "nothing in the picture of the screen matches \u201Cthe Save button\u201D.");
    }
    Bench b;
    // 950 thousandths of 800 is y 760, inside the picture but past the window's lower edge at 700,
    // hence a different kind of miss from not found.
    b.session->answers = {R"({"x":500,"y":950})"};  // below the front window
    EXPECT_EQ(missOf(b.locate({"the clock"})).kind, Kind::outside);
    EXPECT_EQ(missOf(b.locate({"the Wi-Fi menu extra"})).kind, Kind::outside);
}

TEST(Locating, GridCellsAreKeptAndRecounted) {
    Bench b;
    // 8 columns of cells 1.25 times as wide as high, where 10 would make them square: asked again.
    // The box is 400 × 400 pixels of the 1000 × 800 picture.
    b.session->answers = {R"({"shown":true,"x1":100,"y1":100,"x2":500,"y2":600,"columns":8,"rows":10})",
                          R"({"shown":true,"x1":100,"y1":100,"x2":500,"y2":600,"columns":10,"rows":10})"};
    const auto p = pointOf(b.locate(cell("the minefield", 3, 2)));
    // The centre of column 3 lies 2.5 tenths into a box 0.4 wide, so x is 200; the centre of row 2
    // lies 1.5 tenths into a box 0.5 high, so y is 140.
    EXPECT_NEAR(p.x, (0.1 + 2.5 / 10 * 0.4) * 1000, 1e-6);
    EXPECT_NEAR(p.y, (0.1 + 1.5 / 10 * 0.5) * 800, 1e-6);
    // One call used both answers: the count that made oblong cells was put to the model again
    // before a point was given.
    ASSERT_EQ(b.session->questions.size(), 2u);
    EXPECT_NE(b.session->questions[1].find("Count its columns and its rows again"), std::string::npos);
    // Kept: the next cell needs no question.
    EXPECT_TRUE(std::holds_alternative<Point>(b.locate(cell("The Minefield", 10, 10))));
    // The name was written with other capitals and still found the kept grid, and cell 10, 10 is
    // the last one inside it.
    EXPECT_EQ(b.session->questions.size(), 2u);
    EXPECT_EQ(missOf(b.locate(cell("the minefield", 11, 1))).message,
              "\u201Cthe minefield\u201D has 10 columns and 10 rows in the picture: there is no column 11, row 1. "
              "Columns count from the left and rows from the top, starting at 1.");
    // Asking for a cell beyond the grid also drops the kept grid, since its count may be what is
    // wrong; the next cell named on it has to be asked for afresh.
    EXPECT_FALSE(b.memory.grids.count("the minefield"));
}

TEST(Locating, AGridCountedWrongTwiceIsUncounted) {
    Bench b;
    // The same 8 columns come back from the recount, so the cells are still not square and no
    // point may be guessed from them.
    b.session->answers = {R"({"shown":true,"x1":100,"y1":100,"x2":500,"y2":600,"columns":8,"rows":10})",
                          R"({"shown":true,"x1":100,"y1":100,"x2":500,"y2":600,"columns":8,"rows":10})"};
    const auto m = missOf(b.locate(cell("the minefield", 1, 1)));
    EXPECT_EQ(m.message, GridSight::uncounted("the minefield"));
    // A grid that is not shown takes one answer and no recount, and gets a message of its own.
    b.session->answers = {R"({"shown":false,"x1":-1,"y1":-1,"x2":-1,"y2":-1,"columns":-1,"rows":-1})"};
    EXPECT_EQ(missOf(b.locate(cell("the bingo card", 1, 1))).message,
              "no grid named \u201Cthe bingo card\u201D was found in the picture of the screen.");
}

TEST(Locating, ChessSquaresOnAKeptBoard) {
    Bench b;
    // A square board of 0.4 × 0.5 of a 1000 × 800 picture, white at the bottom.
    b.session->answers = {R"({"x1":100,"y1":100,"x2":500,"y2":600,"top_row_number":"8"})"};
    // With row 8 at the top, e is the fifth column from the left and 4 the fifth row from the top,
    // so both centres lie 4.5 eighths in: x 325 and y 305.
    const auto e4 = pointOf(b.locate({"the pawn on e4"}));
    EXPECT_NEAR(e4.x, (0.1 + 0.4 * 4.5 / 8) * 1000, 1e-6);
    EXPECT_NEAR(e4.y, (0.1 + 0.5 * 4.5 / 8) * 800, 1e-6);
    // One second short of the limit, so the kept board still answers and no answer needs to be
    // queued.
    b.clock.advance(119);
    EXPECT_TRUE(std::holds_alternative<Point>(b.locate({"knight to f3"})));
    EXPECT_EQ(b.session->questions.size(), 1u);
    // The age runs from when the board was found, not from its last use: f3 was located a second
    // ago, yet the board is asked for again.
    b.clock.advance(1);  // 120 seconds: asked again
    // Row 1 at the top is the board seen from the other side; the fresh answer replaces the kept
    // orientation as well as the box.
    b.session->answers = {R"({"x1":100,"y1":100,"x2":500,"y2":600,"top_row_number":"1"})"};
    EXPECT_TRUE(std::holds_alternative<Point>(b.locate({"rook on a1"})));
    EXPECT_EQ(b.session->questions.size(), 2u);
}

TEST(Locating, LabelledCells) {
    Bench b;
    // A labelled grid is wanted, but no picture with its labels exists yet, so a label given now
    // cannot have been read from one.
    b.memory.labelSpec = LabelSpec{"the sudoku", 9, 9};
    // Never shown: found again, labelled, and the model is told to use the labels.
    b.session->answers = {R"({"x1":100,"y1":100,"x2":550,"y2":662})"};
    // The grid is found, yet the call misses on purpose: the useful result is the labelled grid
    // left in the memory, which the next call relies on.
    auto m = missOf(b.locate(cell("the sudoku", 3, 2, "C2")));
    EXPECT_EQ(m.kind, Kind::notFound);
    EXPECT_TRUE(
        m.message.starts_with("no picture with \u201Cthe sudoku\u201D labelled had been shown yet, so cell C2"));
    ASSERT_TRUE(b.memory.labelled);
    // Now live: the label answers without a question; one beyond the grid is no such label.
    const auto c2 = pointOf(b.locate(cell("the sudoku", 3, 2, "C2")));
    // C is the third column of nine: 2.5 ninths of a width of 0.45, plus 0.1, puts x at 225.
    EXPECT_NEAR(c2.x, (0.1 + 2.5 / 9 * 0.45) * 1000, 1e-6);
    EXPECT_EQ(b.session->questions.size(), 1u);
    // J would be the tenth column and the grid ends at the ninth. The expected text is built by
    // the same function the code uses, so a change of wording does not break this check.
    EXPECT_EQ(missOf(b.locate(cell("the sudoku", 10, 1, "J1"))).message,
              LookPictures::noSuchLabel(cell("the sudoku", 10, 1, "J1"), *b.memory.labelled));
    // Gone stale: labelled afresh.
    b.clock.advance(121);
    b.session->answers = {R"({"x1":100,"y1":100,"x2":550,"y2":662})"};
    m = missOf(b.locate(cell("the sudoku", 3, 2, "C2")));
    EXPECT_TRUE(
        m.message.starts_with("the grid labelled before had changed or gone, so cell C2 may name another cell"));
}

TEST(Locating, PictureCapsAndAMovedScreen) {
    Bench b;
    for (int epoch = 0; epoch < 4; ++epoch) {
        auto t = b.task();
        // A new epoch each time rules out reusing the last picture, so the four calls take four
        // pictures and use up the cap, which is counted in the memory and not in the task.
        t.epoch = epoch;
        b.session->answers = {R"({"x":250,"y":500})"};
        EXPECT_TRUE(std::holds_alternative<Point>(b.locate({"it"}, t)));
    }
    auto t = b.task();
    t.epoch = 9;
    // The fifth picture is refused. No answer is queued, so reaching the model would have given a
    // failed miss instead.
    const auto m = missOf(b.locate({"it"}, t));
    EXPECT_EQ(m.kind, Kind::tooMany);
    EXPECT_EQ(m.message, "too many things named by sight in one reply. Send fewer actions, then look.");

    Bench gate;
    auto unseen = gate.task();
    // With this set, twelve calls within one epoch go through and the thirteenth is refused.
    unseen.unseenAction = true;
    for (int i = 0; i < 12; ++i) {
        gate.session->answers = {R"({"x":250,"y":500})"};
        EXPECT_TRUE(std::holds_alternative<Point>(gate.locate({"it"}, unseen)));
    }
    EXPECT_EQ(missOf(gate.locate({"it"}, unseen)).kind, Kind::tooMany);

    Bench moved;
    auto other = moved.task();
    // The map shown to the model is 1280 wide and the screen now 1000, so a place named from the
    // old picture could land elsewhere.
    other.shownMap = ToviCore::ScreenMap::identity(1280, 800);
    EXPECT_EQ(missOf(moved.locate({"it"}, other)),
              (Sight::Miss{"the screen is not the one you were shown any more.", Kind::moved}));
}

TEST(Locating, StoppedFailedAndLongWords) {
    Bench b;
    const std::string words(80, 'w');
    auto m = missOf(b.locate({words}));  // the empty queue fails the question
    EXPECT_EQ(m.kind, Kind::failed);
    // Long words are cut to 60 characters in the message: 59 of the 80 and the ellipsis.
    EXPECT_EQ(m.message, "Lanternfly could not ask the model server where \u201C" + std::string(59, 'w') +
                             "\u2026\u201D is (The connection was lost.). Nothing was done.");
    auto blind = b.task();
    blind.sightLook = [] { return std::optional<ToviCore::Observation>(ToviCore::Observation{}); };
    // The first call already took a picture in epoch 7; another epoch forces a look, which here
    // brings no screenshot.
    blind.epoch = 8;
    EXPECT_EQ(missOf(b.locate({"it"}, blind)).kind, Kind::failed);
    // Comes last because the token is shared by the Bench's tasks and stays cancelled. A stop is
    // told as its own kind, not as a failure.
    b.token->cancel("stop");
    EXPECT_EQ(missOf(b.locate({"it"})), (Sight::Miss{"stopped", Kind::stopped}));
}
