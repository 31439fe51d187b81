// The window's model applying one engine event's worth of changes (goal:
// under 20 µs median): the phase, the status line (with accented letters,
// so the canonical comparison runs), the running flag, the running task's
// step edited in place in a conversation of 5 tasks of 20 steps, the
// pointer and its tick, the progress message; every field watched by three
// observers and a tracked scope read again after each change, as views do.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ToviUI/State/AppModel.h"

namespace {

using namespace ToviUI;

std::vector<UITask> conversation() {
    std::vector<UITask> tasks;
    for (int t = 0; t < 5; ++t) {
        UITask task{.id = "TASK-" + std::to_string(t),
                    .text = "Put the quarterly figures into the report",
                    .spoken = false,
                    .instant = false,
                    .state = UITaskState::done,
                    .reply = "The figures are in the report.",
                    .steps = {},
                    .timings = {},
                    .started = ToviPlatform::Date{1.8e9},
                    .progress = ""};
        for (int s = 0; s < 20; ++s)
            task.steps.push_back({.id = "STEP-" + std::to_string(t) + "-" + std::to_string(s),
                                  .symbol = "cursorarrow.click",
                                  .title = "Click “Insert” in Numbers",
                                  .detail = "",
                                  .ok = true,
                                  .ms = 120,
                                  .started = std::nullopt});
        tasks.push_back(std::move(task));
    }
    tasks.back().state = UITaskState::running;
    return tasks;
}

void applyOneEngineEvent(benchmark::State& state) {
    auto scheduler = std::make_shared<ManualUIScheduler>();
    AppModel model(scheduler);
    model.announce = [](const std::string&) {};
    model.tasks.set(conversation());
    int heard = 0;
    std::vector<Observation> observers;
    for (int i = 0; i < 3; ++i) {
        observers.push_back(model.phase.observe([&] { ++heard; }));
        observers.push_back(model.statusLine.observe([&] { ++heard; }));
        observers.push_back(model.isRunning.observe([&] { ++heard; }));
        observers.push_back(model.tasks.observe([&] { ++heard; }));
        observers.push_back(model.pointer.observe([&] { ++heard; }));
        observers.push_back(model.pointerTick.observe([&] { ++heard; }));
        observers.push_back(model.message.observe([&] { ++heard; }));
    }
    TrackedScope view;
    const auto read = [&] {
        benchmark::DoNotOptimize(model.presenceMood());
        benchmark::DoNotOptimize(model.statusLine.get().size());
    };
    view = track(read, [] {});
    const std::string lines[] = {"Clicking “Insert” in Numbers — café", "Typing into the cell — résumé"};
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        const double x = odd ? 400 : 410;
        model.phase.set(odd ? UIPhase::acting : UIPhase::settling);
        model.statusLine.set(lines[odd ? 0 : 1]);
        model.isRunning.set(true);
        model.tasks.modify([&](std::vector<UITask>& tasks) {
            auto& step = tasks.back().steps.back();
            step.ok = odd;
            step.ms = x;
        });
        model.pointer.set(UIPoint{x, 300});
        model.pointerTick.modify([](std::int64_t& tick) { ++tick; });
        model.showMessage(lines[odd ? 0 : 1], UIMessageKind::progress);
        view = track(read, [] {});
    }
    benchmark::DoNotOptimize(heard);
}

BENCHMARK(applyOneEngineEvent)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
