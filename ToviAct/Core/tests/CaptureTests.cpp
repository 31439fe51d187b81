// The capture and record verbs: the rectangle each area takes, the
// protected apps kept out, the deadline and the sentences; on the
// simulated desktop through the real clipper, with each file decoded back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <sstream>

#include "ToviAct/Core/ClipArea.h"
#include "ToviAct/Core/tests/ActDesk.h"
#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviSense/Clips/ScreenClipper.h"
#include "ToviSense/Clips/tests/Mp4Frames.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Action;
using ToviCore::CaptureArea;
using ToviCore::Rect;
namespace P = ToviPlatform;
namespace fs = std::filesystem;

// The common end of each success sentence, kept in one place since stills and recordings share it.
const std::string attach = ": to attach it, click where it should go (an email body, a message) and key cmd+v";

// ---- the rectangle of each area

ToviCore::Observation lookAt(Rect display, std::int64_t imageW, std::int64_t imageH) {
    ToviCore::Observation look;
    look.map.displayFrame = display;
    look.map.imageWidth = imageW;
    look.map.imageHeight = imageH;
    return look;
}

TEST(ClipArea, GlobalRectOfEachArea) {
    const std::vector<Rect> displays{{0, 0, 1440, 900}, {1440, 0, 1000, 800}};
    // 720 pixels stand for 1440 points, so one pixel of the screenshot is 2 points. At a scale of
    // 1, mixed-up units would go unnoticed.
    auto look = lookAt({0, 0, 1440, 900}, 720, 450);  // half scale
    ToviCore::UIElementInfo listed;
    listed.id = 7;
    // In screenshot pixels: 10, 20, 30, 40 doubles to 20, 40, 60, 80 in points, the answer of the
    // first case.
    listed.frame = {10, 20, 30, 40};
    look.elements.push_back(listed);
    ToviCore::UIElementInfo flat;
    flat.id = 8;
    // Listed, but without width, so it must be refused with another sentence than an id that is
    // not in the look.
    flat.frame = {10, 20, 0, 40};
    look.elements.push_back(flat);

    // The answer is either a rectangle in global points or the sentence for the model. A live
    // frame is already in points and is used as it is, while the listed frame and the given
    // rectangle are in pixels.
    struct Case {
        const char* name;
        CaptureArea area;
        const ToviCore::Observation* observation;
        std::optional<Rect> front;
        std::vector<Rect> displays;
        std::optional<Rect> live;
        ClipArea::Answer<Rect> want;
    };
    // A rectangle is first cut to the screenshot, then scaled: -10, -10, 110, 60 leaves 100 by 50
    // pixels, so 200 by 100 points. One starting at 719.5 keeps half a pixel and counts as
    // outside. The result is then cut to one display: 1400 to 1500 has 40 points on the first and
    // 60 on the second, so the second wins, and a tie goes to the first. Sentences drop fractions,
    // 5.7 to 5, and hold huge numbers at the 64-bit limit. The whole screen skips the 4-point
    // minimum, as the 2 by 2 display shows.
    const std::vector<Case> cases{
        {"listed element, pixels to points", CaptureArea::Element{7}, &look, {}, displays, {}, Rect{20, 40, 60, 80}},
        {"live element wins",
         CaptureArea::Element{7},
         &look,
         {},
         displays,
         Rect{100, 100, 50, 50},
         Rect{100, 100, 50, 50}},
        {"element without a look",
         CaptureArea::Element{7},
         nullptr,
         {},
         displays,
         {},
         std::string("an element needs the screen it was listed on; look first")},
        {"element not listed",
         CaptureArea::Element{9},
         &look,
         {},
         displays,
         {},
         std::string("element 9 is not in the latest look at the screen; look again and use a current id")},
        {"listed element without size",
         CaptureArea::Element{8},
         &look,
         {},
         displays,
         {},
         std::string("element 8 has no size on screen; look again")},
        {"rectangle cut to the screenshot", Rect{-10, -10, 110, 60}, &look, {}, displays, {}, Rect{0, 0, 200, 100}},
        {"rectangle outside the screenshot",
         Rect{800, 5.7, 20.9, 10},
         &look,
         {},
         displays,
         {},
         std::string("the rectangle 800,5 20×10 is outside the screenshot (720×450); x,y is its top left in "
                     "screenshot pixels")},
        {"rectangle thinner than a pixel after the cut",
         Rect{719.5, 0, 10, 10},
         &look,
         {},
         displays,
         {},
         std::string("the rectangle 719,0 10×10 is outside the screenshot (720×450); x,y is its top left in "
                     "screenshot pixels")},
        {"rectangle of numbers beyond range",
         Rect{std::numeric_limits<double>::infinity(), 0, 1e300, 10},
         &look,
         {},
         displays,
         {},
         std::string("the rectangle inf,0 9223372036854775807×10 is outside the screenshot (720×450); x,y is its "
                     "top left in screenshot pixels")},
        {"rectangle without a look",
         Rect{0, 0, 10, 10},
         nullptr,
         {},
         displays,
         {},
         std::string("a rectangle needs the screenshot it was read from; look first")},
        {"front window",
         CaptureArea::Window{},
         nullptr,
         Rect{100, 100, 300, 200},
         displays,
         {},
         Rect{100, 100, 300, 200}},
        {"no front window",
         CaptureArea::Window{},
         nullptr,
         Rect{100, 100, 0, 200},
         displays,
         {},
         std::string("there is no window in front to capture; give an element id or x,y,w,h")},
        {"across two displays: the larger part",
         CaptureArea::Window{},
         nullptr,
         Rect{1400, 100, 100, 100},
         displays,
         {},
         Rect{1440, 100, 60, 100}},
        {"equal parts: the first display",
         CaptureArea::Window{},
         nullptr,
         Rect{1390, 100, 100, 100},
         displays,
         {},
         Rect{1390, 100, 50, 100}},
        {"3 points wide is too small",
         CaptureArea::Window{},
         nullptr,
         Rect{1437, 100, 3, 100},
         displays,
         {},
         std::string("that area is off the screen or too small to save (3×100 points); scroll it into view or "
                     "pick a larger area")},
        {"4 by 4 passes", CaptureArea::Window{}, nullptr, Rect{10, 10, 4, 4}, displays, {}, Rect{10, 10, 4, 4}},
        {"off every display",
         CaptureArea::Window{},
         nullptr,
         Rect{-500, -500, 100.5, 100},
         displays,
         {},
         std::string("that area is off the screen or too small to save (100×100 points); scroll it into view or "
                     "pick a larger area")},
        {"screen: the look's display", CaptureArea::Screen{}, &look, {}, displays, {}, Rect{0, 0, 1440, 900}},
        {"screen without a look: the first display whole",
         CaptureArea::Screen{},
         nullptr,
         {},
         {{-100, 0, 2, 2}, {0, 0, 10, 10}},
         {},
         Rect{-100, 0, 2, 2}},
        {"screen without displays", CaptureArea::Screen{}, nullptr, {}, {}, {}, std::string("no display is on")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipArea::globalRect(c.area, c.observation, c.front, c.displays, c.live), c.want) << c.name;
}

TEST(ClipArea, VisiblePartOfAnElement) {
    const Rect scroll{0, 0, 100, 100};
    struct Case {
        const char* name;
        Rect live;
        std::optional<Rect> window;
        ClipArea::Answer<ClipArea::Visible> want;
    };
    // The answer holds the visible part and whether to tell that it was cut. From 40 to 140 in a
    // container 100 high, 60 of 100 points remain: taken, and told. With 96 left the loss is too
    // small to mention, though the rectangle is still cut. With 40 left, less than half, it is
    // refused. Without a container nothing is cut.
    const std::vector<Case> cases{
        {"under 4 points", {0, 0, 3.9, 50}, scroll, std::string("element 5 has no size on screen now; look again")},
        {"no container", {0, 0, 50, 300}, {}, ClipArea::Visible{{0, 0, 50, 300}, false}},
        {"60 % inside", {0, 40, 50, 100}, scroll, ClipArea::Visible{{0, 40, 50, 60}, true}},
        {"96 % inside", {0, 4, 50, 100}, scroll, ClipArea::Visible{{0, 4, 50, 96}, false}},
        {"below half of the smaller sizes",
         {0, 60, 50, 100},
         scroll,
         std::string("element 5 is mostly out of view in its window; scroll it into view and look again")},
        {"outside",
         {200, 0, 50, 50},
         scroll,
         std::string("element 5 is mostly out of view in its window; scroll it into view and look again")},
    };
    for (const auto& c : cases) EXPECT_EQ(ClipArea::visibleElement(5, c.live, c.window), c.want) << c.name;
}

TEST(ClipArea, ContainerProtectedAndSeconds) {
    EXPECT_EQ(ClipArea::container({}), std::nullopt);
    // Containers are met one after another: two squares of 100, the second shifted by 50, share
    // the 50 by 50 square at 50, 50. An empty list gives no container, which is different from an
    // empty rectangle.
    EXPECT_EQ(ClipArea::container({{0, 0, 100, 100}, {50, 50, 100, 100}}), (Rect{50, 50, 50, 50}));
    // An empty meet keeps its origin and stays empty.
    EXPECT_EQ(ClipArea::container({{0, 0, 10, 10}, {50, 50, 10, 10}, {0, 0, 100, 100}}), (Rect{0, 0, 0, 0}));

    const Rect area{0, 0, 100, 100};
    // The flag marks a protected app's window. The lists below run from front to back, so the same
    // two windows give opposite answers depending on which comes first.
    const ClipArea::Shown cover{{0, 0, 200, 200}, false}, secret{{10, 10, 50, 50}, true};
    EXPECT_FALSE(ClipArea::showsProtected(area, {cover, secret}));  // wholly behind a window
    EXPECT_TRUE(ClipArea::showsProtected(area, {secret, cover}));   // on top
    // The front window covers only the corner from 10 to 20 of a secret that reaches to 60. Any
    // uncovered rest is enough to refuse the area.
    EXPECT_TRUE(ClipArea::showsProtected(area, {{{0, 0, 20, 20}, false}, secret}));
    // A protected window that does not touch the area is no reason to refuse it.
    EXPECT_FALSE(ClipArea::showsProtected(area, {{{500, 500, 50, 50}, true}}));

    // An unknown, infinite or undefined length falls back to words, so no "nan s" or "inf s"
    // reaches the sentence.
    EXPECT_EQ(ClipArea::seconds(std::nullopt), "a recording");
    EXPECT_EQ(ClipArea::seconds(std::numeric_limits<double>::infinity()), "a recording");
    EXPECT_EQ(ClipArea::seconds(std::numeric_limits<double>::quiet_NaN()), "a recording");
    EXPECT_EQ(ClipArea::seconds(5.0), "5 s");
    // Rounded to one decimal, and a zero decimal is dropped: 4.96 becomes 5.0 and reads "5 s",
    // while 2.44 reads "2.4 s".
    EXPECT_EQ(ClipArea::seconds(4.96), "5 s");
    EXPECT_EQ(ClipArea::seconds(2.44), "2.4 s");
    EXPECT_EQ(ClipArea::seconds(2.46), "2.5 s");
}

// ---- the verbs on the simulated desktop

ToviSim::Scene notesScene() {
    // The frames are chosen for the numbers in the tests. Save lies wholly inside its window. The
    // list ends at y 440 and Tall runs from 260 to 560, so 180 of its 300 points show. Vault
    // starts at x 900, clear of the Notes window that ends at 700.
    auto scene = ToviSim::Scene::standard();
    auto& notes = scene.addApp(ToviSim::AppSpec::make("Notes", "com.apple.Notes", "notes"));
    notes.frontmost = true;
    auto& window = notes.addWindow(ToviSim::WindowSpec::make("Notes", P::makeRect(100, 100, 600, 500), "main"));
    window.add(ToviSim::NodeSpec::button("Save").withFrame(P::makeRect(600, 540, 80, 30)));
    auto& scroll = window.add(ToviSim::NodeSpec::scrollArea("list").withFrame(P::makeRect(110, 140, 400, 300)));
    scroll.add(ToviSim::NodeSpec::button("Tall").withFrame(P::makeRect(120, 260, 200, 300)));
    auto& secret = scene.addApp(ToviSim::AppSpec::make("Vault", "com.example.vault", "vault"));
    secret.addWindow(ToviSim::WindowSpec::make("Vault", P::makeRect(900, 100, 300, 300), "vault"));
    return scene;
}

// Read in binary mode so the bytes match the pasteboard's exactly. A file that cannot be opened
// gives an empty string, which then fails the comparison.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Joins the simulated desktop to the real clipper. The order of the members matters: the clipper
// is built from root and desk, so both must be declared before it, and they outlive the fixture's
// own hold on it.
struct CaptureDesk : ::testing::Test {
    // The process id and the clock reading keep parallel or repeated runs out of each other's
    // folder, which matters because the tests take whatever file they find there.
    fs::path root =
        fs::temp_directory_path() / ("tovi-act-clips-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    ActDesk desk{notesScene()};
    // Files go to the temporary folder and the copy to the simulated pasteboard. All three time
    // sources are the desk's manual clock, so a recording runs only as fast as perform moves it.
    std::shared_ptr<ToviSense::ScreenClipper> clipper = std::make_shared<ToviSense::ScreenClipper>(
        ToviSense::ScreenClipper::Setup{.folders = {.stills = root / "Pictures", .recordings = root / "Movies"},
                                        .pasteboard = desk.sim->desktop()->pasteboards().general(),
                                        .excludedBundleIDs = [] { return std::set<std::string>{}; },
                                        .clock = &desk.clock,
                                        .sleeper = &desk.clock,
                                        .wallClock = &desk.clock});

    void SetUp() override { desk.actuator->setScreenClipping(clipper); }
    void TearDown() override {
        // With an error code the removal does not throw for a failure on the disk, and a root that
        // was never created is no error.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Moves the clock a frame's time whenever the action waits on it together
    // with `asleep` more threads (the service's: the recorder and its stream),
    // so the deadline never overtakes work done in real time; while `alone`
    // holds, one thread's wait is enough. Once the action has returned, the
    // clock stays where it is.
    ToviCore::ActionResult perform(const Action& action, const ToviCore::Observation* look, std::size_t asleep = 1,
                                   const std::function<bool()>& alone = {}) {
        // Counted before the action starts, so threads that were already asleep are not taken for
        // the action or its service.
        const std::size_t before = desk.clock.sleeperCount();
        std::atomic<bool> returned = false;
        auto done = ToviTesting::runAsync([&] {
            auto result = desk.actuator->perform(action, look, ToviCore::CancelToken::make());
            // Set after the result is made but before the future becomes ready. In that gap the
            // loop below must not move the clock any more, since later checks read it.
            returned = true;
            return result;
        });
        EXPECT_TRUE(ToviTesting::eventually(desk.clock, [&] {
            if (done.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return true;
            if (returned) return false;
            const std::size_t sleeping = desk.clock.sleeperCount();
            // With the default of 1 this asks for two new sleepers: the action at its deadline and
            // the service at its work. A single one means the other is still busy in real time,
            // and moving the clock then could bring on the deadline too soon. alone is for phases
            // where just one thread sleeps by design.
            if (sleeping >= before + 1 + asleep || (alone && alone() && sleeping >= before + 1))
                desk.clock.advance(1.0 / 15);
            return false;
        }));
        return done.get();
    }
    // The saved still decoded, checked against the file's record and the pasteboard.
    P::Picture still(const ToviCore::ActionResult& result) {
        // Read from the first item on the simulated pasteboard. The file and the copy must be the
        // same bytes, so checking one decoded picture covers both.
        const auto png = desk.sim->desktop()->pasteboards().general()->data(0, P::PasteboardType::png);
        EXPECT_TRUE(png);
        if (!png) return {};
        // Takes the first entry of the folder, which names the right file only while a test has
        // saved a single still.
        const auto names = fs::directory_iterator(root / "Pictures");
        const fs::path file = names->path();
        EXPECT_EQ(bytesOf(file.string()), *png);
        EXPECT_NE(result.message.find(file.filename().string()), std::string::npos) << result.message;
        auto decoded = P::Png::decode(*png);
        EXPECT_TRUE(std::holds_alternative<P::Picture>(decoded));
        return std::holds_alternative<P::Picture>(decoded) ? std::get<P::Picture>(decoded) : P::Picture{};
    }
};

TEST_F(CaptureDesk, AListedElementIsSavedAtItsLiveFrame) {
    const auto look = desk.look();
    // idOf finds the element by its label; the assertion after it stops the test early if the look
    // did not list it.
    const auto id = ActDesk::idOf(look, "Save");
    ASSERT_GT(id, 0);
    const auto result = perform(Action{Action::Capture{CaptureArea::Element{id}}}, &look);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.via, "capture");
    const auto picture = still(result);
    EXPECT_EQ(picture.width(), 160);  // 80 × 30 points at scale 2
    EXPECT_EQ(picture.height(), 60);
    const std::string name = fs::directory_iterator(root / "Pictures")->path().filename().string();
    // The sentence gives the size in pixels of the file, 160 by 60, not the 80 by 30 points of the
    // button.
    EXPECT_EQ(result.message,
              "saved element " + std::to_string(id) + " as " + name + " (160×60) and copied it" + attach);
}

TEST_F(CaptureDesk, AnElementLargerThanItsScrollAreaIsTakenInItsVisiblePart) {
    const auto look = desk.look();
    const auto id = ActDesk::idOf(look, "Tall");
    ASSERT_GT(id, 0);
    const auto result = perform(Action{Action::Capture{CaptureArea::Element{id}}}, &look);
    ASSERT_TRUE(result.ok) << result.message;
    const auto picture = still(result);
    // Tall shows from y 260 to 440 where its list ends, so 180 points. At scale 2 that is 400 by
    // 360 pixels. Since 180 of 300 is over half it is taken, and since much is cut off the
    // sentence says so.
    EXPECT_EQ(picture.width(), 400);  // 200 × 180 visible of 200 × 300
    EXPECT_EQ(picture.height(), 360);
    EXPECT_TRUE(result.message.ends_with("cmd+v (only its visible part: it is larger than its window)"))
        << result.message;
}

TEST_F(CaptureDesk, APictureReadElementIsTakenAtTheFrameItsLookListed) {
    auto look = desk.look();
    // The look has a snapshot in the registry, but element 1001 is added to the look only
    // afterwards. So the snapshot exists and still knows no live element for that id, which leaves
    // the listed frame as the only source.
    ASSERT_TRUE(ToviAX::AXElementRegistry::shared().snapshot(look.id));
    ToviCore::UIElementInfo seen;
    seen.id = 1001;
    seen.role = "text";
    seen.label = "Groceries";
    seen.seen = true;
    // Converted to screenshot pixels, as frames in a look are. The capture maps it back, and 50 by
    // 20 points come out as 100 by 40 pixels.
    seen.frame = look.map.toImage(Rect{200, 300, 50, 20});
    look.elements.push_back(seen);
    const auto result = perform(Action{Action::Capture{CaptureArea::Element{1001}}}, &look);
    ASSERT_TRUE(result.ok) << result.message;
    const auto picture = still(result);
    EXPECT_EQ(picture.width(), 100);
    EXPECT_EQ(picture.height(), 40);
    EXPECT_TRUE(result.message.starts_with("saved element 1001 as ")) << result.message;
}

TEST_F(CaptureDesk, AnAreaOfTheScreenshotIsMappedToPoints) {
    const auto look = desk.look();
    const Rect points{300, 200, 120, 80};
    // A plain rectangle counts as screenshot pixels, so the points are converted first. The size
    // checked below, 240 by 160, comes out right only if the capture converts them back before it
    // applies the scale of 2.
    const auto result = perform(Action{Action::Capture{look.map.toImage(points)}}, &look);
    ASSERT_TRUE(result.ok) << result.message;
    const auto picture = still(result);
    EXPECT_EQ(picture.width(), 240);
    EXPECT_EQ(picture.height(), 160);
    EXPECT_TRUE(result.message.starts_with("saved that rectangle as ")) << result.message;
}

TEST_F(CaptureDesk, ARecordingOfOneSecondIsDecodedBack) {
    const auto look = desk.look();
    const auto id = ActDesk::idOf(look, "Save");
    // Asks for 0 seconds and gets the minimum of 1. Two service threads sleep during a recording,
    // the recorder and its stream, so perform has to wait for both besides the action before it
    // moves the clock.
    const auto result = perform(Action{Action::Record{.seconds = 0, .area = CaptureArea::Element{id}}}, &look, 2);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.via, "record");
    ASSERT_TRUE(fs::exists(root / "Movies"));
    const fs::path file = fs::directory_iterator(root / "Movies")->path();
    EXPECT_EQ(result.message, "recorded 1 s of element " + std::to_string(id) + " as " + file.filename().string() +
                                  " (160×60) and copied it" + attach);
    const auto decoded = ToviSense::Testing::decodeMp4(file);
    EXPECT_EQ(decoded.codec, "h264");
    // One second in steps of a fifteenth, the step perform uses, gives 15 frames. A clock that ran
    // ahead of the recorder would show up here as a wrong count.
    EXPECT_EQ(decoded.frames, 15);
    EXPECT_EQ(decoded.width, 160);
    EXPECT_EQ(decoded.height, 60);
}

TEST_F(CaptureDesk, AProtectedAppInTheAreaRefusesIt) {
    desk.actuator->updateSettings([](ActuatorSettings& s) { s.protectedBundleIDs = {"com.example.vault"}; });
    const auto look = desk.look();
    // This area runs from x 850 to 1050 and so overlaps Vault, which begins at 900. The later one,
    // from 200 to 400, stays inside Notes and passes, so the mere presence of a protected app does
    // not block captures.
    const auto over = perform(Action{Action::Capture{look.map.toImage(Rect{850, 150, 200, 100})}}, &look);
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.message, "part of that area shows an app Lanternfly does not look at; pick an area without it");
    const auto beside = perform(Action{Action::Capture{look.map.toImage(Rect{200, 150, 200, 100})}}, &look);
    EXPECT_TRUE(beside.ok) << beside.message;
}

// A clipping service that answers what it is told, after the time it is
// told; it runs on the deadline's thread, so what it saw is kept under a lock.
struct FakeClipping : ToviCore::ScreenClipping {
    ToviCore::ManualClock& clock;
    // Read once at the start of each call, so a change made by the test affects the next call and
    // not one already running.
    std::atomic<double> takes = 0;  // seconds on the clock; never ends unless cancelled when negative
    std::atomic<bool> giveUpWithSentence = false;
    std::atomic<double> windDown = 0;  // seconds on the clock it takes to stop once cancelled
    std::atomic<bool> windingDown = false;
    std::atomic<int> inFlight = 0;  // calls that have not returned

    explicit FakeClipping(ToviCore::ManualClock& c) : clock(c) {}
    [[nodiscard]] std::vector<double> asked() const {
        std::lock_guard<std::mutex> guard(lock);
        return asked_;
    }
    [[nodiscard]] std::vector<double> calledAt() const {
        std::lock_guard<std::mutex> guard(lock);
        return calledAt_;
    }
    [[nodiscard]] std::optional<std::string> innerReason() const {
        std::lock_guard<std::mutex> guard(lock);
        return innerReason_;
    }
    ToviCore::ClipFile answer(const std::shared_ptr<ToviCore::CancelToken>& cancel, std::optional<double> seconds) {
        ++inFlight;
        // Lowers the count however the function is left, by return or by either throw. A
        // shared_ptr runs its deleter even for a null pointer; a unique_ptr would not.
        const std::shared_ptr<void> returned(nullptr, [this](void*) { --inFlight; });
        {
            std::lock_guard<std::mutex> guard(lock);
            // Noted before the sleep, so it is the time the service was asked and not when it
            // finished. Stills and recordings both count here, while asked_ gets recordings only.
            calledAt_.push_back(clock.now());
            if (seconds) asked_.push_back(*seconds);
        }
        const double time = takes;
        // A negative time becomes a sleep far longer than any deadline. The sleep returns false
        // when the token ends it, which is the only way into the branch below.
        const bool finished = time < 0 ? clock.sleep(1e9, cancel.get()) : clock.sleep(time, cancel.get());
        if (!finished) {
            {
                std::lock_guard<std::mutex> guard(lock);
                // The reason shows who ended the call: the deadline gives "timed out", a stop of
                // the action gives "stopped".
                innerReason_ = cancel->reason();
            }
            if (windDown > 0) {
                // Raised before the sleep, so the test can see this phase and keep the clock
                // moving. That sleep takes no token, as the call is already cancelled and would
                // not sleep at all with it.
                windingDown = true;
                (void)clock.sleep(windDown);
            }
            // Two ways to end after a cancellation: with a sentence of its own or with a plain
            // cancellation. The step's answer must not depend on which one the service picks.
            if (giveUpWithSentence) throw ToviCore::SenseFailure("the screen went away");
            throw ToviCore::CancellationError();
        }
        return {.path = "/tmp/Shot.png", .width = 10, .height = 20, .seconds = seconds};
    }
    ToviCore::ClipFile still(const Rect&, const std::shared_ptr<ToviCore::CancelToken>& cancel) override {
        return answer(cancel, std::nullopt);
    }
    ToviCore::ClipFile record(const Rect&, double seconds,
                              const std::shared_ptr<ToviCore::CancelToken>& cancel) override {
        return answer(cancel, seconds);
    }

private:
    // Mutable so that the const readers can take the lock as well.
    mutable std::mutex lock;
    std::vector<double> asked_;  // the lengths of the recordings asked for
    std::vector<double> calledAt_;
    std::optional<std::string> innerReason_;
};

// One fake serves the whole test and its lists keep growing, so the later checks on counts and
// last entries depend on all the calls before them.
TEST_F(CaptureDesk, LengthsDeadlinesAndStops) {
    auto fake = std::make_shared<FakeClipping>(desk.clock);
    desk.actuator->setScreenClipping(fake);
    const auto look = desk.look();
    const Action screen{Action::Capture{CaptureArea::Screen{}}};

    auto ok = perform(screen, &look);
    EXPECT_EQ(ok.message, "saved the whole screen as Shot.png (10×20) and copied it" + attach);

    // A paste 100 ms ago holds the capture back until 300 ms after it; one 300 ms ago does not.
    const double pasted = desk.clock.now();
    // The key verb waits on the clock between a key's press and release.
    (void)desk.onVirtualTime(
        [&] { return desk.actuator->perform(Action::Key{.combo = "cmd+v"}, &look, ToviCore::CancelToken::make()); },
        0.001);
    // Leaves the paste well inside the 300 ms during which a capture holds back, so the next
    // capture has to wait for the rest.
    desk.clock.advance(0.1);
    fake->takes = 1.0 / 15;
    // While the action holds back, the service has not been called and only one thread sleeps.
    // Without the last argument perform would wait for a second sleeper and the clock would stand
    // still.
    const auto held = perform(screen, &look, 1, [&] { return desk.clock.now() < pasted + 0.3; });
    ASSERT_TRUE(held.ok) << held.message;
    // The clock moves in steps of a fifteenth of a second, so the call can come up to one step
    // after the 0.3 s mark.
    EXPECT_NEAR(fake->calledAt().back() - pasted, 0.3, 1.0 / 15);
    const double later = desk.clock.now();
    ASSERT_TRUE(perform(screen, &look).ok);
    // Exactly the time before the call: once the 300 ms are over, no delay at all is added.
    EXPECT_EQ(fake->calledAt().back(), later);
    fake->takes = 0;

    // Values on both sides of the limits: -5 and 0 are raised to 1, 1 stays, and 61 is lowered to
    // 60.
    for (const std::int64_t given : {-5, 0, 1, 61}) {
        const auto r = perform(Action{Action::Record{.seconds = given, .area = CaptureArea::Screen{}}}, &look);
        EXPECT_TRUE(r.ok) << r.message;
    }
    EXPECT_EQ(fake->asked(), (std::vector<double>{1, 1, 1, 60}));

    // A service that never finishes: the deadline cancels it and its sentence stands.
    fake->takes = -1;
    // The fake now sleeps until it is cancelled, so only the step's own deadline of 10 seconds can
    // end this.
    auto late = perform(screen, &look);
    EXPECT_EQ(late.message, "the picture was not made within 10 seconds; try again");
    // The late service sees its token cancelled by the deadline.
    EXPECT_TRUE(ToviTesting::eventually([&] { return fake->innerReason() == "timed out"; }));
    // 99 seconds is first lowered to 60 and then given 10 more to finish, hence the 70 in the
    // sentence.
    late = perform(Action{Action::Record{.seconds = 99, .area = CaptureArea::Screen{}}}, &look);
    EXPECT_EQ(late.message, "the recording did not finish within 70 seconds; try again");

    // A stop while the service runs reaches it as "stopped".
    fake->giveUpWithSentence = true;
    auto token = ToviCore::CancelToken::make();
    auto running = ActDesk::start([&] { return desk.actuator->perform(screen, &look, token); });
    // This is the tenth call: the first still, two after the paste, four recordings, two that ran
    // late, and now this one. A capture added above changes the number. The action's thread must
    // be asleep too, so that the stop arrives in the middle of its wait.
    ASSERT_TRUE(ToviTesting::eventually(
        desk.clock, [&] { return fake->calledAt().size() == 10 && desk.clock.isWaiting(running.thread); }));
    token->cancel("person");
    const auto stopped = running.result.get();
    EXPECT_EQ(stopped.message, "stopped");
    // The service sees "stopped" and not the "person" given above, so it holds a token of the
    // action's own and not the caller's.
    EXPECT_EQ(fake->innerReason(), "stopped");

    // Its own sentence when it fails unasked.
    fake->takes = 0;
    // Taking the service away gives the same sentences as an actuator that was never given one.
    desk.actuator->setScreenClipping(nullptr);
    EXPECT_EQ(perform(screen, &look).message,
              "this copy of Lanternfly cannot save pictures of the screen; tell the person");
    EXPECT_EQ(perform(Action{Action::Record{.seconds = 2, .area = CaptureArea::Screen{}}}, &look).message,
              "this copy of Lanternfly cannot record the screen; tell the person");
}

// A service slow to stop once its deadline passed: the step ends only after
// it has, so nothing of the capture runs on after the step.
TEST_F(CaptureDesk, ALateServiceIsCancelledAndEndsBeforeItsStep) {
    auto fake = std::make_shared<FakeClipping>(desk.clock);
    desk.actuator->setScreenClipping(fake);
    const auto look = desk.look();
    fake->takes = -1;
    // After the deadline at 10 seconds the service needs 10 more on the clock to stop.
    fake->windDown = 10;
    // During the winding down one new sleeper is enough to move the clock. Without this the loop
    // could wait for a second one that does not come, and the step would not end.
    const auto late =
        perform(Action{Action::Capture{CaptureArea::Screen{}}}, &look, 1, [&] { return fake->windingDown.load(); });
    // The extra time is not added to the sentence, which still names the deadline that was missed.
    EXPECT_EQ(late.message, "the picture was not made within 10 seconds; try again");
    EXPECT_EQ(fake->innerReason(), "timed out");
    // perform stops moving the clock once the action has returned. A step that ended at the
    // deadline would leave the service asleep in its winding down, and the count would still be 1.
    EXPECT_EQ(fake->inFlight, 0) << "the service ran on after its step";
}

}  // namespace
}  // namespace ToviAct
