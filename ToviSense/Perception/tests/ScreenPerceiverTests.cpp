// Looks at the simulated desktop: complete observations for each scene of
// the library, secure fields of every visible window black in every picture,
// elements the actuator can find again, the reused tree reading, the
// companion scope, kept-out apps, click-through windows, and a canvas app
// read from its pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <unistd.h>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviPlatform/Desktop/Workspace.h"
#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviSim/Library/Scenes.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSense/Perception/ScreenPerceiver.h"
#include "ToviSense/Perception/SecureScan.h"
#include "ToviSense/Seen/SeenReader.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviPlatform/Desktop/tests/ForwardingWorkspace.h"

namespace ToviSense {
namespace {

using namespace ToviPlatform;
using namespace ToviSim;

// The options most tests look with; seen chooses whether items are also read from the picture. The
// simulated display is 1440 by 900 points, so a longest edge of 1568 makes the picture 900 * 1568
// / 1440 = 980 pixels high.
ToviCore::ObserveOptions fullLook(bool seen) {
    auto o = ToviCore::ObserveOptions::full();
    o.maxEdge = 1568;
    o.quality = 0.8;
    o.axBudgetMS = 400;
    o.seen = seen;
    return o;
}

// A simulated desktop with a perceiver on it, for one test. The members are destroyed in reverse
// order, so the perceiver goes before the desktop it looks at, and the clock, which the others are
// built on, goes last.
struct Desk {
    // Virtual time begins at 10 and moves only when advanced, so tests can compare times and ages
    // of readings exactly.
    ToviCore::ManualClock clock{10};
    // Readings end on virtual time only, however slow the machine is.
    SeenScheduler scheduler{clock, clock};
    std::unique_ptr<SimDesktop> sim;
    std::unique_ptr<ScopedDesktop> scoped;
    std::unique_ptr<ScreenPerceiver> perceiver;

    explicit Desk(const Scene& scene, ScreenPerceiver::Setup setup = {}) {
        ToviAX::AXElementRegistry::shared().clear();  // looks of earlier perceivers share its ids
        sim = std::make_unique<SimDesktop>(clock, scene);
        // The simulated desktop is put in place before the perceiver is made, so the perceiver
        // never starts out on another one.
        scoped = std::make_unique<ScopedDesktop>(sim->desktop());
        // Clock, sleeper and scheduler are set over whatever the caller passed; the other fields
        // of the setup stay as the test gave them.
        setup.clock = &clock;
        setup.sleeper = &clock;
        setup.scheduler = &scheduler;
        perceiver = std::make_unique<ScreenPerceiver>(std::move(setup));
    }
    // The shared registry keeps the elements of the last looks, and with them
    // the simulated desktop, which must not outlive this clock.
    ~Desk() {
        perceiver.reset();
        ToviAX::AXElementRegistry::shared().clear();
    }

    std::optional<RunningApplication> front() const { return desktop().workspaceFacility->frontmostApplication(); }
    std::int32_t pidOf(const std::string& bundleID) const {
        return desktop().workspaceFacility->runningApplications(bundleID).at(0).pid;
    }
};

// A picture that fails to decode comes back empty instead of ending the test here, so callers
// check its size or empty() before trusting its pixels.
Picture decoded(const std::string& jpeg) {
    auto d = Jpeg::decode(jpeg);
    return std::holds_alternative<Picture>(d) ? std::get<Picture>(d) : Picture();
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Every listed id turns back into the live element it was read from.
void expectRegistered(const ToviCore::Observation& obs) {
    // An ASSERT that fails in this helper returns from the helper only; the calling test goes on
    // and is marked as failed.
    auto snapshot = ToviAX::AXElementRegistry::shared().snapshot(obs.id);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->pid, obs.app->pid);
    ASSERT_TRUE(snapshot->describe);
    EXPECT_FALSE(snapshot->windows.empty());
    // Counts the elements whose identity could be read. Single misses are allowed below, so
    // without this count the loop could pass without having compared one identity.
    int described = 0;
    for (const auto& e : obs.elements) {
        // Items read from the picture have no live element behind them, so there is nothing in the
        // registry to compare.
        if (e.seen) continue;
        SCOPED_TRACE(e.role + " " + e.label);
        auto entry = ToviAX::AXElementRegistry::shared().entry(obs.id, e.id);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->role, e.role);
        EXPECT_EQ(entry->label, e.label);
        EXPECT_EQ(ToviAX::AX::role(entry->element).value_or(""), entry->rawRole);
        EXPECT_EQ(ToviAX::AX::pid(entry->element), obs.app->pid);
        const auto& f = entry->frame;
        // The registry holds frames in global points and the observation holds them in picture
        // pixels. The look's own map must turn the one into exactly the other, or a click on a
        // listed element would land elsewhere.
        EXPECT_EQ(obs.map.toImage(ToviCore::Rect{f.minX(), f.minY(), f.width(), f.height()}), e.frame);
        // The identity is read again within a short real-time budget, which a busy machine may miss.
        std::optional<ToviAX::AXElementRegistry::Identity> identity;
        for (int attempt = 0; attempt < 5 && !identity; ++attempt) identity = snapshot->describe(entry->element);
        if (!identity) continue;
        ++described;
        EXPECT_TRUE(identity->isSameThing({.role = e.role, .label = e.label}))
            << identity->role << " " << identity->label;
    }
    EXPECT_GT(described, 0);
}

// Runs one look over each scene of the library and checks the parts against each other: app,
// picture, map, elements, windows, lists, timings and registry. A scene added to the library is
// covered without a change here, and must meet all of these conditions.
TEST(ScreenPerceiver, EveryLibrarySceneGivesACompleteLook) {
    for (const auto& name : Library::sceneNames()) {
        SCOPED_TRACE(name);
        Desk desk(Library::named(name));
        const auto front = desk.front();
        ASSERT_TRUE(front);
        const auto obs = desk.perceiver->observe(fullLook(false));
        EXPECT_GE(obs.id, 1u);
        // Nobody has advanced the clock since the desk was made, so the look carries its starting
        // time.
        EXPECT_EQ(obs.time, 10);
        ASSERT_TRUE(obs.app);
        EXPECT_EQ(obs.app->pid, front->pid);
        EXPECT_EQ(obs.app->bundleID, front->bundleIdentifier);

        ASSERT_TRUE(obs.screenshot);
        EXPECT_EQ(obs.map.displayFrame, (ToviCore::Rect{0, 0, 1440, 900}));
        // The 1440 points of width are stretched to the edge of 1568, a factor of about 1.089, and
        // the 900 points of height become 980. The map and the screenshot must agree on this size,
        // since element frames are given in it.
        EXPECT_EQ(obs.map.imageWidth, 1568);
        EXPECT_EQ(obs.map.imageHeight, 980);
        EXPECT_EQ(obs.screenshot->width, obs.map.imageWidth);
        EXPECT_EQ(obs.screenshot->height, obs.map.imageHeight);
        EXPECT_EQ(decoded(obs.screenshot->jpeg).width(), 1568);
        ASSERT_TRUE(obs.cursor);

        ASSERT_FALSE(obs.elements.empty());
        const ToviCore::Rect picture{0, 0, 1568, 980};
        // Ids count from 1 in list order without gaps. An element may reach beyond the picture,
        // but some part of it must lie inside.
        for (std::size_t i = 0; i < obs.elements.size(); ++i) {
            EXPECT_EQ(obs.elements[i].id, std::int64_t(i + 1));
            EXPECT_GT(overlapArea(obs.elements[i].frame, picture), 0) << obs.elements[i].label;
            EXPECT_FALSE(obs.elements[i].seen);
        }
        // A scene may have no focused element. If the look names one, the id must belong to a
        // listed element that is itself marked as focused.
        if (obs.focusedElementID) {
            EXPECT_TRUE(obs.element(*obs.focusedElementID)->focused);
        }

        ASSERT_FALSE(obs.windows.empty());
        for (std::size_t i = 0; i < obs.windows.size(); ++i) EXPECT_EQ(obs.windows[i].number, std::int64_t(i + 1));
        // The windows are numbered from 1 at the front, so the first one has to belong to the
        // front app.
        EXPECT_EQ(obs.windows.front().pid, front->pid);
        EXPECT_TRUE(obs.windows.front().front);
        EXPECT_FALSE(listed(obs.otherApps, obs.app->name));
        EXPECT_TRUE(listed(obs.dock, "Finder"));
        EXPECT_FALSE(obs.notice);

        for (const char* key : {"capture", "axWaitMS", "axRetry", "axCached", "axRegister", "axWindowStatus", "look"})
            EXPECT_TRUE(obs.timings.count(key)) << key;
        // The perceiver is new for each scene, so there is no earlier reading it could have
        // reused.
        EXPECT_EQ(obs.timings.at("axCached"), 0);
        expectRegistered(obs);
    }
}

TEST(ScreenPerceiver, SeveralAppsOnScreenAreListedAsOtherAppsAndWindows) {
    Desk desk(Library::named("desktop"));
    const auto obs = desk.perceiver->observe(fullLook(false));
    ASSERT_TRUE(obs.app);
    EXPECT_FALSE(obs.otherApps.empty());
    bool other = false;
    // One window of another process is enough; which app owns it depends on the scene.
    for (const auto& w : obs.windows) other = other || w.pid != obs.app->pid;
    EXPECT_TRUE(other);
    EXPECT_GE(obs.dock.size(), 2u);
}

using ToviPlatform::Testing::CountingWorkspace;

TEST(ScreenPerceiver, ALookReadsTheRunningAppsOnce) {
    // Set up as the running system sets it up: its own pid and kept-out apps.
    Desk desk(Library::named("desktop"),
              {.ownPID = static_cast<std::int32_t>(::getpid()), .excludedBundleIDs = {"com.example.keptout"}});
    // The counting workspace wraps the simulated one and passes its answers on, so the looks see
    // the same apps as without it.
    auto counting = std::make_shared<CountingWorkspace>(desktop().workspaceFacility);
    // A copy of the current desktop with only the workspace exchanged; windows, capture and the
    // rest stay those of the simulation.
    auto counted = std::make_shared<Desktop>(desktop());
    counted->workspaceFacility = counting;
    // Declared after the desk and therefore undone before it, so the two scoped desktops are taken
    // away in the reverse order of their making.
    const ScopedDesktop scoped(counted);
    const auto first = desk.perceiver->observe(fullLook(false));
    ASSERT_TRUE(first.app);
    ASSERT_FALSE(first.windows.empty());
    // Counting starts after the first look, so reads made while setting up or looking for the
    // first time do not enter the figure.
    counting->reads = 0;
    const auto second = desk.perceiver->observe(fullLook(false));
    EXPECT_EQ(counting->reads, 1);
    // Nothing changed between the two looks, so one shared read of the running apps has to give
    // the same app, windows, other apps and dock as before.
    EXPECT_EQ(second.app, first.app);
    EXPECT_EQ(second.windows, first.windows);
    EXPECT_EQ(second.otherApps, first.otherApps);
    EXPECT_EQ(second.dock, first.dock);
    // Each look reads them anew.
    (void)desk.perceiver->observe(fullLook(false));
    EXPECT_EQ(counting->reads, 2);
}

TEST(ScreenPerceiver, LooksAreNumberedAndTimedAndPictureOnlyLooksAreNotRegistered) {
    Desk desk(Library::named("editor"));
    const auto first = desk.perceiver->observe(fullLook(false));
    desk.clock.advance(2);
    // Derived from the full options, but for the picture alone: the look is numbered and timed
    // like the others and lists no elements.
    const auto second = desk.perceiver->observe(ToviCore::ObserveOptions::picture(fullLook(false)));
    EXPECT_EQ(second.id, first.id + 1);
    EXPECT_EQ(second.time, first.time + 2);
    EXPECT_TRUE(second.screenshot);
    EXPECT_TRUE(second.elements.empty());
    // Only a look with elements has something to find again. The picture-only look must neither
    // register itself nor push out the snapshot of the look before it.
    EXPECT_TRUE(ToviAX::AXElementRegistry::shared().snapshot(first.id));
    EXPECT_FALSE(ToviAX::AXElementRegistry::shared().snapshot(second.id));
}

TEST(ScreenPerceiver, ALookWithoutAScreenshotStillMapsItsElements) {
    Desk desk(Library::named("editor"));
    auto options = ToviCore::ObserveOptions::elementsOnly();
    const auto obs = desk.perceiver->observe(options);
    EXPECT_FALSE(obs.screenshot);
    // Without a picture the map still needs a size to give frames in. It keeps the shape of the
    // display: 1440 by 900 becomes 1280 by 800.
    EXPECT_EQ(obs.map.imageWidth, 1280);
    EXPECT_EQ(obs.map.imageHeight, 800);
    EXPECT_FALSE(obs.elements.empty());
    // A look without a screenshot must not capture at all, so there is no timing for it.
    EXPECT_FALSE(obs.timings.count("capture"));
}

TEST(ScreenPerceiver, TheRegistryKeepsTheLastTwentyLooks) {
    Desk desk(Library::named("editor"));
    const auto options = ToviCore::ObserveOptions::elementsOnly();
    std::vector<ToviCore::Observation> looks;
    // One look more than the registry keeps: of the looks 0 to 20, look 0 has to go and looks 1 to
    // 20 have to stay.
    for (int i = 0; i < 21; ++i) {
        looks.push_back(desk.perceiver->observe(options));
        desk.clock.advance(2);  // past the reuse age: every look reads
    }
    EXPECT_FALSE(ToviAX::AXElementRegistry::shared().snapshot(looks[0].id));
    for (int i = 1; i < 21; ++i) EXPECT_TRUE(ToviAX::AXElementRegistry::shared().snapshot(looks[i].id)) << i;
    // An element id of an older kept look still reaches its live element.
    const auto& old = looks[1];
    // The oldest look still kept is the one nearest to being dropped, so it is the one tried here.
    auto entry = ToviAX::AXElementRegistry::shared().entry(old.id, old.elements.back().id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(ToviAX::AX::role(entry->element), entry->rawRole);
}

TEST(ScreenPerceiver, SecureFieldsAreBlackInTheScreenshot) {
    Desk desk(Library::named("checkout"));
    const auto obs = desk.perceiver->observe(fullLook(false));
    // Points into the elements of obs, so it is valid only as long as obs is.
    const ToviCore::UIElementInfo* secure = nullptr;
    for (const auto& e : obs.elements)
        if (e.secure) secure = &e;
    ASSERT_NE(secure, nullptr);
    const auto picture = decoded(obs.screenshot->jpeg);
    ASSERT_FALSE(picture.empty());
    const auto f = secure->frame;
    // Nine points between a tenth and nine tenths of the field. They keep clear of its border,
    // where scaling and JPEG compression mix the black with the colours around it.
    for (double fx : {0.1, 0.5, 0.9})
        for (double fy : {0.2, 0.5, 0.8}) {
            const auto c = picture.pixel(int(f.x + f.w * fx), int(f.y + f.h * fy));
            // The three channels add up to at most 765. JPEG does not bring back exact black, so a
            // sum below 30 counts as black.
            EXPECT_LT(int(c.red) + c.green + c.blue, 30) << fx << " " << fy;
        }
    // The field's surroundings are not black.
    const auto beside = picture.pixel(int(f.x + f.w / 2), int(f.y - 12));
    // Twelve pixels above the field the page must still be bright, so a picture that is black all
    // over cannot pass.
    EXPECT_GT(int(beside.red) + beside.green + beside.blue, 300);
}

// Follows the one kept reading through the things that end it: its age, a new companion scope and
// another element cap. The clock moves by small steps between the looks, so that each time only
// the condition under test can be the cause.
TEST(ScreenPerceiver, ARecentReadingIsReusedUntilItIsTooOld) {
    Desk desk(Library::named("editor"));
    desk.perceiver->start();           // watches the front app before the first reading
    desk.perceiver->frames()->stop();  // and the screen is not watched
    ASSERT_TRUE(desk.perceiver->treeWatcher().drain());
    const auto options = ToviCore::ObserveOptions::elementsOnly();
    const auto first = desk.perceiver->observe(options);
    desk.clock.advance(0.5);
    const auto second = desk.perceiver->observe(options);
    EXPECT_EQ(first.timings.at("axCached"), 0);
    EXPECT_EQ(second.timings.at("axCached"), 1);
    EXPECT_EQ(second.elements, first.elements);
    // The second look took over the elements of the first but has an id of its own, and that id
    // must lead to the live elements as well.
    expectRegistered(second);
    // The kept reading was made at 10 and the clock now goes to 11.5.
    desk.clock.advance(1.0);  // a reading 1 s old is not reused while the screen is not watched
    const auto third = desk.perceiver->observe(options);
    EXPECT_EQ(third.timings.at("axCached"), 0);
    // A new companion scope drops the kept reading.
    desk.clock.advance(0.1);
    // The reading is only 0.1 s old here, so its age cannot be why it is dropped. Setting the
    // scope is enough, even when it names no app.
    desk.perceiver->restrictToCompanionApp(std::nullopt);
    EXPECT_EQ(desk.perceiver->observe(options).timings.at("axCached"), 0);
    // Another element cap does not reuse it either.
    desk.clock.advance(0.1);
    auto fewer = options;
    // Again 0.1 s after a reading. That one was made under a larger cap, so reusing it could list
    // more elements than the five now asked for.
    fewer.maxElements = 5;
    const auto capped = desk.perceiver->observe(fewer);
    EXPECT_EQ(capped.timings.at("axCached"), 0);
    EXPECT_LE(capped.elements.size(), 5u);
}

// A front app with enough to list, beside another app's window that can go
// without the front app telling anyone.
Scene besideAClock() {
    Scene scene = Scene::standard();
    auto& notes = scene.addApp(AppSpec::make("Notes", "com.apple.Notes", "notes"));
    notes.frontmost = true;
    auto& main = notes.addWindow(WindowSpec::make("Notes", makeRect(100, 100, 500, 400), "main"));
    main.add(NodeSpec::button("New").withFrame(makeRect(120, 140, 80, 24)));
    main.add(NodeSpec::button("Share").withFrame(makeRect(220, 140, 80, 24)));
    main.add(NodeSpec::textArea("body", "Groceries: apples, pears").withFrame(makeRect(120, 180, 460, 300)));
    auto& clock = scene.addApp(AppSpec::make("Clock", "com.example.clock", "clock"));
    // The clock's window covers x from 800 to 1100 and the Notes window ends at 600. They do not
    // overlap, so closing this one changes the picture but nothing in the front app's window.
    auto& face = clock.addWindow(WindowSpec::make("Clock", makeRect(800, 100, 300, 200), "face"));
    face.add(NodeSpec::staticText("09:41").withKey("time").withFrame(makeRect(820, 150, 200, 40)));
    return scene;
}

// The frames have shown the display's picture once the first frame came in.
bool framesShowing(Desk& desk) {
    const auto main = desktop().windows().mainDisplayID();
    // There is no newest frame until the first capture is in, so callers wait here before they ask
    // for frames or sequence numbers.
    return ToviTesting::eventually([&] { return desk.perceiver->frames()->newest(main) != nullptr; });
}

// Moves the clock on while the frames sleep on it until they show a newer picture than `after`.
bool newerFrame(Desk& desk, std::uint64_t after) {
    // The sequence to pass is the one read before the change on screen; a frame that was already
    // there then does not count as newer.
    const auto main = desktop().windows().mainDisplayID();
    return ToviTesting::eventually(desk.clock, [&] {
        const auto frame = desk.perceiver->frames()->newest(main);
        if (frame && frame->sequence > after) return true;
        // Time moves only while something sleeps on the clock, and by 0.1 s at once. Advancing
        // without that check could run the clock far ahead while a capture is still at work, and
        // make readings too old for the tests that compare ages.
        if (desk.clock.sleeperCount() >= 1) desk.clock.advance(0.1);
        return false;
    });
}

// The frame is used without a check for null, so the frames must be showing already, as after
// framesShowing.
std::uint64_t newestSequence(Desk& desk) {
    return desk.perceiver->frames()->newest(desktop().windows().mainDisplayID())->sequence;
}

TEST(ScreenPerceiver, StartAndStopRunTheFramesOfTheScreen) {
    Desk desk(Library::named("editor"));
    EXPECT_FALSE(desk.perceiver->frames()->isRunning());
    // Before the start there are no frames, and the call gives nothing instead of capturing one
    // itself.
    EXPECT_FALSE(desk.perceiver->newestFrameJPEG(0.6, 1280));
    desk.perceiver->start();
    EXPECT_TRUE(desk.perceiver->frames()->isRunning());
    ASSERT_TRUE(framesShowing(desk));
    // The newest frame within the edge, as the screen shows it.
    const auto jpeg = desk.perceiver->newestFrameJPEG(0.7, 720);
    ASSERT_TRUE(jpeg);
    const auto small = decoded(*jpeg);
    EXPECT_EQ(small.width(), 720);
    EXPECT_EQ(small.height(), 450);
    const auto main = desktop().windows().mainDisplayID();
    // A capture taken directly and scaled to the same size serves as the reference for the frame's
    // picture.
    const auto direct = desktop().screenCapture().captureDisplay(main).picture.scaled(720, 450);
    ASSERT_TRUE(direct);
    // Adds up the differences of every fifth pixel in both directions: 144 columns by 90 rows with
    // three channels each, 38880 values. Their mean must stay below 6 of 255, which leaves room
    // for JPEG loss and scaling but not for another picture.
    double difference = 0;
    for (int y = 0; y < 450; y += 5)
        for (int x = 0; x < 720; x += 5) {
            const auto p = small.pixel(x, y), q = direct->pixel(x, y);
            difference += std::abs(p.red - q.red) + std::abs(p.green - q.green) + std::abs(p.blue - q.blue);
        }
    EXPECT_LT(difference / (3.0 * 144 * 90), 6);

    // Stopping also withdraws the newest frame, so a stale picture is not handed out afterwards. A
    // stop can be followed by another start, a release cannot.
    desk.perceiver->stop();
    EXPECT_FALSE(desk.perceiver->frames()->isRunning());
    EXPECT_FALSE(desk.perceiver->newestFrameJPEG(0.6, 1280));
    desk.perceiver->start();  // again after a stop
    EXPECT_TRUE(desk.perceiver->frames()->isRunning());
    desk.perceiver->release();
    EXPECT_FALSE(desk.perceiver->frames()->isRunning());
    desk.perceiver->start();  // not after the release
    EXPECT_FALSE(desk.perceiver->frames()->isRunning());
}

// With frames running, a reading is kept for up to 3 s instead of less than 1.5 s, but a change in
// the picture ends it at once. The second half rules out the other causes, age and the tree
// watcher, one after the other, so that only the frames can have ended it.
TEST(ScreenPerceiver, AWatchedScreenKeepsAReadingLongerUntilItChanges) {
    Desk desk(besideAClock());
    desk.perceiver->start();
    ASSERT_TRUE(desk.perceiver->treeWatcher().drain());
    ASSERT_TRUE(framesShowing(desk));
    const auto options = ToviCore::ObserveOptions::elementsOnly();
    // Each call is a look of its own: when it finds nothing to reuse it makes a new reading, and
    // the following calls are measured against that one.
    const auto cached = [&] { return desk.perceiver->observe(options).timings.at("axCached"); };
    EXPECT_EQ(cached(), 0);
    desk.clock.advance(2.9);  // longer than an unwatched screen keeps a reading
    EXPECT_EQ(cached(), 1);
    // The reading was made at 10 and the look at 12.9 reused it without making it younger, so at
    // 13 it has reached 3 s.
    desk.clock.advance(0.1);  // 3 s old: read again
    EXPECT_EQ(cached(), 0);

    // The other app's window goes: the front app says nothing, the frames see it.
    const auto before = newestSequence(desk);
    const auto generation = desk.perceiver->treeWatcher().current().generation;
    // The last reading was made by the look just above, and the clock has not been moved by the
    // test since, so this stands for the reading's time.
    const double readAt = desk.clock.now();
    desk.sim->apply(Effect::closeWindow("face"), "clock");
    ASSERT_TRUE(newerFrame(desk, before));
    ASSERT_LT(desk.clock.now() - readAt, 1);  // well within the age a watched screen keeps a reading
    ASSERT_TRUE(desk.perceiver->treeWatcher().drain());
    // The generation is the same as before the window closed, so the watcher of the front app
    // noticed nothing and cannot be what ends the reading.
    EXPECT_EQ(desk.perceiver->treeWatcher().current().generation, generation);
    EXPECT_EQ(cached(), 0);
    // Nothing has changed since that reading: kept again.
    desk.clock.advance(0.5);
    EXPECT_EQ(cached(), 1);
}

TEST(ScreenPerceiver, TheCompanionScopeLooksAtOneAppOnly) {
    Desk desk(Library::named("desktop"));
    const auto front = desk.front();
    ASSERT_TRUE(front);
    // Any ordinary app other than the front one will do; without a break the last match is taken.
    // Finder and the Dock are passed over.
    std::optional<RunningApplication> other;
    for (const auto& app : desktop().workspaceFacility->runningApplications())
        if (app.pid != front->pid && app.activationPolicy == ActivationPolicy::regular &&
            app.bundleIdentifier.value_or("") != "com.apple.finder" &&
            app.bundleIdentifier.value_or("") != "com.apple.dock")
            other = app;
    ASSERT_TRUE(other);
    desk.perceiver->restrictToCompanionApp(other->pid);
    const auto obs = desk.perceiver->observe(ToviCore::ObserveOptions::elementsOnly());
    ASSERT_TRUE(obs.app);
    EXPECT_EQ(obs.app->pid, other->pid);
    // With a companion scope the look stays silent about the rest of the screen: the other windows
    // are still there, but neither they nor their apps are listed.
    EXPECT_TRUE(obs.windows.empty());
    EXPECT_TRUE(obs.otherApps.empty());
    EXPECT_EQ(ToviAX::AXElementRegistry::shared().snapshot(obs.id)->pid, other->pid);
    desk.perceiver->restrictToCompanionApp(std::nullopt);
    // Lifting the scope makes the next look follow the front app again.
    EXPECT_EQ(desk.perceiver->observe(ToviCore::ObserveOptions::elementsOnly()).app->pid, front->pid);
}

TEST(ScreenPerceiver, KeptOutAppsAreNeitherReadNorListed) {
    Desk desk(Library::named("desktop"));
    const auto front = desk.front();
    ASSERT_TRUE(front && front->bundleIdentifier);
    const auto before = desk.perceiver->observe(fullLook(false));
    ASSERT_FALSE(before.otherApps.empty());
    // The observation gives other apps by their shown names, while apps are kept out by bundle id,
    // so the loop below finds the id that belongs to the name.
    const std::string hidden = before.otherApps.front();
    std::string hiddenID;
    for (const auto& app : desktop().workspaceFacility->runningApplications())
        if (app.localizedName == hidden) hiddenID = app.bundleIdentifier.value_or("");
    ASSERT_FALSE(hiddenID.empty());

    // Keeps out the front app and one behind it, since the two appear in different parts of a
    // look.
    desk.perceiver->setExcludedBundleIDs({*front->bundleIdentifier, hiddenID});
    const auto obs = desk.perceiver->observe(fullLook(false));
    // When the front app is kept out the look has no app at all; it does not move on to the next
    // one. Without an app there are no elements, and so no snapshot in the registry either.
    EXPECT_FALSE(obs.app);
    EXPECT_TRUE(obs.elements.empty());
    EXPECT_FALSE(listed(obs.otherApps, hidden));
    for (const auto& w : obs.windows) EXPECT_NE(w.app, hidden);
    EXPECT_FALSE(ToviAX::AXElementRegistry::shared().snapshot(obs.id));
    const auto apps = desktop().workspaceFacility->runningApplications();
    // The same process is tried three ways. Kept out, it gives an empty name and false; with
    // nothing kept out, true; and a process id that no app has gives the same answer as a kept-out
    // app.
    EXPECT_EQ(ScreenPerceiver::regular(apps, front->pid, desk.perceiver->excludedBundleIDs()),
              (std::pair<std::string, bool>{"", false}));
    EXPECT_EQ(ScreenPerceiver::regular(apps, front->pid, {}).second, true);
    EXPECT_EQ(ScreenPerceiver::regular(apps, 99999, {}), (std::pair<std::string, bool>{"", false}));
}

TEST(ScreenPerceiver, OwnClickThroughWindowsAreLeftOutOfTheClickableWindows) {
    Scene scene = Library::named("editor");
    auto& own = scene.addApp(AppSpec::make("Lanternfly", "com.example.lanternfly", "own"));
    // The pid must equal the ownPID of the setup below, and the window numbers must equal those
    // that ownWindows returns, or the perceiver would not connect the scene's windows with its
    // own.
    own.pid = 4242;
    auto overlay = WindowSpec::make("Glimpse", makeRect(1100, 60, 300, 200), "glimpse");
    overlay.layer = 25;
    overlay.number = 9001;
    own.addWindow(overlay);
    auto bar = WindowSpec::make("Bar", makeRect(1100, 300, 300, 60), "bar");
    bar.layer = 25;
    bar.number = 9002;
    own.addWindow(bar);
    // Declared before the desk so that it outlives the perceiver, which is given its address.
    ManualMainExecutor main;
    Desk desk(scene, {.ownPID = 4242, .main = &main, .ownWindows = [] {
                          return std::vector<ScreenPerceiver::OwnWindow>{
                              {.number = 9001, .visible = true, .ignoresMouse = true},
                              {.number = 9002, .visible = true, .ignoresMouse = false},
                              {.number = 9003, .visible = false, .ignoresMouse = true}};
                      }});
    // Reads the window numbers from the registry's snapshot, where own windows are kept as well.
    // The windows in the observation itself leave them out, so they could not show the difference.
    auto windowsOf = [](const ToviCore::Observation& obs) {
        std::set<std::int64_t> numbers;
        for (const auto& w : ToviAX::AXElementRegistry::shared().snapshot(obs.id)->windows)
            numbers.insert(w.windowNumber);
        return numbers;
    };
    const auto before = desk.perceiver->observe(ToviCore::ObserveOptions::elementsOnly());
    // Until the first refresh has run, the click-through overlay is still among the registered
    // windows.
    EXPECT_TRUE(windowsOf(before).count(9001));
    for (const auto& w : before.windows) EXPECT_NE(w.pid, 4242);
    // Called from another thread, the refresh has to go through the main executor. The join makes
    // sure that it is queued before the next line checks that it has not yet run.
    std::thread([&] { desk.perceiver->refreshClickThrough(); }).join();
    EXPECT_TRUE(desk.perceiver->clickThrough().empty());  // waits for the main executor
    main.runUntilIdle();
    // Of the three own windows only 9001 is both visible and ignoring the mouse: 9002 takes clicks
    // and 9003 is not shown.
    EXPECT_EQ(desk.perceiver->clickThrough(), (std::set<std::int64_t>{9001}));
    const auto after = desk.perceiver->observe(ToviCore::ObserveOptions::elementsOnly());
    EXPECT_FALSE(windowsOf(after).count(9001));
    EXPECT_TRUE(windowsOf(after).count(9002));
    // A refresh still waiting when the perceiver goes does nothing.
    std::thread([&] { desk.perceiver->refreshClickThrough(); }).join();
    desk.perceiver.reset();
    main.runUntilIdle();
}

TEST(ScreenPerceiver, AnAppWhoseWindowIsOffScreenGetsANotice) {
    Scene scene = Scene::standard();
    auto& app = scene.addApp(AppSpec::make("Preview", "com.apple.Preview", "preview"));
    app.frontmost = true;
    app.hidden = true;  // in front, but its windows are not on screen
    // The window exists and has a button in it, so the notice must come from the app being hidden,
    // not from an app without windows.
    auto window = WindowSpec::make("Scan", makeRect(200, 200, 600, 400), "scan");
    window.add(NodeSpec::button("Rotate").withFrame(makeRect(220, 230, 80, 24)));
    app.addWindow(window);
    Desk desk(scene);
    const auto obs = desk.perceiver->observe(fullLook(false));
    ASSERT_TRUE(obs.app);
    ASSERT_TRUE(obs.notice);
    // Only the app's name is looked for, so the wording of the notice can change freely.
    EXPECT_NE(obs.notice->find("Preview"), std::string::npos);
    EXPECT_TRUE(obs.timings.count("axWindowStatus"));
}

TEST(ScreenPerceiver, StartAndStopAreHarmlessTwice) {
    Desk desk(Library::named("editor"));
    desk.perceiver->start();
    desk.perceiver->start();
    // A look between the two pairs of calls shows that the second start left a perceiver that
    // still reads.
    EXPECT_FALSE(desk.perceiver->observe(ToviCore::ObserveOptions::elementsOnly()).elements.empty());
    desk.perceiver->stop();
    desk.perceiver->stop();
    EXPECT_FALSE(desk.perceiver->newestFrameJPEG(0.6, 1280));
    desk.perceiver->release();
    desk.perceiver->release();
}

// The observer lets go of the desktop before the perceiver is gone, so the
// desktop and its clock can go right after it.
TEST(ScreenPerceiver, ReleasingItLetsGoOfTheDesktopsObserverAtOnce) {
    for (int round = 0; round < 3; ++round) {
        Desk desk(Library::named("editor"));
        desk.perceiver->start();
        // The observer is added some time after the start returns, so its arrival is waited for.
        // Otherwise the count of 0 below could be seen before it had ever been there.
        ASSERT_TRUE(ToviTesting::eventually([&] { return desk.sim->observerCount() == 1; }));
        desk.perceiver.reset();
        // Checked without waiting: the observer must be gone by the time the perceiver's
        // destructor returns, since the desktop and the clock are destroyed right after.
        EXPECT_EQ(desk.sim->observerCount(), 0u);
    }
}

// An app that only draws: text and an icon, no tree to read.
Scene canvasApp() {
    Scene scene = Scene::standard();
    auto& app = scene.addApp(AppSpec::make("Sketch", "com.example.sketch", "sketch"));
    app.frontmost = true;
    // Switches off the app's accessibility tree, while its nodes are still drawn. What a look
    // lists for this app must therefore come from the pixels.
    app.faults.axDisabled = true;
    auto& win = app.addWindow(WindowSpec::make("Board", makeRect(100, 100, 600, 400), "board"));
    // The two texts carry keys so that effects can change one of them. They stand 230 points
    // apart, so a change to one leaves the picture around the other as it was.
    win.add(NodeSpec::staticText("Quarterly Plan").withKey("title").withFrame(makeRect(140, 170, 200, 24)));
    win.add(NodeSpec::make("AXImage", "Tools").withFrame(makeRect(500, 300, 32, 32)));
    win.add(NodeSpec::staticText("Draft").withKey("status").withFrame(makeRect(140, 400, 200, 24)));
    return scene;
}

// Finds an item read from the picture by its label; an element of the tree with the same label
// does not count. The result points into obs and is null when there is no such item, so obs has to
// be kept while it is used.
const ToviCore::UIElementInfo* seenLabelled(const ToviCore::Observation& obs, const std::string& label) {
    for (const auto& e : obs.elements)
        if (e.seen && e.label == label) return &e;
    return nullptr;
}

TEST(ScreenPerceiver, TheFramesTellWhetherPictureReadItemsAreStillThere) {
    Desk desk(canvasApp());
    // Without frames it cannot tell.
    const auto unwatched = desk.perceiver->observe(fullLook(true));
    const auto* early = seenLabelled(unwatched, "Quarterly Plan");
    ASSERT_NE(early, nullptr);
    // There are three answers: true for unchanged, false for changed and nullopt for cannot tell.
    // Callers must not take the last for a change, nor for its absence.
    EXPECT_EQ(desk.perceiver->seenUnchanged({early->frame}, unwatched), std::nullopt);

    desk.perceiver->start();
    ASSERT_TRUE(framesShowing(desk));
    desk.clock.advance(1);
    const auto obs = desk.perceiver->observe(fullLook(true));
    const auto* plan = seenLabelled(obs, "Quarterly Plan");
    ASSERT_NE(plan, nullptr);
    // A picture-read item well away from the title.
    const ToviCore::UIElementInfo* apart = nullptr;
    // The title's frame widened by 40 pixels on each side. An item that does not touch it will not
    // be affected when the title is redrawn with another text.
    const ToviCore::Rect near{plan->frame.x - 40, plan->frame.y - 40, plan->frame.w + 80, plan->frame.h + 80};
    for (const auto& e : obs.elements)
        if (e.seen && overlapArea(e.frame, near) <= 0) apart = &e;
    ASSERT_NE(apart, nullptr);
    EXPECT_EQ(desk.perceiver->seenUnchanged({plan->frame, apart->frame}, obs), true);

    // The title changes; what is apart from it does not.
    const auto before = newestSequence(desk);
    desk.sim->apply(Effect::setValue("title", AttributeValue(std::string("Weekly Review"))), "sketch");
    ASSERT_TRUE(newerFrame(desk, before));
    EXPECT_EQ(desk.perceiver->seenUnchanged({apart->frame}, obs), true);
    EXPECT_EQ(desk.perceiver->seenUnchanged({plan->frame}, obs), false);
    // One changed rectangle is enough to make the whole answer false, even when it is not the
    // first.
    EXPECT_EQ(desk.perceiver->seenUnchanged({apart->frame, plan->frame}, obs), false);

    // Cannot tell: a look it kept nothing of, a look without picture-read
    // items, a place beyond what it measured, no rectangles, stopped frames.
    auto unknown = obs;
    // A copy of the look under an id that the perceiver never gave out; the picture and the items
    // are the same, so only the id can make the difference.
    unknown.id = 9999;
    EXPECT_EQ(desk.perceiver->seenUnchanged({plan->frame}, unknown), std::nullopt);
    const auto treeOnly = desk.perceiver->observe(ToviCore::ObserveOptions::elementsOnly());
    EXPECT_EQ(desk.perceiver->seenUnchanged({plan->frame}, treeOnly), std::nullopt);
    // This rectangle is inside the picture of 1568 by 980 but far from the board, whose window of
    // 100 to 700 by 100 to 500 points covers pixels of about 109 to 762 by 109 to 544.
    EXPECT_EQ(desk.perceiver->seenUnchanged({{1400, 900, 60, 40}}, obs), std::nullopt);
    EXPECT_EQ(desk.perceiver->seenUnchanged({}, obs), std::nullopt);
    desk.perceiver->stop();
    EXPECT_EQ(desk.perceiver->seenUnchanged({plan->frame}, obs), std::nullopt);
}

// Three looks at an app without a tree: a first reading, a reuse while nothing changes, and a new
// reading after one text changes. An item that stays must keep its id through all three, since a
// caller may act on an id from an earlier look.
TEST(ScreenPerceiver, ACanvasAppIsReadFromItsPixelsWithStableIdsAndTags) {
    Desk desk(canvasApp());
    const auto first = desk.perceiver->observe(fullLook(true));
    EXPECT_EQ(first.timings.at("seenNative"), 1);  // read at the capture's own resolution
    const ToviCore::UIElementInfo* plan = nullptr;
    const ToviCore::UIElementInfo* icon = nullptr;
    for (const auto& e : first.elements) {
        EXPECT_TRUE(e.seen);
        // Items read from the picture have ids from 1001 on, apart from those of tree elements,
        // which count from 1.
        EXPECT_GE(e.id, 1001);
        if (e.label == "Quarterly Plan") plan = &e;
        if (e.role == "icon") icon = &e;
    }
    ASSERT_NE(plan, nullptr);
    ASSERT_NE(icon, nullptr);
    // The icon's id is drawn on the screenshot; the untagged picture is kept beside it.
    ASSERT_TRUE(first.untaggedJPEG);
    EXPECT_NE(*first.untaggedJPEG, first.screenshot->jpeg);
    const auto tagged = decoded(first.screenshot->jpeg), plain = decoded(*first.untaggedJPEG);
    // The placements are worked out again from the elements and the picture size, which tells
    // where a badge must be found without searching for it.
    const auto placements = SeenReader::tagPlacements(first.elements, 1568, 980);
    ASSERT_FALSE(placements.empty());
    const auto badge = placements.front().rect;
    // Counts the reddish pixels within the badge: red has to lead green by more than 100 and blue
    // by more than 60. A pixel of 220, 20, 60 leads by 200 and 160 and counts; grey leads by 0 and
    // does not.
    auto crimson = [&](const Picture& p) {
        int n = 0;
        for (int y = int(badge.y); y < int(badge.y + badge.h); ++y)
            for (int x = int(badge.x); x < int(badge.x + badge.w); ++x) {
                const auto c = p.pixel(x, y);
                n += int(c.red) - int(c.green) > 100 && int(c.red) - int(c.blue) > 60;
            }
        return n;
    };
    // A third of the badge's area is enough, since its text covers part of the colour and
    // compression blurs the rest. For a badge of 30 by 18 that is more than 180 pixels.
    EXPECT_GT(crimson(tagged), badge.w * badge.h / 3);
    EXPECT_EQ(crimson(plain), 0);
    EXPECT_EQ(first.timings.at("seenReuse"), 0);

    desk.clock.advance(1);
    const auto second = desk.perceiver->observe(fullLook(true));
    const ToviCore::UIElementInfo* again = nullptr;
    for (const auto& e : second.elements)
        if (e.label == "Quarterly Plan") again = &e;
    ASSERT_NE(again, nullptr);
    // Compared with the id in the first look, which plan still points into, so first must stay
    // alive until here.
    EXPECT_EQ(again->id, plan->id);
    EXPECT_EQ(second.timings.at("seenReuse"), 1);  // nothing changed: the reading is reused
    EXPECT_EQ(second.timings.at("seenEarly"), 1);  // a recent reading of this app starts before the tree

    // The picture changes: read again, and the unchanged text keeps its id.
    desk.sim->apply(
        {.kind = Effect::Kind::setValue, .target = "status", .value = AttributeValue(std::string("Final"))});
    desk.clock.advance(1);
    const auto third = desk.perceiver->observe(fullLook(true));
    const ToviCore::UIElementInfo* still = nullptr;
    for (const auto& e : third.elements)
        if (e.label == "Quarterly Plan") still = &e;
    ASSERT_NE(still, nullptr);
    // A new reading does not mean new ids: the text that did not change is recognised from the one
    // before.
    EXPECT_EQ(still->id, plan->id);
    EXPECT_EQ(third.timings.at("seenReuse"), 0);
    // Timings are plain numbers, so the reason for not reusing a reading is stored as the number
    // of its enum value.
    EXPECT_EQ(third.timings.at("seenReuseWhy"), double(SeenReuse::Why::regionChanged));
}

TEST(ScreenPerceiver, NoPictureReadingWhenItIsSwitchedOffOrTheTreeIsFull) {
    Desk desk(Library::named("files"));
    desk.perceiver->setReadsPictures(false);
    const auto off = desk.perceiver->observe(fullLook(true));
    // With picture reading switched off the options still ask for it, and the setting of the
    // perceiver has to win: the step does not run, so it leaves no timing.
    EXPECT_FALSE(off.timings.count("seen"));
    desk.perceiver->setReadsPictures(true);
    const auto full = desk.perceiver->observe(fullLook(true));
    // Switched on again, but this app's tree gives enough, so no item comes from the picture.
    // Without such items no tags are drawn, and there is no untagged copy to keep.
    for (const auto& e : full.elements) EXPECT_FALSE(e.seen);
    EXPECT_FALSE(full.untaggedJPEG);
}

// A web sign-in page in front: an e-mail field, a password field, a button.
Scene signInPage() {
    Scene scene = Scene::standard();
    // The standard scene brings apps of its own. Their frontmost marks are cleared so that the one
    // added below is the only app in front.
    for (auto& app : scene.apps) app.frontmost = false;
    auto safari = AppSpec::make("Safari", "com.apple.Safari", "safari");
    safari.frontmost = true;
    auto win = WindowSpec::make("Sign in", makeRect(200, 100, 700, 500), "safari.signin");
    win.add(NodeSpec::textField("signin.email", "sam@example.com").withFrame(makeRect(350, 250, 300, 24)));
    // This frame is repeated in maskCases, which tells the tests where to expect black; the two
    // must be changed together.
    win.add(NodeSpec::secureField("signin.password", "hunter2hunter2").withFrame(makeRect(350, 300, 300, 24)));
    win.add(NodeSpec::button("Sign In").withFrame(makeRect(350, 350, 120, 30)));
    safari.addWindow(std::move(win));
    scene.addApp(std::move(safari));
    return scene;
}

// TextEdit in front and the system's password dialog over it, owned by a process of its own.
Scene passwordDialog() {
    Scene scene = Scene::standard();
    for (auto& app : scene.apps) app.frontmost = false;
    auto editor = Scenes::textEditor("Notes", "Hello");
    editor.frontmost = true;
    scene.addApp(std::move(editor));
    auto agent = AppSpec::make("SecurityAgent", "com.apple.SecurityAgent", "security");
    auto dialog = WindowSpec::dialog("security.dialog", "", makeRect(520, 300, 400, 200));
    // The higher layer puts the dialog over the editor's window. Its field belongs to another
    // process than the front app, so the front app's tree does not lead to it.
    dialog.layer = 8;
    dialog.holdsKeyboard = true;
    dialog.shown = true;
    dialog.add(NodeSpec::staticText("Enter your password to allow this.").withFrame(makeRect(540, 320, 360, 20)));
    dialog.add(NodeSpec::secureField("security.password", "hunter2hunter2").withFrame(makeRect(560, 400, 300, 24)));
    agent.addWindow(std::move(dialog));
    scene.addApp(std::move(agent));
    return scene;
}

// System Settings behind Finder, its password field in plain view.
Scene backgroundField() {
    Scene scene = Scene::standard();
    // The password field comes with the library's settings scene, and maskCases names its place as
    // 500, 360. Moving it in the library means changing the case as well.
    scene.addApp(Scenes::settings());
    return scene;
}

// TextEdit in front with a second window of its own behind its front one,
// a password field in plain view in it.
Scene secondWindow() {
    Scene scene = Scene::standard();
    for (auto& app : scene.apps) app.frontmost = false;
    auto editor = Scenes::textEditor("Notes", "Hello");
    editor.frontmost = true;
    // The window reaches from 900 to 1380 and the field in it from 980 to 1280, placed to the
    // right where the editor's front window does not cover it.
    auto win = WindowSpec::make("Sign in", makeRect(900, 300, 480, 300), "editor.signin");
    win.add(NodeSpec::secureField("editor.password", "hunter2hunter2").withFrame(makeRect(980, 400, 300, 24)));
    editor.addWindow(std::move(win));
    scene.addApp(std::move(editor));
    return scene;
}

// The picture shows black over the field (global points) and not beside it.
void expectMasked(const ToviCore::Observation& obs, const ToviCore::Rect& field) {
    ASSERT_TRUE(obs.screenshot);
    const auto picture = decoded(obs.screenshot->jpeg);
    ASSERT_FALSE(picture.empty());
    const auto f = obs.map.toImage(field);
    // Fifteen points, out to a twentieth of the width from either end, so a mask that is shifted
    // or too narrow is noticed.
    for (double fx : {0.05, 0.3, 0.5, 0.7, 0.95})
        for (double fy : {0.2, 0.5, 0.8}) {
            const auto c = picture.pixel(int(f.x + f.w * fx), int(f.y + f.h * fy));
            EXPECT_LT(int(c.red) + c.green + c.blue, 30) << fx << " " << fy;
        }
    // Twelve pixels to the left of the field the picture must be bright. A new scene therefore
    // needs something light on that side.
    const auto beside = picture.pixel(int(f.x - 12), int(f.y + f.h / 2));
    EXPECT_GT(int(beside.red) + beside.green + beside.blue, 300);
}

// One scene with a secure field in it. The scene is kept as a function, so that each test builds a
// fresh one instead of sharing one that an earlier desk has used.
struct MaskCase {
    const char* name;
    Scene (*scene)();
    ToviCore::Rect field;  // global points
};

// The cases differ in who owns the field: the front window, another process over it, an app
// behind, or a second window of the front app. Three tests run over this list, so a case added
// here is checked in full looks, picture-only looks and frames.
const std::vector<MaskCase>& maskCases() {
    static const std::vector<MaskCase> cases = {
        {"a sign-in page", signInPage, {350, 300, 300, 24}},
        {"a system password dialog", passwordDialog, {560, 400, 300, 24}},
        {"a field in a background app's window", backgroundField, {500, 360, 300, 24}},
        {"a field in the front app's other window", secondWindow, {980, 400, 300, 24}},
    };
    return cases;
}

TEST(ScreenPerceiver, SecureFieldsOfEveryVisibleWindowAreBlackInEveryLook) {
    for (const auto& c : maskCases()) {
        SCOPED_TRACE(c.name);
        Desk desk(c.scene());
        // The full look reads the front app's tree and can learn of some fields from it. The
        // picture-only look lists no elements, and its picture must be blacked out all the same.
        for (const auto& options : {fullLook(false), ToviCore::ObserveOptions::picture(fullLook(false))}) {
            SCOPED_TRACE(options.elements ? "full look" : "picture only");
            expectMasked(desk.perceiver->observe(options), c.field);
        }
    }
}

TEST(ScreenPerceiver, EveryLookWithAPictureListsTheSecureFieldsItBlackedOut) {
    for (const auto& c : maskCases()) {
        SCOPED_TRACE(c.name);
        Desk desk(c.scene());
        for (const auto& options : {fullLook(false), ToviCore::ObserveOptions::picture(fullLook(false))}) {
            SCOPED_TRACE(options.elements ? "full look" : "picture only");
            const auto obs = desk.perceiver->observe(options);
            const auto field = obs.map.toImage(c.field);
            // The listed frame must cover the field in picture pixels, with one pixel of slack on
            // each side for rounding. It may be larger than the field, but not smaller by more
            // than that.
            bool listed = false;
            for (const auto& r : obs.secureFrames)
                listed = listed || (r.x <= field.x + 1 && r.y <= field.y + 1 && r.x + r.w >= field.x + field.w - 1 &&
                                    r.y + r.h >= field.y + field.h - 1);
            EXPECT_TRUE(listed);
        }
    }
}

TEST(ScreenPerceiver, SecureFieldsAreBlackInTheNewestFrame) {
    for (const auto& c : maskCases()) {
        SCOPED_TRACE(c.name);
        Desk desk(c.scene());
        desk.perceiver->start();
        ASSERT_TRUE(framesShowing(desk));
        // An edge of 1440 is the display's own width, so the frame is not scaled and one pixel
        // stands for one point.
        const auto jpeg = desk.perceiver->newestFrameJPEG(0.8, 1440);
        ASSERT_TRUE(jpeg);
        // A frame comes as a bare JPEG. It is wrapped in an observation with a map of 1 to 1, so
        // that the same check can be used as for looks.
        ToviCore::Observation shown;
        shown.map = {.displayFrame = {0, 0, 1440, 900}, .imageWidth = 1440, .imageHeight = 900};
        shown.screenshot = ToviCore::Screenshot{*jpeg, 1440, 900};
        expectMasked(shown, c.field);
    }
}

// The front window holds more nodes than the scan asks in all, an app behind
// it a password field. The look's reading has walked the front window, so
// the scan has its whole budget for the window behind.
TEST(ScreenPerceiver, TheScanLeavesOutTheWindowsTheReadingWalked) {
    Scene scene = backgroundField();
    for (auto& app : scene.apps) app.frontmost = false;
    auto& crowded = scene.addApp(AppSpec::make("Crowded", "com.example.crowded", "crowded"));
    crowded.frontmost = true;
    auto& win = crowded.addWindow(WindowSpec::make("Crowded", makeRect(980, 100, 440, 700), "crowded.window"));
    // With the default limit of 3000 nodes this makes 3010 groups. Taking the number from Limits
    // keeps the window too large for the scan when the limit is changed.
    const std::size_t groups = SecureScan::Limits{}.nodes + 10;
    // Forty groups to a row, 10 points apart, and rows 8 points apart. The last of the 3010 is in
    // row 75 at y = 110 + 75 * 8 = 710, still inside the window, which ends at 800; groups off the
    // display would not strain the scan in the same way.
    for (std::size_t i = 0; i < groups; ++i)
        win.add(NodeSpec::group().withFrame(makeRect(990 + double(i % 40) * 10, 110 + double(i / 40) * 8, 8, 6)));
    Desk desk(scene);
    const auto obs = desk.perceiver->observe(fullLook(false));
    ASSERT_EQ(obs.app->name, "Crowded");
    // The field is in the app behind. If the scan walked the crowded window as well, its node
    // budget would be spent there and this field would stay readable.
    expectMasked(obs, {500, 360, 300, 24});
}

// A window whose tree is thin is read again once, in case it is still being
// built; a later look at the same window takes its thin reading as it is.
TEST(ScreenPerceiver, AThinWindowIsReadAgainOnlyOnce) {
    Scene scene = Scene::standard();
    for (auto& app : scene.apps) app.frontmost = false;
    auto& bare = scene.addApp(AppSpec::make("Bare", "com.example.bare", "bare"));
    bare.frontmost = true;
    auto& win = bare.addWindow(WindowSpec::make("Bare", makeRect(100, 100, 500, 400), "bare.window"));
    // A single button makes the tree thin enough to be taken for one that is still being built.
    win.add(NodeSpec::button("Only").withFrame(makeRect(120, 140, 80, 24)));
    Desk desk(scene);
    const auto options = ToviCore::ObserveOptions::elementsOnly();
    EXPECT_EQ(desk.perceiver->observe(options).timings.at("axRetry"), 1);
    for (int i = 0; i < 2; ++i) {
        // Two seconds are past the age at which a reading is reused here, so both later looks read
        // the window again. That they do so without a retry shows that the window is remembered,
        // not just its reading.
        desk.clock.advance(2);
        const auto again = desk.perceiver->observe(options);
        EXPECT_EQ(again.timings.at("axRetry"), 0);
        EXPECT_EQ(again.timings.at("axCached"), 0);  // read, not reused
    }
}

}  // namespace
}  // namespace ToviSense
