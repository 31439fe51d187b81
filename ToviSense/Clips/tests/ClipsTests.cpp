// The screen stream's change log and crops, stills and recordings saved and
// put on the pasteboard, and the camera, on the simulated desktop and the
// manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Desktop/Camera.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviPlatform/System/Files.h"
#include "ToviSense/Clips/MacCamera.h"
#include "ToviSense/Clips/ScreenClipper.h"
#include "ToviSense/Clips/ScreenStream.h"
#include "ToviSense/Clips/tests/Mp4Frames.h"
#include "ToviSense/Perception/ScreenPerceiver.h"
#include "ToviSense/Tree/DesktopAX.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviSense {
namespace {

using namespace ToviPlatform;
using namespace ToviSim;
namespace fs = std::filesystem;

using Testing::decodeMp4;
using ToviTesting::eventually;

// Moves the clock by `step` each time `sleepers` threads are asleep on it,
// until the future is ready; false after the real-time guard.
template <class T>
bool drive(ToviCore::ManualClock& clock, std::future<T>& future, std::size_t sleepers, double step,
           const std::function<bool()>& before = {}) {
    // `eventually` asks again until the lambda returns true. Readiness comes first in each round,
    // so the clock stands still once the work is done; `before` runs next, and a true from it
    // leaves the clock alone for that round.
    return eventually(clock, [&] {
        if (future.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return true;
        if (before && before()) return false;
        // Moving the clock while a worker is still busy would carry time past moments that worker
        // had yet to sleep towards, so a recording could miss frames.
        if (clock.sleeperCount() >= sleepers) clock.advance(step);
        return false;
    });
}

// Decodes or records a failure and hands back an empty picture. A fatal assertion cannot stand
// here, since it returns without a value; the test therefore runs on, and later size checks fail
// as well.
Picture decodedJpeg(const std::string& bytes) {
    auto decoded = Jpeg::decode(bytes);
    if (auto* p = std::get_if<Picture>(&decoded)) return *p;
    ADD_FAILURE() << "not a JPEG";
    return {};
}

// Mean of |a − b| over the three colour channels.
double meanDifference(const Picture& a, const Picture& b) {
    // Pictures of unequal size cannot be compared pixel by pixel; 255 lies far above the limit of
    // 6 the tests allow, so they count as different.
    if (a.width() != b.width() || a.height() != b.height()) return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const Colour p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(p.red - q.red) + std::abs(p.green - q.green) + std::abs(p.blue - q.blue);
        }
    // Three channels a pixel; starting from 3.0 keeps the product in floating point.
    return sum / (3.0 * a.width() * a.height());
}

// The person's folders in a temporary home, Pictures renamed through user-dirs.dirs.
struct TemporaryHome {
    fs::path root;
    // What the variables held before; an empty optional means the variable was not set, which the
    // destructor must tell apart from an empty value.
    std::optional<std::string> home, config;

    TemporaryHome() {
        // The process number and the steady clock's count keep the folders of parallel runs and of
        // successive tests apart.
        root =
            fs::temp_directory_path() / ("tovi-clips-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(root / ".config");
        // `$HOME` is written literally, for the reader of the file to resolve. The temporary
        // stream closes at the end of the statement, so the line is on disk before anything looks
        // for it. The videos folder has no entry, which is why the recordings below are expected
        // under `Videos`.
        std::ofstream(root / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
        // Copied into strings before the `setenv` calls, which may invalidate the pointer `getenv`
        // returned.
        if (const char* v = std::getenv("HOME")) home = v;
        if (const char* v = std::getenv("XDG_CONFIG_HOME")) config = v;
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
    }
    ~TemporaryHome() {
        // Puts the environment back for the tests that follow in this process: the old value where
        // there was one, otherwise no variable at all.
        home ? ::setenv("HOME", home->c_str(), 1) : ::unsetenv("HOME");
        config ? ::setenv("XDG_CONFIG_HOME", config->c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
        // With an error code `remove_all` reports a file system error instead of throwing it, and
        // an exception leaving a destructor would end the process.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// The sorted file names in a folder, none when it does not exist. Names that begin with a dot are
// included, so the counts below also notice partial files left behind.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting makes lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// The order of the members matters: they are destroyed from the last to the first, so `scoped`
// goes before the `sim` whose desktop it holds, and `sim` before the clock it was built with.
struct ClipsFixture : ::testing::Test {
    // 2026-05-04 09:08:07 UTC
    ToviCore::ManualClock clock{0, ToviPlatform::Date{1777885687}};
    std::unique_ptr<SimDesktop> sim;
    std::unique_ptr<ScopedDesktop> scoped;
    TemporaryHome home;

    void SetUp() override {
        Scene scene = Scene::standard();
        auto& app = scene.addApp(AppSpec::make("Notes", "com.apple.Notes", "notes"));
        app.frontmost = true;
        auto& main = app.addWindow(WindowSpec::make("Notes", makeRect(100, 100, 500, 400), "main"));
        main.add(NodeSpec::textArea("body", "Groceries: apples, pears").withFrame(makeRect(110, 140, 480, 340)));
        auto popup = WindowSpec::make("Reminder", makeRect(700, 200, 400, 300), "popup");
        // Hidden at first, so that a test can open it later as a change with a known place and
        // size.
        popup.shown = false;
        app.addWindow(popup);
        sim = std::make_unique<SimDesktop>(clock, scene);
        scoped = std::make_unique<ScopedDesktop>(sim->desktop());
    }

    // Builds a clipper on the manual clock for time, sleep and file names alike. Without a board
    // its clips land on the desktop's general pasteboard, as the still test checks. The excluded
    // set is captured by value, because the function outlives this call.
    ScreenClipper clipper(std::shared_ptr<Pasteboard> board = nullptr, std::set<std::string> excluded = {}) {
        return ScreenClipper({.folders = ClipFolders::standard(),
                              .pasteboard = std::move(board),
                              .excludedBundleIDs = [excluded] { return excluded; },
                              .clock = &clock,
                              .sleeper = &clock,
                              .wallClock = &clock});
    }
    std::shared_ptr<Pasteboard> general() { return sim->desktop()->pasteboards().general(); }
};

// ---- the stream

TEST_F(ClipsFixture, StreamLogsChangedCellsAndTheAppsNotifications) {
    // Drained before the stream starts, so that notifications from the beginning of the watch do
    // not mix with those the test causes.
    auto watcher = makeDesktopTreeWatcher(clock);
    watcher->watch(*sim->pidOf("notes"));
    ASSERT_TRUE(watcher->drain());
    ScreenStream stream({.clock = &clock, .watcher = watcher});
    stream.start();
    stream.start();  // harmless
    // Frames arrive from another thread, hence a wait instead of a plain check.
    ASSERT_TRUE(eventually([&] { return stream.newestFrame() != nullptr; }));
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(1);
    ASSERT_TRUE(clock.waitForSleepers(1));  // the stream has looked at this moment
    const auto mark = stream.mark();
    const auto before = stream.newestFrame()->sequence;
    EXPECT_TRUE(stream.changes(mark).reliable);
    EXPECT_TRUE(stream.changes(mark).isEmpty());

    clock.advance(0.05);  // the change comes after the mark
    sim->apply(Effect::openWindow("popup"), "notes");
    ASSERT_TRUE(clock.waitForSleepers(1));
    // Longer than the default interval of 0.1 seconds, so another frame falls due.
    clock.advance(0.2);
    ASSERT_TRUE(eventually([&] { return stream.newestFrame()->sequence > before; }));
    // Notes come by way of the watcher, not with the frame, so both must have arrived before the
    // log is read.
    ASSERT_TRUE(watcher->drain());
    const auto changes = stream.changes(mark);

    EXPECT_TRUE(changes.reliable);
    ASSERT_FALSE(changes.regions.empty());
    // The new window, to the cell: 700…1100 × 200…500 points of 1440 × 900 in cells of 45 points;
    // anything else lies in the main window, whose title went inactive.
    const ToviCore::Rect popup{675.0 / 1440, 180.0 / 900, 450.0 / 1440, 360.0 / 900};
    // Columns 15 to 24 and rows 4 to 11 are touched by the popup: 15 × 45 = 675 and 25 × 45 = 1125
    // give the width of 450, 4 × 45 = 180 and 12 × 45 = 540 the height of 360.
    int popups = 0;
    for (const auto& r : changes.regions) {
        if (std::abs(r.x - popup.x) < 1e-9 && std::abs(r.y - popup.y) < 1e-9 && std::abs(r.w - popup.w) < 1e-9 &&
            std::abs(r.h - popup.h) < 1e-9) {
            ++popups;
            continue;
        }
        // The main window, 100…600 × 100…500 points, widened to whole cells is 90…630 × 90…540.
        EXPECT_GE(r.x * 1440, 90 - 1e-6);
        EXPECT_LE((r.x + r.w) * 1440, 630 + 1e-6);
        EXPECT_GE(r.y * 900, 90 - 1e-6);
        EXPECT_LE((r.y + r.h) * 900, 540 + 1e-6);
    }
    EXPECT_EQ(popups, 1);
    // The popup covers 10 × 8 = 80 of the 640 cells, 0.125. Were the whole main window logged too,
    // 12 × 10 cells more would make 0.3125, above the upper limit.
    EXPECT_GT(changes.fraction, 0.05);
    EXPECT_LT(changes.fraction, 0.25);
    ASSERT_TRUE(changes.firstChange && changes.lastChange);
    // Counted in seconds from the mark: 0.05 + 0.2 = 0.25, with about one frame interval of room
    // on either side.
    EXPECT_NEAR(*changes.lastChange, 0.25, 0.11);
    EXPECT_NE(std::find(changes.notes.begin(), changes.notes.end(), "AXWindowCreated"), changes.notes.end());

    // A later mark sees nothing of it; a stopped stream knows nothing.
    const auto later = stream.mark();
    // The clock has not moved since the last frame, so what was logged up to the mark's own moment
    // must not count as after it.
    EXPECT_TRUE(stream.changes(later).isEmpty());
    stream.stop();
    stream.stop();
    EXPECT_FALSE(stream.changes(later).reliable);
    EXPECT_EQ(stream.newestFrame(), nullptr);
    watcher->shutdown();
}

TEST_F(ClipsFixture, AStreamOverThePerceiverUsesItsWatcherAndExclusions) {
    ScreenPerceiver perceiver(
        {.clock = &clock, .sleeper = &clock, .ownPID = 400, .excludedBundleIDs = {"com.apple.Notes"}});
    // The stream borrows the perceiver's frames and does not start them itself, so the perceiver
    // has to run first.
    perceiver.start();
    ASSERT_TRUE(perceiver.treeWatcher().drain());
    ScreenStream stream(ScreenStream::over(perceiver, &clock));
    stream.start();
    ASSERT_TRUE(eventually([&] { return stream.newestFrame() != nullptr; }));
    CaptureOptions without;
    // The reference is a direct capture without the windows of Notes.
    without.excludedPIDs = {*sim->pidOf("notes")};
    const auto main = desktop().windows().mainDisplayID();
    EXPECT_EQ(stream.newestFrame()->picture, desktop().screenCapture().captureDisplay(main, without).picture);
    // Guards the comparison above, which would prove nothing if Notes were not visible in the
    // first place.
    EXPECT_NE(stream.newestFrame()->picture, desktop().screenCapture().captureDisplay(main).picture);

    ASSERT_TRUE(clock.waitForSleepers(1));
    const auto mark = stream.mark();
    clock.advance(0.05);
    sim->apply(Effect::openWindow("popup"), "notes");
    // No new frame is needed here, as the note travels through the tree watcher alone.
    ASSERT_TRUE(perceiver.treeWatcher().drain());
    const auto notes = stream.changes(mark).notes;
    // Exclusion keeps the application's windows out of the picture but not its notifications out
    // of the notes.
    EXPECT_NE(std::find(notes.begin(), notes.end(), "AXWindowCreated"), notes.end());
    stream.stop();
    perceiver.release();
}

TEST_F(ClipsFixture, AStreamWithoutPermissionIsUnreliable) {
    PermissionsSpec denied;
    denied.screenCapture = false;
    // Set before the stream starts, so it never receives a frame.
    sim->setPermissions(denied);
    ScreenStream stream({.clock = &clock});
    stream.start();
    // A mark can still be taken; it is the answer about changes that says it cannot be relied on.
    EXPECT_FALSE(stream.changes(stream.mark()).reliable);
    EXPECT_EQ(stream.newestFrame(), nullptr);
    EXPECT_FALSE(stream.crop({0, 0, 10, 10}, ToviCore::Observation{}, 0.8, {}));
}

TEST(ScreenStreamRegions, TouchingCellsMakeOneRegion) {
    ChangeGrid::CellMask cells;
    // A cell's index is row × 32 + column, so 33 is row 1, column 1.
    cells.set(0);             // (0, 0)
    cells.set(33);            // (1, 1): touches (0, 0) at a corner
    cells.set(5 * 32 + 10);   // (10, 5) alone
    // Index 639, the last of 640: its neighbours to the right and below would lie outside the
    // grid.
    cells.set(19 * 32 + 31);  // the last cell
    const auto regions = ScreenStream::regionsOf(cells);
    ASSERT_EQ(regions.size(), 3u);
    // The box spans 2 × 2 cells although two of them did not change.
    EXPECT_EQ(regions[0], (ToviCore::Rect{0, 0, 2.0 / 32, 2.0 / 20}));
    EXPECT_EQ(regions[1], (ToviCore::Rect{10.0 / 32, 5.0 / 20, 1.0 / 32, 1.0 / 20}));
    EXPECT_EQ(regions[2], (ToviCore::Rect{31.0 / 32, 19.0 / 20, 1.0 / 32, 1.0 / 20}));
    EXPECT_TRUE(ScreenStream::regionsOf({}).empty());
}

TEST_F(ClipsFixture, CropIsTheRegionOfTheNewestFrameWithMasksBlack) {
    ScreenStream stream({.clock = &clock});
    stream.start();
    ASSERT_TRUE(eventually([&] { return stream.newestFrame() != nullptr; }));
    // A look of the main display at 1280 × 800: 0.888… screenshot pixels a point.
    ToviCore::Observation look;
    look.map = {.displayFrame = {0, 0, 1440, 900}, .imageWidth = 1280, .imageHeight = 800};
    const ToviCore::Rect region{80, 80, 480, 400};  // screenshot pixels: points 90…630 × 90…540
    // In screenshot pixels like the region, not relative to it: less the region's origin of 80,
    // the mask begins at 120 in the crop.
    const ToviCore::Rect secure{200, 200, 100, 40};
    const auto shot = stream.crop(region, look, 0.9, {secure});
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 480);
    EXPECT_EQ(shot->height, 400);
    const Picture got = decodedJpeg(shot->jpeg);

    // The same place taken straight from the capture facility, at the look's size.
    const auto direct = desktop().screenCapture().captureRect(makeRect(90, 90, 540, 450));
    const auto want = direct.picture.scaled(480, 400);
    ASSERT_TRUE(want);
    Picture unmasked = *want;
    // The mask starts at row 120, so the top 100 rows compare without it. The limit of 6 leaves
    // room for JPEG loss.
    EXPECT_LT(meanDifference(got.cropped({0, 0, 480, 100}).value(), unmasked.cropped({0, 0, 480, 100}).value()), 6);
    // The mask, 120…220 × 120…160 of the crop, is black; its surroundings are not.
    const auto masked = got.cropped({123, 123, 94, 34}).value();
    // Checked 3 pixels inside the mask's edges, where compression blends black with the
    // surroundings.
    for (std::uint8_t v : masked.grey()) ASSERT_LT(v, 24);
    // With the same rectangle blackened in the reference, the whole crop must match, which shows
    // that nothing outside the mask was painted.
    unmasked.fill({120, 120, 100, 40}, Colour::black());
    EXPECT_LT(meanDifference(got, unmasked), 6);

    // Nothing for an empty region, one off the picture, or another display's look.
    EXPECT_FALSE(stream.crop({0, 0, 0, 10}, look, 0.9, {}));
    // The look is 1280 pixels wide, so x = 2000 is beyond it.
    EXPECT_FALSE(stream.crop({2000, 10, 50, 50}, look, 0.9, {}));
    ToviCore::Observation elsewhere = look;
    elsewhere.map.displayFrame = {-1920, 0, 1920, 1080};
    EXPECT_FALSE(stream.crop(region, elsewhere, 0.9, {}));

    // The newest frame as JPEG within an edge.
    const auto jpeg = stream.newestFrameJPEG(0.7, 720);
    ASSERT_TRUE(jpeg);
    const Picture small = decodedJpeg(*jpeg);
    // 1440 × 900 points keep their proportions: 720 / 1440 = 0.5, and 900 × 0.5 = 450.
    EXPECT_EQ(small.width(), 720);
    EXPECT_EQ(small.height(), 450);
}

// ---- stills

TEST_F(ClipsFixture, AStillIsSavedNamedAndPutOnThePasteboard) {
    auto c = clipper();
    const auto file = c.still({100, 100, 300, 200}, nullptr);
    const fs::path path = file.path;
    EXPECT_EQ(path.parent_path(), home.root / "Bilder" / "Tovi");
    // The name uses local time, so the day is formatted the same way and the pattern leaves hour
    // and minute open; the seconds stay 07 in any zone with an offset of whole minutes.
    const std::string day = Dates::format(clock.date(), "yyyy-MM-dd");
    EXPECT_TRUE(std::regex_match(path.filename().string(),
                                 std::regex("Lanternfly Capture " + day + " at \\d\\d\\.\\d\\d\\.07\\.png")))
        << path.filename();
    EXPECT_EQ(file.width, 600);  // points at scale 2
    EXPECT_EQ(file.height, 400);
    EXPECT_FALSE(file.seconds);
    const auto bytes = Files::read(path);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(file.bytes, std::int64_t(bytes.data.size()));
    const auto decoded = Png::decode(bytes.data);
    ASSERT_TRUE(std::holds_alternative<Picture>(decoded));
    EXPECT_EQ(std::get<Picture>(decoded).width(), 600);

    auto board = general();
    ASSERT_EQ(board->itemCount(), 1u);
    const auto url = board->data(0, PasteboardType::fileURL);
    ASSERT_TRUE(url);
    // The time starts at character 33 of the name: 19 for "Lanternfly Capture ", 10 for the date,
    // 4 for " at ". Its 8 characters look like "09.08.07", and spaces become %20 in the URL.
    EXPECT_EQ(*url, "file://" + (home.root / "Bilder" / "Tovi").string() + "/Lanternfly%20Capture%20" + day +
                        "%20at%20" + path.filename().string().substr(33, 8) + ".png");
    EXPECT_EQ(board->data(0, PasteboardType::png), bytes.data);

    // A second still in the same second gets the next number; nothing hidden stays behind.
    const auto second = c.still({100, 100, 300, 200}, nullptr);
    EXPECT_EQ(fs::path(second.path).filename().string(), path.stem().string() + " 2.png");
    EXPECT_EQ(namesIn(path.parent_path()).size(), 2u);

    // The windows of an excluded application stay out of the picture.
    const auto without = clipper(nullptr, {"com.apple.Notes"}).still({100, 100, 300, 200}, nullptr);
    auto pixels = [](const std::string& file) { return std::get<Picture>(Png::decode(Files::read(file).data)); };
    EXPECT_EQ(pixels(second.path), pixels(file.path));
    // The region lies entirely inside the Notes window, so leaving that out must alter more than
    // 120,000 of the 240,000 pixels.
    EXPECT_GT(pixels(without.path).differingPixels(pixels(file.path), 8), 600 * 400 / 2);
}

TEST_F(ClipsFixture, FailuresSayWhatHappened) {
    // A file that reached the disk but not the pasteboard.
    struct RefusingBoard : Pasteboard {
        std::int64_t changeCount() override { return 0; }
        std::int64_t clearContents() override { return 0; }
        std::size_t itemCount() override { return 0; }
        std::vector<std::string> types(std::size_t) override { return {}; }
        std::optional<std::string> data(std::size_t, std::string_view) override { return std::nullopt; }
        bool setData(std::string_view, std::string) override { return false; }
        bool setString(std::string_view, std::string_view) override { return false; }
        // Each way of writing reports failure, whichever the clipper chooses.
        bool writeItems(const std::vector<PasteboardItem>&) override { return false; }
        std::optional<std::string> string() override { return std::nullopt; }
    };
    auto refusing = clipper(std::make_shared<RefusingBoard>());
    try {
        (void)refusing.still({0, 0, 100, 100}, nullptr);
        FAIL() << "no failure";
    } catch (const ToviCore::SenseFailure& failure) {
        // The name is read from the disk since its hour depends on the time zone. Exactly one file
        // shows that the picture was kept when the pasteboard refused.
        const auto names = namesIn(home.root / "Bilder" / "Tovi");
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(failure.message, "the picture was saved as " + (home.root / "Bilder" / "Tovi" / names[0]).string() +
                                       " but could not be put on the clipboard, so it cannot be pasted; tell the "
                                       "person where it is");
    }

    // Without screen recording allowed, neither a still nor a recording is tried.
    PermissionsSpec denied;
    denied.screenCapture = false;
    sim->setPermissions(denied);
    auto c = clipper();
    for (const bool recording : {false, true}) {
        try {
            if (recording) {
                (void)c.record({0, 0, 100, 100}, 1, nullptr);
            } else {
                (void)c.still({0, 0, 100, 100}, nullptr);
            }
            FAIL() << "no failure";
        } catch (const ToviCore::SenseFailure& failure) {
            EXPECT_EQ(failure.message,
                      "Lanternfly is not allowed to record the screen; the person can allow it in System Settings, "
                      "Privacy & Security, Screen & System Audio Recording");
        }
    }
    // Only the videos folder can be checked for emptiness: the refused still above remains in the
    // pictures folder.
    EXPECT_TRUE(namesIn(home.root / "Videos" / "Tovi").empty());
}

// ---- recordings

TEST_F(ClipsFixture, ARecordingIsWrittenPacedByTheClockAndRenamed) {
    auto c = clipper();
    // Recording sleeps on the manual clock, so it needs a thread of its own while this one moves
    // the time.
    auto done = ToviTesting::runAsync([&] { return c.record({100, 100, 200, 120}, 1, nullptr); });
    // Recorder and stream asleep: a frame's time at a step.
    bool sawPartial = false;
    const fs::path folder = home.root / "Videos" / "Tovi";
    ASSERT_TRUE(drive(clock, done, 2, 1.0 / 15, [&] {
        for (const auto& name : namesIn(folder))
            sawPartial = sawPartial || (name[0] == '.' && name.ends_with(".partial"));
        // False lets `drive` go on to advance the clock; this function merely looks.
        return false;
    }));
    const auto file = done.get();
    EXPECT_TRUE(sawPartial);
    EXPECT_EQ(fs::path(file.path).parent_path(), folder);
    EXPECT_TRUE(
        std::regex_match(fs::path(file.path).filename().string(),
                         std::regex("Lanternfly Recording \\d{4}-\\d\\d-\\d\\d at \\d\\d\\.\\d\\d\\.07\\.mp4")));
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{fs::path(file.path).filename().string()});
    EXPECT_EQ(file.width, 400);
    EXPECT_EQ(file.height, 240);
    ASSERT_TRUE(file.seconds);
    EXPECT_DOUBLE_EQ(*file.seconds, 1);
    EXPECT_EQ(file.bytes, std::int64_t(fs::file_size(file.path)));

    const auto decoded = decodeMp4(file.path);
    EXPECT_EQ(decoded.codec, "h264");
    // One second at 15 frames a second, counted in the file itself.
    EXPECT_EQ(decoded.frames, 15);
    EXPECT_EQ(decoded.width, 400);
    EXPECT_EQ(decoded.height, 240);

    const auto url = general()->data(0, PasteboardType::fileURL);
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->starts_with("file://" + folder.string() + "/Lanternfly%20Recording%20"));
    EXPECT_FALSE(general()->data(0, PasteboardType::png));
}

TEST_F(ClipsFixture, ARecordingStoppedMidwayLeavesNothingBehind) {
    auto c = clipper();
    auto token = std::make_shared<ToviCore::CancelToken>();
    const double start = clock.now();
    auto done = ToviTesting::runAsync([&] { return c.record({100, 100, 200, 120}, 4, token); });
    const fs::path folder = home.root / "Videos" / "Tovi";
    ASSERT_TRUE(drive(clock, done, 2, 1.0 / 15, [&] {
        // Cancels well inside the 4 seconds asked for, when part of the recording has been made.
        if (clock.now() - start >= 1.5) token->cancel("stop");
        // Time must keep moving after the cancel, so that a sleeping recorder wakes and notices
        // it.
        return false;
    }));
    EXPECT_THROW(done.get(), ToviCore::CancellationError);
    // Half a second of clock time is allowed for the stop to take effect.
    EXPECT_LT(clock.now() - start, 2);
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_TRUE(namesIn(folder).empty());
    EXPECT_EQ(general()->itemCount(), 0u);
}

// ---- the camera

TEST_F(ClipsFixture, TheCameraPictureFitsTheEdgeInEachStyle) {
    for (const auto style :
         {MacCamera::PageStyle::off, MacCamera::PageStyle::page, MacCamera::PageStyle::pageAboveWhole}) {
        // Names the style in the message of a failure inside the loop.
        SCOPED_TRACE(int(style));
        MacCamera camera(style);
        const auto shot = camera.snapshot(640, nullptr);
        EXPECT_LE(std::max(shot.width, shot.height), 640);
        const Picture picture = decodedJpeg(shot.jpeg);
        // The size reported must be that of the encoded picture, not of the camera's frame.
        EXPECT_EQ(picture.width(), shot.width);
        EXPECT_EQ(picture.height(), shot.height);
        switch (style) {
            case MacCamera::PageStyle::off:
                EXPECT_EQ(shot.width, 640);  // 1280 × 720 halved
                EXPECT_EQ(shot.height, 360);
                break;
            case MacCamera::PageStyle::page:
                EXPECT_LT(shot.width, shot.height);  // the upright sheet alone
                break;
            case MacCamera::PageStyle::pageAboveWhole:
                EXPECT_GT(shot.height, shot.width);  // the sheet at full width over the room
                break;
        }
    }
    EXPECT_EQ(MacCamera().snapshot(100000, nullptr).width, 1280);  // never scaled up
}

TEST_F(ClipsFixture, CameraFailuresCarryTheirSentences) {
    // Returns the message of a `SenseFailure`; exceptions of other types pass through and fail the
    // test.
    auto sentence = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const ToviCore::SenseFailure& failure) {
            return failure.message;
        }
        return "no failure";
    };
    // Made while access is still allowed, so the refusal below shows that permission is looked up
    // at the snapshot.
    MacCamera camera;
    PermissionsSpec denied;
    denied.camera = AuthorizationStatus::denied;
    sim->setPermissions(denied);
    EXPECT_EQ(sentence([&] { (void)camera.snapshot(640, nullptr); }), CameraSentences::notAllowed);

    // A desktop without a camera, and one whose camera facility has none.
    for (const bool facility : {false, true}) {
        // A copy, so that removing the camera leaves the simulated desktop itself unchanged. The
        // denial above still stands, yet the sentence expected is the one for a missing camera,
        // which therefore takes precedence.
        auto bare = std::make_shared<Desktop>(*sim->desktop());
        bare->cameraFacility = facility ? std::make_shared<NoCamera>() : nullptr;
        ScopedDesktop noCamera(bare);
        EXPECT_EQ(sentence([&] { (void)camera.snapshot(640, nullptr); }),
                  "This copy of Lanternfly cannot look through the camera. Tell the person.");
    }
    // Cancelled before the call and with access still denied: the cancellation must win over the
    // sentence about permission.
    auto token = std::make_shared<ToviCore::CancelToken>();
    token->cancel("stop");
    EXPECT_THROW((void)camera.snapshot(640, token), ToviCore::CancellationError);
}

}  // namespace
}  // namespace ToviSense
