// The whole running system built and started on a library scene, then shut
// down. Goals: Coordinator::live to ready (built and started) in at most
// 150 ms, shutdown in at most 600 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/ModelServer/ServerProbe.h"
#include "ToviKit/Secrets/MemorySecrets.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/System/Timebase.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviUI/State/UIScheduler.h"

namespace {

// Everything one round needs, in an order that matters: members are built from top to bottom and
// destroyed in reverse. The simulated desktop uses timebase and home, installed uses the desktop,
// and the coordinator comes last.
struct Round {
    ToviCore::SleeperTimebase timebase{ToviCore::systemTime().clock, ToviCore::systemTime().sleeper};
    // The process id keeps two benchmark processes apart. Rounds within one process share the
    // path, so each must remove the folder before the next begins.
    std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("tovi-live-bench-" + std::to_string(::getpid()));
    ToviSim::SimDesktop sim{timebase, ToviSim::Library::named("mail", (home / "Simulated home").string())};
    ToviPlatform::ScopedDesktop installed{sim.desktop()};
    ToviPlatform::ManualMainExecutor main;
    std::shared_ptr<ToviKit::Coordinator> coordinator;

    // Kept apart from construction so that a benchmark can set up the simulated desktop off the
    // clock and time only this.
    void build() {
        auto& time = ToviCore::systemTime();
        ToviKit::ToviSettings settings;
        settings.provider = ToviUI::UIProvider::demo;
        coordinator = ToviKit::Coordinator::live({
            .model = std::make_shared<ToviUI::AppModel>(std::make_shared<ToviUI::ManualUIScheduler>()),
            .main = &main,
            .storeFolder = home / "Tovi",
            .clock = &time.clock,
            .sleeper = &time.sleeper,
            .wall = &time.wall,
            .secrets = std::make_shared<ToviKit::MemorySecrets>(),
            .settings = settings,
            .serverProbe = std::make_shared<ToviKit::SilentServerProbe>(),
        });
        coordinator->start();
        // Work that starting posts to the manual executor runs only here, so ready means that this
        // work is done too.
        main.runUntilIdle();
    }
    // The coordinator goes first, while its executor, desktop and store folder still exist; the
    // folder is removed after it. When a round has already released the coordinator, the reset
    // does nothing.
    ~Round() {
        coordinator.reset();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
};

// Only build() is timed; the simulated desktop's setup and the whole teardown fall in the pauses.
void CoordinatorLiveToReady(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto round = std::make_unique<Round>();
        state.ResumeTiming();
        round->build();
        state.PauseTiming();
        round.reset();
        state.ResumeTiming();
    }
}
// The number of rounds is fixed because paused work does not count towards the library's time
// target, and it would otherwise choose many more costly rounds.
BENCHMARK(CoordinatorLiveToReady)->Unit(benchmark::kMillisecond)->Iterations(10);

void CoordinatorLiveShutdown(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto round = std::make_unique<Round>();
        round->build();
        state.ResumeTiming();
        // Both the shutdown and the release of this reference to the coordinator are timed; the
        // rest of the round is torn down in the pause.
        round->coordinator->shutdown();
        round->coordinator.reset();
        state.PauseTiming();
        round.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(CoordinatorLiveShutdown)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
