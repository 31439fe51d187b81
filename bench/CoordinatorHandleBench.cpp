// handle() of a control phrase: the decision and the control performed at
// once, on the main thread, with nothing running. Goal: a median of at most
// 50 µs (counter median_us).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "QuietEngine.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviUI/State/UIScheduler.h"

namespace {

// Each call of handle() is timed on its own, six samples to a round. The time the library reports
// also covers draining the executor and keeping the samples, so median_us is the figure to hold
// against the goal.
void CoordinatorHandleControlPhrase(benchmark::State& state) {
    ToviPlatform::ManualMainExecutor main;
    auto apps = std::make_shared<ToviReflex::StaticAppDirectory>(
        std::vector<std::string>{"Safari", "Notes", "Mail", "Finder", "Calculator", "Music", "Terminal"},
        std::vector<std::string>{"Safari", "Finder", "Mail"});
    ToviKit::ToviSettings settings;
    settings.provider = ToviUI::UIProvider::anthropic;
    // The engine is the quiet one and the clock reads 0.0 at every call, so as far as this clock
    // tells, no time passes between phrases.
    auto coordinator = ToviKit::Coordinator::make({
        .model = std::make_shared<ToviUI::AppModel>(std::make_shared<ToviUI::ManualUIScheduler>()),
        .main = &main,
        .engine = std::make_shared<Bench::QuietEngine>(),
        .router = std::make_shared<ToviKit::ReflexRouting>(
            std::make_shared<ToviReflex::IntentRouter>(apps, std::string(ToviPlatform::AssistantName::display))),
        .settings = settings,
        .deps = {.clock = [] { return 0.0; }},
    });
    // Resuming directly follows pausing, and every round runs the same six phrases in the same
    // order.
    const std::vector<std::string> phrases{"pause listening",  "resume listening", "show the window",
                                           "new conversation", "dismiss",          "never mind"};
    std::vector<double> times;
    for (auto _ : state) {
        for (const auto& phrase : phrases) {
            const auto start = std::chrono::steady_clock::now();
            auto outcome = coordinator->handle(phrase, ToviKit::Coordinator::Source::typed);
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(outcome);
            times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
        // The manual executor runs posted work only when told to. Draining it here keeps that work
        // out of the samples and stops it from piling up over the rounds.
        main.runUntilIdle();
    }
    // The middle is taken by index: of 12 sorted samples it is times[6], the seventh smallest,
    // with no averaging of the two middle ones. With no samples the counter is 0.
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = times.empty() ? 0 : times[times.size() / 2];
}
BENCHMARK(CoordinatorHandleControlPhrase)->Unit(benchmark::kMicrosecond);

}  // namespace
