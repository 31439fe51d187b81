// Looks at the simulated desktop: complete observations for each scene of
// the library, secure fields black, elements the actuator can find again,
// and a canvas app read from its pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviPlatform/Sim/Scenes.h"
#include "ToviPlatform/Sim/SimDesktop.h"
#include "ToviSense/Perception/ScreenPerceiver.h"

namespace ToviSense {
namespace {

using namespace ToviPlatform;
using namespace ToviPlatform::Sim;

ToviCore::ObserveOptions fullLook() {
    ToviCore::ObserveOptions o;
    o.screenshot = true;
    o.elements = true;
    o.maxEdge = 1568;
    o.quality = 0.8;
    o.maxElements = 220;
    o.axBudgetMS = 400;
    o.seen = true;
    o.seenTags = true;
    o.seenWait = true;
    return o;
}

struct Desk {
    ToviCore::ManualClock clock{10};
    std::unique_ptr<SimDesktop> sim;
    std::unique_ptr<ScopedDesktop> scoped;
    std::unique_ptr<ScreenPerceiver> perceiver;

    explicit Desk(const Scene& scene) {
        sim = std::make_unique<SimDesktop>(clock, scene);
        scoped = std::make_unique<ScopedDesktop>(sim->desktop());
        perceiver = std::make_unique<ScreenPerceiver>(ScreenPerceiver::Setup{.clock = &clock, .sleeper = &clock});
    }
    ~Desk() { perceiver.reset(); }
};

Picture decoded(const ToviCore::Observation& obs) {
    auto d = Jpeg::decode(obs.screenshot->jpeg);
    return std::holds_alternative<Picture>(d) ? std::get<Picture>(d) : Picture();
}

TEST(ScreenPerceiver, EveryLibrarySceneGivesACompleteLook) {
    struct Case {
        const char* name;
        AppSpec app;
    };
    std::vector<Case> cases{{"editor", Scenes::textEditor("Notes", "Dear Ada")},
                            {"browser", Scenes::browser()},
                            {"terminal", Scenes::terminal()},
                            {"finder", Scenes::fileBrowser()},
                            {"settings", Scenes::settings()}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene = Scene::standard();
        c.app.frontmost = true;
        scene.addApp(c.app);
        Desk desk(scene);
        auto options = fullLook();
        options.seen = false;
        const auto obs = desk.perceiver->observe(options);
        EXPECT_GE(obs.id, 1u);
        ASSERT_TRUE(obs.app);
        EXPECT_EQ(obs.app->name, c.app.name);
        ASSERT_TRUE(obs.screenshot);
        EXPECT_EQ(obs.screenshot->width, obs.map.imageWidth);
        EXPECT_EQ(obs.map.displayFrame, (ToviCore::Rect{0, 0, 1440, 900}));
        ASSERT_FALSE(obs.elements.empty());
        for (std::size_t i = 0; i < obs.elements.size(); ++i) {
            EXPECT_EQ(obs.elements[i].id, std::int64_t(i + 1));
            EXPECT_LE(obs.elements[i].frame.x + obs.elements[i].frame.w,
                      obs.map.imageWidth + 1e-6 + obs.elements[i].frame.w);
        }
        ASSERT_FALSE(obs.windows.empty());
        EXPECT_EQ(obs.windows.front().app, c.app.name);
        EXPECT_TRUE(obs.timings.count("axWaitMS"));
        EXPECT_TRUE(obs.timings.count("look"));
        // The actuator finds every listed element again through the registry.
        auto snapshot = ToviAX::AXElementRegistry::shared().snapshot(obs.id);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->pid, obs.app->pid);
        for (const auto& e : obs.elements) EXPECT_TRUE(snapshot->entries.count(e.id)) << e.id;
        EXPECT_FALSE(snapshot->windows.empty());
    }
}

TEST(ScreenPerceiver, LooksAreNumberedAndTimedAndPictureOnlyLooksAreNotRegistered) {
    Scene scene = Scenes::workday();
    Desk desk(scene);
    auto options = fullLook();
    options.seen = false;
    const auto first = desk.perceiver->observe(options);
    desk.clock.advance(2);
    options.pictureOnly = true;
    const auto second = desk.perceiver->observe(options);
    EXPECT_EQ(second.id, first.id + 1);
    EXPECT_EQ(second.time, first.time + 2);
    EXPECT_FALSE(ToviAX::AXElementRegistry::shared().snapshot(second.id));
    EXPECT_FALSE(first.otherApps.empty());
    EXPECT_FALSE(first.dock.empty());
}

TEST(ScreenPerceiver, SecureFieldsAreBlackInTheScreenshot) {
    Scene scene = Scene::standard();
    auto app = Scenes::settings();
    app.frontmost = true;
    scene.addApp(app);
    Desk desk(scene);
    auto options = fullLook();
    options.seen = false;
    const auto obs = desk.perceiver->observe(options);
    const ToviCore::UIElementInfo* secure = nullptr;
    for (const auto& e : obs.elements)
        if (e.secure) secure = &e;
    ASSERT_NE(secure, nullptr);
    const auto picture = decoded(obs);
    ASSERT_FALSE(picture.empty());
    const auto c = picture.pixel(int(secure->frame.midX()), int(secure->frame.midY()));
    EXPECT_LT(int(c.red) + c.green + c.blue, 30);
}

TEST(ScreenPerceiver, ACanvasAppIsReadFromItsPixelsWithStableIdsAndTags) {
    Scene scene = Scene::standard();
    auto& app = scene.addApp(AppSpec::make("Sketch", "com.example.sketch", "sketch"));
    app.frontmost = true;
    app.faults.axDisabled = true;
    auto& win = app.addWindow(WindowSpec::make("Board", makeRect(100, 100, 600, 400), "board"));
    win.add(NodeSpec::staticText("Quarterly Plan").withFrame(makeRect(140, 170, 200, 24)));
    win.add(NodeSpec::make("AXImage", "Tools").withFrame(makeRect(500, 300, 32, 32)));
    Desk desk(scene);
    const auto first = desk.perceiver->observe(fullLook());
    const ToviCore::UIElementInfo* plan = nullptr;
    bool icon = false;
    for (const auto& e : first.elements) {
        EXPECT_TRUE(e.seen);
        EXPECT_GE(e.id, 1001);
        if (e.label == "Quarterly Plan") plan = &e;
        icon = icon || e.role == "icon";
    }
    ASSERT_NE(plan, nullptr);
    EXPECT_TRUE(icon);
    ASSERT_TRUE(first.untaggedJPEG);
    EXPECT_NE(*first.untaggedJPEG, first.screenshot->jpeg);
    EXPECT_EQ(first.timings.at("seenReuse"), 0);
    desk.clock.advance(1);
    const auto second = desk.perceiver->observe(fullLook());
    const ToviCore::UIElementInfo* again = nullptr;
    for (const auto& e : second.elements)
        if (e.label == "Quarterly Plan") again = &e;
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->id, plan->id);
    EXPECT_EQ(second.timings.at("seenReuse"), 1);  // nothing changed: the reading is reused
}

}  // namespace
}  // namespace ToviSense
