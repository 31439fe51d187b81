// The running system's engine and gate as the programs build them: the
// camera, the screen watch, the check that a look is still of the app in
// front, the app a step's input reaches, and the app's own windows that let
// clicks through.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviKit/Assembly/tests/TaskDesk.h"
#include "ToviKit/Settings/ToviSettings.h"
#include "ToviPlatform/Desktop/TextRecognizer.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviKit {
namespace {

using Testing::TaskDesk;

ModelScript scriptOf(std::string_view text) {
    auto read = readScript(text);
    if (const auto* error = std::get_if<std::string>(&read)) ADD_FAILURE() << *error;
    return std::get_if<ModelScript>(&read) ? std::get<ModelScript>(std::move(read)) : ModelScript{};
}

// The first screen the model was sent with the request.
std::string firstScreen(const TaskDesk& desk) {
    const auto requests = desk.model->requests();
    if (requests.empty()) return {};
    std::string out;
    for (const auto& message : requests.front().messages)
        for (const auto& part : message.parts)
            if (const auto* text = part.asText()) out += text->text + "\n";
    return out;
}

TEST(RunningSystemParts, TheModelLooksThroughTheCamera) {
    const auto script = scriptOf(R"(scene: editor
request: read the recipe I am holding up
computer:
  {"do":"camera"}
reply: It is a lemon cake.
)");
    ToviAgent::EngineSettings settings;
    // Time jumps here: the picture is waited for, however long it takes.
    settings.firstCameraWaitMS = settings.cameraWaitMS = 2 * Testing::JumpTime::farSeconds * 1000;
    TaskDesk desk(script, settings);
    const auto record = desk.system->run(script.request);
    EXPECT_EQ(record.state, ToviAgent::TaskState::done);
    EXPECT_NE(desk.conversation().find("took a picture with the camera"), std::string::npos) << desk.conversation();
}

// With the screen watched, its frames started by the task's first look, the
// model hears after a step what changed on the screen since its last look, as
// a reliable report.
TEST(RunningSystemParts, TheScreenWatchTellsTheModelWhatChangedAfterAStep) {
    const auto script = scriptOf(R"(scene: editor
request: add a line to the report
computer:
  {"do":"key","keys":"cmd+down"}
  {"do":"type","text":"\nSigned off by Sam."}
reply: I added the line.
)");
    ToviAgent::EngineSettings settings;
    settings.watchScreen = true;
    TaskDesk desk(script, settings);
    ToviSettings chosen;
    chosen.watchScreen = true;
    chosen.readPictures = false;
    desk.system->live()->apply(chosen);  // as the settings do
    const auto record = desk.system->run(script.request);
    EXPECT_EQ(record.state, ToviAgent::TaskState::done);
    const auto conversation = desk.conversation();
    EXPECT_NE(conversation.find("pixels changed"), std::string::npos) << conversation;
    EXPECT_EQ(conversation.find("changes are unknown"), std::string::npos) << conversation;
}

// A look taken ahead of the request is of the app in front then; once the
// person has brought another app to the front, the task looks again.
TEST(RunningSystemParts, ALookTakenAheadIsLeftOnceAnotherAppIsInFront) {
    const auto script = scriptOf(R"(scene: desktop
request: which app is in front
reply: TextEdit.
)");
    TaskDesk desk(script);
    auto& engine = desk.system->engine();
    engine.prepare(false);
    ASSERT_TRUE(ToviTesting::eventually([&] { return engine.prepared().has_value(); }));
    ASSERT_EQ(engine.prepared()->obs->app->name, "Safari");
    desk.sim->apply(ToviSim::Effect::activateApp("textedit"));
    (void)desk.system->run(script.request);
    EXPECT_NE(firstScreen(desk).find("App: TextEdit"), std::string::npos) << firstScreen(desk);
}

// A step that names no target goes to the app of the look, which the
// actuator brings back to the front: the gate judges it for that app, not
// for the one the person brought to the front since the look.
TEST(RunningSystemParts, AStepIsJudgedForTheAppItsInputReaches) {
    TaskDesk desk(scriptOf("scene: desktop\nrequest: type hello\nreply: Done.\n"));
    const auto look = desk.system->perceiver().observe({});
    ASSERT_EQ(look.app->name, "Safari");
    desk.sim->apply(ToviSim::Effect::activateApp("textedit"));
    const ToviCore::Action typing(ToviCore::Action::Type{.text = "hello"});
    EXPECT_EQ(desk.system->appOnly()->inputApp(look)->name, "Safari");
    const auto verdict = desk.system->gate().assess(typing, &look, "type hello");
    EXPECT_TRUE(verdict.isAllow()) << (verdict.confirmRequest() ? verdict.confirmRequest()->question : "denied");
}

// A step that comes without a look is judged for the app its input would
// reach: a panel of another app that holds the keyboard, not the app in
// front behind it.
TEST(RunningSystemParts, AStepWithoutALookIsJudgedForThePanelThatHoldsTheKeyboard) {
    TaskDesk desk(scriptOf("scene: desktop\nrequest: type hello\nreply: Done.\n"), {}, ToviUI::UIAutonomy::balanced, {},
                  nullptr, 250, false, nullptr,
                  [](ToviSim::Scene& scene) { ToviSim::Library::addLauncher(scene).windows.front().shown = false; });
    const ToviCore::Action typing(ToviCore::Action::Type{.text = "hello"});
    ASSERT_EQ(desk.system->appOnly()->observation(typing)->app->name, "Safari");
    desk.sim->apply(ToviSim::Effect::openWindow("spotlight.panel"));
    const ToviCore::Action typingAgain(ToviCore::Action::Type{.text = "hello again"});
    const auto look = desk.system->appOnly()->observation(typingAgain);
    ASSERT_TRUE(look && look->app);
    EXPECT_EQ(look->app->name, "Spotlight");
    EXPECT_NE(look->app->pid, desk.sim->frontmostPid()) << "the app in front stays behind the panel";
}

// The app's own windows that let clicks through (the pointer overlay) take
// no click: a look keeps them out of the windows the actuator may click,
// also when they show up after the system started.
TEST(RunningSystemParts, TheAppsClickThroughWindowsAreNoClickTargets) {
    TaskDesk desk(scriptOf("scene: editor\nrequest: look\nreply: Done.\n"));
    auto overlay = ToviSim::WindowSpec::make("own.overlay", ToviPlatform::makeRect(0, 0, 1440, 900), "own.overlay");
    overlay.layer = 25;
    overlay.ignoresMouse = true;
    desk.sim->addOwnWindow(overlay);
    auto bar = ToviSim::WindowSpec::make("own.bar", ToviPlatform::makeRect(500, 780, 440, 56), "own.bar");
    bar.layer = 3;
    desk.sim->addOwnWindow(bar);
    const auto number = [&](const std::string& key) { return std::int64_t(desk.sim->window(key)->number); };
    const auto look = desk.system->perceiver().observe({});
    const auto snapshot = ToviAX::AXElementRegistry::shared().snapshot(look.id);
    ASSERT_TRUE(snapshot);
    const auto clickable = [&](std::int64_t n) {
        return std::any_of(snapshot->windows.begin(), snapshot->windows.end(),
                           [&](const auto& w) { return std::int64_t(w.windowNumber) == n; });
    };
    EXPECT_FALSE(clickable(number("own.overlay")));
    EXPECT_TRUE(clickable(number("own.bar")));
}

// Stands in for the recogniser: keeps the requests to prepare, reads nothing.
class PreparedLog final : public ToviPlatform::TextRecognizer {
public:
    std::vector<std::string> supportedLanguages() override { return {"en-US"}; }
    std::vector<ToviPlatform::Vision::TextObservation> recognize(const ToviPlatform::Picture&,
                                                                 const ToviPlatform::Vision::TextRequest&) override {
        return {};
    }
    std::vector<ToviPlatform::Vision::DetectedRectangle> detectRectangles(
        const ToviPlatform::Picture&, const ToviPlatform::Vision::RectangleRequest&) override {
        return {};
    }
    void prepare(const ToviPlatform::Vision::TextRequest& request) override {
        std::lock_guard guard(lock_);
        prepared_.push_back(request);
    }
    [[nodiscard]] std::vector<ToviPlatform::Vision::TextRequest> prepared() const {
        std::lock_guard guard(lock_);
        return prepared_;
    }

private:
    mutable std::mutex lock_;
    std::vector<ToviPlatform::Vision::TextRequest> prepared_;
};

// A session whose looks read the screen's picture (compact replies, pictures
// read) starts the recogniser loading when it is built ahead of a request,
// and again when the person begins another request, for the readings its
// looks then ask for. Any other session leaves the recogniser alone.
TEST(RunningSystemParts, ASessionThatReadsPicturesStartsTheRecogniserAhead) {
    struct Case {
        const char* name;
        bool compact;
        bool readPictures;
        bool prepares;
    };
    for (const Case& c : {Case{"compact, reading", true, true, true}, Case{"not compact", false, true, false},
                          Case{"reading off", true, false, false}}) {
        SCOPED_TRACE(c.name);
        const auto script = scriptOf("scene: canvas\nrequest: look\nreply: Done.\n");
        ToviAgent::EngineSettings settings;
        settings.observe.seen = c.readPictures;
        settings.prepareScreen = true;
        TaskDesk desk(script, settings);
        desk.model->client->setForms({.compact = c.compact});
        ToviSettings chosen;
        chosen.readPictures = c.readPictures;
        desk.system->live()->apply(chosen);
        auto recognizer = std::make_shared<PreparedLog>();
        auto withLog = std::make_shared<ToviPlatform::Desktop>(*desk.sim->desktop());
        withLog->textRecognizerFacility = recognizer;
        ToviPlatform::ScopedDesktop scoped(withLog);

        auto& engine = desk.system->engine();
        engine.prepare(false);  // the person begins to type
        ASSERT_TRUE(ToviTesting::eventually([&] { return engine.prepared().has_value(); }));
        (void)desk.system->run(script.request);
        desk.time.sleep(10, nullptr);
        engine.prepare(false);  // and begins again later
        engine.shutdown();
        const auto prepared = recognizer->prepared();
        if (!c.prepares) {
            EXPECT_TRUE(prepared.empty());
            continue;
        }
        ASSERT_EQ(prepared.size(), 2u);
        // The looks' own readings (SeenText's test holds them to be the same).
        EXPECT_EQ(prepared.front().level, ToviPlatform::Vision::RecognitionLevel::accurate);
        EXPECT_FALSE(prepared.front().languageCorrection);
    }
}

}  // namespace
}  // namespace ToviKit
