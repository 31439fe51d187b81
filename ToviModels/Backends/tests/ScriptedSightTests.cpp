// Sight over the scripted back-end: its answers to the questions about
// pictures, on real screenshots of library scenes (the main display painted
// at 2880 × 1800 pixels). Points, grid cells and chess squares land where
// the answers put them in the picture's pixels; bad and out-of-frame answers
// are misses with their sentences; look pictures come back as JPEGs that
// decode to the gridded, enlarged or closer picture of that screenshot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "ToviAgent/Sight/Locating.h"
#include "ToviAgent/Sight/LookPictures.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviModels/Backends/ScriptedBackend.h"
#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviSim/Render/Painter.h"
#include "ToviSim/Render/SceneLooks.h"

namespace {

using namespace ToviAgent;
using ToviCore::Point;
using ToviModels::PictureStep;
using ToviPlatform::Picture;
using Kind = Sight::Miss::Kind;

// A library scene's main display as a look of its front window.
struct Shot {
    ToviSim::Render::DisplayLook display;
    Picture picture;
    ToviCore::Observation look;

    explicit Shot(const std::string& name)
        : display(ToviSim::Render::looksOf(ToviSim::Library::named(name)).at(0)),
          picture(ToviSim::Render::paint(display)) {
        const auto& f = display.frame;
        const auto& front = display.windows.back();  // back to front
        look.id = 1;
        look.app = ToviCore::AppInfo{.name = front.title, .bundleID = std::nullopt, .pid = front.pid};
        look.windowTitle = front.title;
        look.map = {.displayFrame = {f.x, f.y, f.width, f.height},
                    .imageWidth = picture.width(),
                    .imageHeight = picture.height()};
        look.windows = {
            ToviCore::ScreenWindow{.number = 1,
                                   .app = front.title,
                                   .title = front.title,
                                   .pid = front.pid,
                                   .frame = {front.frame.x, front.frame.y, front.frame.width, front.frame.height},
                                   .front = true}};
        look.screenshot =
            ToviCore::Screenshot{*ToviPlatform::Jpeg::encode(picture, 0.85), picture.width(), picture.height()};
    }

    // The frame, in picture pixels, of the front window's element with that title.
    ToviCore::Rect element(const std::string& title) const {
        for (const auto& e : display.windows.back().elements)
            if (e.title == title) {
                const double s = display.scale;
                return {e.frame.x * s, e.frame.y * s, e.frame.width * s, e.frame.height * s};
            }
        ADD_FAILURE() << "no element " << title;
        return {};
    }
    // That element's frame on the 0–1000 frame of the picture, as an answer's box.
    std::string box(const std::string& title) const {
        const auto r = element(title);
        auto at = [](double v, double side) { return std::to_string(std::lround(v / side * 1000)); };
        const double w = double(picture.width()), h = double(picture.height());
        return "\"x1\":" + at(r.x, w) + ",\"y1\":" + at(r.y, h) + ",\"x2\":" + at(r.x + r.w, w) +
               ",\"y2\":" + at(r.y + r.h, h);
    }
};

const Shot& calculator() {
    static const Shot shot("calculator");
    return shot;
}

bool inside(Point p, const ToviCore::Rect& r) {
    return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
}

// A session on the scripted back-end that answers about pictures from `answers`.
struct Model {
    std::shared_ptr<ToviModels::ScriptedBackend> backend =
        std::make_shared<ToviModels::ScriptedBackend>(std::vector<ToviModels::ScriptedBackend::Step>{});
    std::shared_ptr<ToviCore::ModelSession> session;

    explicit Model(std::vector<PictureStep> answers) {
        backend->setForms({.compact = true, .pictures = true, .answers = std::move(answers)});
        session = backend->makeSession(
            ToviCore::SessionConfig("sys", {ToviCore::ToolSpec{"computer", "acts", "{}"}},
                                    ToviCore::ReasoningEffort::low, 1000, 1,
                                    ToviCore::CompactReply{"one object", R"({"type":"object"})", "computer"}, 4000),
            nullptr);
    }
    [[nodiscard]] std::vector<ToviModels::PictureQuestion> asked() const { return backend->client->pictureQuestions(); }
};

struct Expected {
    std::optional<std::string> in;  // the element the point lies in
    std::optional<Point> at;        // or the point itself
    std::optional<Kind> miss;
    std::string message;  // of the miss, from its start
};

struct LocateCase {
    const char* name;
    Sight::Ask ask;
    std::vector<std::string> answers;  // scripted, in order; none left fails like a bad reply
    Expected expected;
    std::size_t questions;
};

std::vector<LocateCase> locateCases() {
    const Shot& s = calculator();
    const std::string keypad = "{\"shown\":true,\"x1\":422,\"y1\":329,\"x2\":581,\"y2\":618,\"columns\":4,\"rows\":5}";
    const auto seven = s.element("7");
    const std::string sevenPoint = "{\"x\":" + std::to_string(std::lround((seven.x + seven.w / 2) / 2880 * 1000)) +
                                   ",\"y\":" + std::to_string(std::lround((seven.y + seven.h / 2) / 1800 * 1000)) + "}";
    const std::string nothing = "nothing in the picture of the screen matches \u201Cthe 7 key\u201D.";
    return {
        {"a point", {"the 7 key"}, {sevenPoint}, {.in = "7"}, 1},
        {"a grid cell", {"the keypad", Sight::Cell{3, 2}}, {keypad}, {.in = "9"}, 1},
        {"the last cell of the grid", {"the keypad", Sight::Cell{3, 5}}, {keypad}, {.in = "="}, 1},
        {"a chess square, white at the bottom",
         {"e4 on the chess board"},
         {R"({"x1":250,"y1":100,"x2":500,"y2":500,"top_row_number":"8"})"},
         {.at = Point{1125, 585}},
         1},
        {"a chess square, black at the bottom",
         {"e4 on the chess board"},
         {R"({"x1":250,"y1":100,"x2":500,"y2":500,"top_row_number":"1"})"},
         {.at = Point{1035, 495}},
         1},
        {"no answer to read",
         {"the 7 key"},
         {"I think it is the seven."},
         {.miss = Kind::notFound, .message = nothing},
         1},
        {"not there", {"the 7 key"}, {R"({"x":-1,"y":-1})"}, {.miss = Kind::notFound, .message = nothing}, 1},
        {"beyond the frame", {"the 7 key"}, {R"({"x":1200,"y":400})"}, {.miss = Kind::notFound, .message = nothing}, 1},
        {"a point in the Dock",
         {"the 7 key"},
         {R"({"x":500,"y":985})"},
         {.miss = Kind::outside, .message = "\u201Cthe 7 key\u201D is not in the front window"},
         1},
        {"a grid beyond the frame",
         {"the keypad", Sight::Cell{1, 1}},
         {R"({"shown":true,"x1":-200,"y1":329,"x2":581,"y2":1400,"columns":4,"rows":5})"},
         {.miss = Kind::notFound, .message = "no grid named \u201Cthe keypad\u201D was found"},
         1},
        {"a cell beyond the grid",
         {"the keypad", Sight::Cell{5, 1}},
         {keypad},
         {.miss = Kind::notFound,
          .message = "\u201Cthe keypad\u201D has 4 columns and 5 rows in the picture: there is no column 5, row 1."},
         1},
        {"a board that is not square",
         {"e4 on the chess board"},
         {R"({"x1":100,"y1":100,"x2":900,"y2":500,"top_row_number":"8"})"},
         {.miss = Kind::notFound, .message = "no grid named \u201Ce4 on the chess board\u201D was found"},
         1},
        {"the model fails",
         {"the 7 key"},
         {},
         {.miss = Kind::failed,
          .message = "Lanternfly could not ask the model server where \u201Cthe 7 key\u201D is (The script has no "
                     "answer left for a picture question.). Nothing was done."},
         1},
    };
}

TEST(ScriptedSight, LocatingOnALibraryScreenshot) {
    const Shot& s = calculator();
    for (const auto& c : locateCases()) {
        SCOPED_TRACE(c.name);
        std::vector<PictureStep> answers;
        for (const auto& a : c.answers) answers.push_back(PictureStep::answer(a));
        Model model(std::move(answers));
        ToviCore::ManualClock clock(100);
        SightMemory memory;
        const Locating::Task task{.cancel = ToviCore::CancelToken::make(),
                                  .waitWhileHeld = [] {},
                                  .isLive = [] { return true; },
                                  .observing = [] {},
                                  .sightLook = [&s] { return std::optional<ToviCore::Observation>(s.look); },
                                  .current = s.look,
                                  .shownMap = s.look.map,
                                  .epoch = 1,
                                  .clock = &clock,
                                  .session = model.session};
        const auto answer = Locating::locate(c.ask, memory, task);
        if (c.expected.miss) {
            ASSERT_TRUE(std::holds_alternative<Sight::Miss>(answer));
            const auto& miss = std::get<Sight::Miss>(answer);
            EXPECT_EQ(miss.kind, *c.expected.miss);
            EXPECT_TRUE(miss.message.starts_with(c.expected.message)) << miss.message;
        } else {
            ASSERT_TRUE(std::holds_alternative<Point>(answer)) << std::get<Sight::Miss>(answer).message;
            const Point p = std::get<Point>(answer);
            if (c.expected.in) {
                EXPECT_TRUE(inside(p, s.element(*c.expected.in))) << p.x << "," << p.y;
            }
            if (c.expected.at) {
                EXPECT_NEAR(p.x, c.expected.at->x, 1e-6);
                EXPECT_NEAR(p.y, c.expected.at->y, 1e-6);
            }
        }
        const auto asked = model.asked();
        ASSERT_EQ(asked.size(), c.questions);
        EXPECT_EQ(asked.front().jpeg, s.look.screenshot->jpeg) << "asked about the screenshot itself";
        EXPECT_EQ(memory.modelCalls, std::int64_t(c.questions));
    }
}

TEST(ScriptedSight, AKeptGridAnswersTheNextCellWithoutAQuestion) {
    const Shot& s = calculator();
    Model model({PictureStep::answer(R"({"shown":true,"x1":422,"y1":329,"x2":581,"y2":618,"columns":4,"rows":5})")});
    ToviCore::ManualClock clock(100);
    SightMemory memory;
    const Locating::Task task{.cancel = ToviCore::CancelToken::make(),
                              .sightLook = [&s] { return std::optional<ToviCore::Observation>(s.look); },
                              .current = s.look,
                              .shownMap = s.look.map,
                              .epoch = 1,
                              .clock = &clock,
                              .session = model.session};
    for (const auto& [cell, key] : std::vector<std::pair<Sight::Cell, std::string>>{
             {{1, 2}, "7"}, {{4, 4}, "+"}, {{2, 5}, "."}, {{1, 1}, "AC"}}) {
        SCOPED_TRACE(key);
        const auto answer = Locating::locate({"the keypad", cell}, memory, task);
        ASSERT_TRUE(std::holds_alternative<Point>(answer));
        EXPECT_TRUE(inside(std::get<Point>(answer), s.element(key)));
    }
    EXPECT_EQ(model.asked().size(), 1u);
}

// The JPEG a look picture came as, decoded.
Picture decoded(const std::optional<std::string>& jpeg) {
    EXPECT_TRUE(jpeg);
    if (!jpeg) return Picture();
    auto result = ToviPlatform::Jpeg::decode(*jpeg);
    EXPECT_TRUE(std::holds_alternative<Picture>(result));
    return std::holds_alternative<Picture>(result) ? std::get<Picture>(result) : Picture();
}

int brightness(const ToviPlatform::Colour& c) { return int(c.red) + c.green + c.blue; }

// The mean brightness of each of 4 × 4 cells over the rectangle (pixels), sampled every other pixel.
std::vector<double> means(const Picture& p, const ToviCore::Rect& r) {
    std::vector<double> out;
    for (int cy = 0; cy < 4; ++cy)
        for (int cx = 0; cx < 4; ++cx) {
            double sum = 0;
            int n = 0;
            for (double y = r.y + r.h * cy / 4; y < r.y + r.h * (cy + 1) / 4; y += 2)
                for (double x = r.x + r.w * cx / 4; x < r.x + r.w * (cx + 1) / 4; x += 2) {
                    sum += brightness(p.pixel(int(x), int(y)));
                    ++n;
                }
            out.push_back(n ? sum / n : 0);
        }
    return out;
}

struct LookCase {
    const char* name;
    Sight::Look look;
    std::vector<std::string> answers;
    bool picture;
    bool whole;
    std::int64_t width;  // of the decoded picture; 0: not checked
    std::int64_t height;
    std::string text;  // the result's sentence, from its start
};

TEST(ScriptedSight, LookPicturesOnALibraryScreenshotDecodeBack) {
    const Shot& s = calculator();
    const std::string acKey = "{" + s.box("AC") + "}";
    const std::vector<LookCase> cases = {
        {"the keypad labelled over the whole screen",
         Sight::Look{Sight::Look::Grid{"the keypad", 4, 5}},
         {R"({"x1":422,"y1":329,"x2":581,"y2":618})"},
         true,
         true,
         2880,
         1800,
         "The picture shows \u201Cthe keypad\u201D with its 4 by 5 cells labelled A1 to D5"},
        {"small cells: an enlarged crop",
         Sight::Look{Sight::Look::Grid{"the keypad", std::nullopt, std::nullopt}},
         {R"({"shown":true,"x1":422,"y1":329,"x2":581,"y2":618,"columns":10,"rows":16})"},
         true,
         false,
         0,
         0,
         "The picture is \u201Cthe keypad\u201D enlarged "},
        {"no grid in the picture",
         Sight::Look{Sight::Look::Grid{"the chess board", std::nullopt, std::nullopt}},
         {R"({"shown":false,"x1":-1,"y1":-1,"x2":-1,"y2":-1,"columns":0,"rows":0})"},
         false,
         true,
         0,
         0,
         "No grid named \u201Cthe chess board\u201D was found in the picture"},
        {"a closer look at one key",
         Sight::Look{Sight::Look::Closer{"the AC key"}},
         {acKey},
         true,
         false,
         0,
         0,
         "The picture is a closer look at the area "},
        {"a closer look at nothing",
         Sight::Look{Sight::Look::Closer{"the AC key"}},
         {R"({"x1":-1,"y1":-1,"x2":-1,"y2":-1})"},
         false,
         true,
         0,
         0,
         "Nothing in the picture matches \u201Cthe AC key\u201D: the picture is the whole screen."},
        {"a closer look the model fails",
         Sight::Look{Sight::Look::Closer{"the AC key"}},
         {},
         false,
         true,
         0,
         0,
         "Lanternfly could not look closer at \u201Cthe AC key\u201D: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PictureStep> answers;
        for (const auto& a : c.answers) answers.push_back(PictureStep::answer(a));
        Model model(std::move(answers));
        ToviCore::ManualClock clock(100);
        SightMemory memory;
        const auto result = LookPictures::showLook(c.look, memory, s.look,
                                                   {.modelTask = true,
                                                    .session = model.session,
                                                    .cancel = ToviCore::CancelToken::make(),
                                                    .clock = &clock,
                                                    .epoch = 1});
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->text.starts_with(c.text)) << result->text;
        EXPECT_EQ(result->whole, c.whole);
        ASSERT_EQ(result->image.has_value(), c.picture);
        EXPECT_EQ(model.asked().size(), 1u);
        if (!c.picture) continue;
        const Picture p = decoded(result->image);
        if (c.width) {
            EXPECT_EQ(p.width(), c.width);
            EXPECT_EQ(p.height(), c.height);
        }
        EXPECT_GT(p.width(), 0);
    }
}

TEST(ScriptedSight, TheGridIsDrawnOverTheScreenshotAndTheCloserLookShowsTheKey) {
    const Shot& s = calculator();
    ToviCore::ManualClock clock(100);
    {
        Model model({PictureStep::answer(R"({"x1":422,"y1":329,"x2":581,"y2":618})")});
        SightMemory memory;
        const auto result = LookPictures::showLook(
            Sight::Look{Sight::Look::Grid{"the keypad", 4, 5}}, memory, s.look,
            {.modelTask = true, .session = model.session, .cancel = ToviCore::CancelToken::make(), .clock = &clock});
        ASSERT_TRUE(result);
        const Picture gridded = decoded(result->image);
        ASSERT_EQ(gridded.width(), s.picture.width());
        // Away from the grid the screenshot is as it was; along the grid's lines it is not.
        auto differs = [&](int x, int y) {
            return std::abs(brightness(gridded.pixel(x, y)) - brightness(s.picture.pixel(x, y))) > 60;
        };
        EXPECT_FALSE(differs(200, 1000)) << "the desktop left of the window";
        int changed = 0;
        const int left = int(std::lround(0.422 * 2880));
        for (int y = int(0.35 * 1800); y < int(0.6 * 1800); y += 10) changed += differs(left, y) ? 1 : 0;
        EXPECT_GT(changed, 10) << "the grid's left edge is drawn";
        ASSERT_TRUE(memory.labelled);
        EXPECT_EQ(memory.labelled->grid.columns, 4);
    }
    {
        Model model({PictureStep::answer("{" + s.box("AC") + "}")});
        SightMemory memory;
        const auto result = LookPictures::showLook(
            Sight::Look{Sight::Look::Closer{"the AC key"}}, memory, s.look,
            {.modelTask = true, .session = model.session, .cancel = ToviCore::CancelToken::make(), .clock = &clock});
        ASSERT_TRUE(result && result->image);
        const Picture closer = decoded(result->image);
        // "… the area X1,Y1–X2,Y2 of the screen, …": the key lies inside it, and the
        // decoded picture is that area of the screenshot.
        const std::string& text = result->text;
        const auto at = text.find("area ");
        const auto dash = text.find("\u2013", at);
        ASSERT_NE(dash, std::string::npos);
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at + 5, "%d,%d", &x1, &y1), 2);
        ASSERT_EQ(std::sscanf(text.c_str() + dash + 3, "%d,%d", &x2, &y2), 2);
        const auto key = s.element("AC");
        EXPECT_TRUE(x1 <= key.x && y1 <= key.y && x2 >= key.x + key.w && y2 >= key.y + key.h) << text;
        EXPECT_NEAR(double(closer.width()) / closer.height(), double(x2 - x1) / (y2 - y1), 0.05);
        const auto shown = means(closer, {0, 0, double(closer.width()), double(closer.height())});
        const auto there = means(s.picture, {double(x1), double(y1), double(x2 - x1), double(y2 - y1)});
        for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], there[i], 20) << "cell " << i;
    }
}

}  // namespace
