// The step pipeline's own time for one click on a listed button of a look
// of 220 buttons read by ScreenPerceiver from the simulated desktop: the
// engine's checks, the safety policy with the task's ledger, the step
// record, its event and its audit line; the actuator answers at once, so
// neither it nor the app is measured (goal: median under 1 ms).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviAgent/Steps/StepRunner.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/LiveSystem/LiveGate.h"
#include "ToviSense/Perception/ScreenPerceiver.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "bench/CrowdedScene.h"

namespace {

using namespace ToviPlatform;
using namespace ToviSim;

// Look, gate, audit log and runner are built once before the loop, so the timed part is the
// execute call, its result check and the step counter.
void clickThroughThePipeline(benchmark::State& state) {
    ToviCore::ManualClock clock{10};
    const auto look = std::make_shared<const ToviCore::Observation>(crowdedLook(clock));
    std::int64_t buttonID = 0;
    // The id stays 0 when no label matches; if several matched, the last would win.
    for (const auto& e : look->elements)
        if (e.label == "Button 115") buttonID = e.id;
    // Stops before the audit folder exists, so this return leaves nothing to remove. A shorter
    // look would time a smaller case than the one named.
    if (buttonID == 0 || look->elements.size() < 220) {
        state.SkipWithError("the look did not list the buttons");
        return;
    }
    // Copied so that the provider's callback holds its own value and names the look's own app as
    // the front one.
    const auto front = look->app;
    auto gate =
        std::make_shared<ToviKit::LiveGate>(ToviReflex::SafetyPolicy(ToviReflex::Autonomy::balanced, "Tovi"),
                                            std::make_shared<ToviKit::AppOnlyProvider>(ToviKit::AppOnlyProvider::Parts{
                                                .frontApp = [front] { return front; }, .clock = clock}),
                                            nullptr);
    (void)gate->beginTask();
    // The process id keeps two runs at once apart; repetitions in one process share the path,
    // which each removes at its end.
    const auto folder = std::filesystem::temp_directory_path() / ("tovi-step-bench-" + std::to_string(::getpid()));
    auto audit = std::make_shared<ToviAgent::AuditLog>(folder, false, ToviAgent::AuditLog::defaultMaxBytes, clock);
    ToviAgent::StepRunner runner({.gate = gate,
                                  .actuator = std::make_shared<AnsweringActuator>(),
                                  .clock = clock,
                                  .sleeper = clock,
                                  .emit = [](const ToviAgent::AgentEvent&, const ToviAgent::StepRunner::TaskPtr&) {},
                                  .enqueue = [](const ToviAgent::AgentEvent&, const ToviAgent::StepRunner::TaskPtr&) {},
                                  .audit = [audit] { return audit; }});
    auto newTask = [&] {
        auto task = ToviAgent::TaskContext::make({.text = "click Button 115",
                                                  .kind = "model",
                                                  .t0 = clock.now(),
                                                  .clock = clock,
                                                  .sleeper = clock,
                                                  .wall = clock});
        // Tasks share the one look through its pointer, and picturedID is set to the same look's
        // id, under the task's lock.
        task->setCurrent(look);
        std::lock_guard<std::mutex> guard(task->lock);
        task->picturedID = look->id;
        return task;
    };
    auto task = newTask();
    const ToviCore::Action click = ToviCore::Action::Click{ToviCore::Target::element(buttonID)};
    std::int64_t steps = 0;
    for (auto _ : state) {
        const ToviAgent::StepOutcome out = runner.execute(click, task);
        if (!out.result.ok) {
            state.SkipWithError(("the click did not go through: " + out.result.message).c_str());
            // Leaves the loop instead of returning, so the flush and the folder's removal below
            // still run.
            break;
        }
        benchmark::DoNotOptimize(out);
        // A new task replaces the old after steps 512, 1024 and so on, so what a task gathers
        // spans at most 512 clicks; the timer is paused while it is built.
        if (++steps % 512 == 0) {
            state.PauseTiming();
            task = newTask();
            state.ResumeTiming();
        }
    }
    // Flushed before the folder goes, so that audit lines still waiting are not written after its
    // removal.
    audit->flush();
    std::filesystem::remove_all(folder);
}
// Five repetitions give the median that the goal is set on; single runs are not reported.
BENCHMARK(clickThroughThePipeline)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
