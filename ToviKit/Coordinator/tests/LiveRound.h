#pragma once
// A coordinator built whole by Coordinator::live over a library scene of
// the simulated desktop, on time that jumps to whatever a wait asks for.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ToviKit/Assembly/tests/TaskDesk.h"
#include "ToviKit/Coordinator/Cards.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/ModelServer/ServerProbe.h"
#include "ToviKit/Scripts/ModelScript.h"
#include "ToviKit/Secrets/MemorySecrets.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/UIScheduler.h"

namespace ToviKit::CoordinatorTesting {

// The scripted model playing `text`, a script the test writes; none, and
// a failure, when it cannot be read.
inline std::shared_ptr<ToviCore::ModelBackend> modelPlaying(std::string_view text) {
    const auto read = readScript(text);
    if (const auto* script = std::get_if<ModelScript>(&read)) return scriptedModel(*script);
    ADD_FAILURE() << std::get<std::string>(read);
    return nullptr;
}

// A task on `scene` that waits, ten seconds a step, until it is stopped.
inline std::string waitingScript(const std::string& scene) {
    return "scene: " + scene + R"(
request: wait here until I say stop
computer:
  {"do":"wait","ms":10000}
reply: I waited ten seconds.
computer:
  {"do":"wait","ms":10000}
reply: I waited ten seconds more.
)";
}

struct LiveRound {
    Testing::JumpTime time;
    ToviSense::SeenScheduler scheduler{time, time};
    ToviPlatform::Testing::TemporaryFolder home{"tovi-live"};
    ToviSim::SimDesktop sim;
    ToviPlatform::ScopedDesktop installed{sim.desktop()};
    ToviPlatform::ManualMainExecutor main;
    std::shared_ptr<ToviUI::AppModel> model =
        std::make_shared<ToviUI::AppModel>(std::make_shared<ToviUI::ManualUIScheduler>());
    std::shared_ptr<Coordinator> coordinator;
    std::optional<ToviAgent::TaskRecord> returned;

    // `user` none: the engine asks through the window's cards. `adjust`
    // changes the setup before the coordinator is built; waits of `far`
    // seconds or more wait for an answer instead of jumping.
    explicit LiveRound(std::shared_ptr<ToviCore::ModelBackend> backend, ToviAgent::AgentEventHandler onEvent = {},
                       const std::string& scene = "settings", std::shared_ptr<ToviCore::UserLink> user = nullptr,
                       const std::function<void(Coordinator::LiveSetup&)>& adjust = {},
                       double far = Testing::JumpTime::farSeconds)
        : time(100, far), sim(time, ToviSim::Library::named(scene, home.path().string())) {
        ToviSettings settings;
        settings.provider = ToviUI::UIProvider::demo;
        Coordinator::LiveSetup setup{
            .model = model,
            .main = &main,
            .storeFolder = home.path() / "Tovi",
            .clock = &time,
            .sleeper = &time,
            .wall = &time,
            .user = std::move(user),
            .backend = std::move(backend),
            .secrets = std::make_shared<MemorySecrets>(),
            .settings = settings,
            .serverProbe = std::make_shared<SilentServerProbe>(),
            .onEvent = std::move(onEvent),
            .scheduler = &scheduler,
            .settlePollMS = 250,
            // Time jumps: the screen's frames come once, not once each jump.
            .frameInterval = Testing::JumpTime::farSeconds,
        };
        if (adjust) adjust(setup);
        coordinator = Coordinator::live(std::move(setup));
        coordinator->app.onTaskReturned = [this](const ToviAgent::TaskRecord& record) { returned = record; };
    }
    ~LiveRound() {
        if (coordinator) coordinator->shutdown();
        coordinator.reset();
    }

    // The request's task, run to its end on the main thread.
    std::optional<ToviAgent::TaskRecord> ask(const std::string& text) {
        returned.reset();
        (void)coordinator->handle(text, Coordinator::Source::typed);
        return taskReturned();
    }
    // Runs the main thread until a task queued before returned.
    std::optional<ToviAgent::TaskRecord> taskReturned() {
        EXPECT_TRUE(ToviTesting::eventually([&] {
            main.runUntilIdle();
            return returned.has_value();
        }));
        return std::exchange(returned, std::nullopt);
    }
};

}  // namespace ToviKit::CoordinatorTesting
