// The tour's tasks (the library scripts that say what they show), each run
// through the whole running system on virtual time, with their cost measured
// on a clock that runs with both: the virtual waits (settling, the busy wait,
// the window grace) and the real work (looks, judgements, acts). So a step
// costs what it would on a Mac as quick as this machine, the model's time
// left out. Goal: the agent's own time per step (look, gate, act, settle and
// the waits of the tool call) at most 60 ms median, and no step over 1.6 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ToviKit/Assembly/tests/TaskDesk.h"
#include "bench/Medians.h"

namespace {

using Bench::median;
using ToviKit::Testing::TaskDesk;

// Virtual time plus the real time since it was made.
class SpentTime final : public ToviCore::Clock {
public:
    SpentTime() : start_(ToviCore::systemTime().clock.now()) {}
    [[nodiscard]] double now() const override {
        const double work = ToviCore::systemTime().clock.now() - start_;
        return (waits_ ? waits_->now() : 0) + work;
    }
    void addWaitsOf(const ToviCore::Clock& waits) { waits_ = &waits; }

private:
    const ToviCore::Clock* waits_ = nullptr;
    double start_;
};

std::vector<ToviKit::ModelScript> tourStops() {
    std::vector<ToviKit::ModelScript> stops;
    for (const auto& script : ToviKit::libraryScripts())
        if (!script.shows.empty()) stops.push_back(script);
    return stops;
}

void BM_TourTasks(benchmark::State& state) {
    const auto stops = tourStops();
    std::vector<double> medians, longest, over, saveTask;
    std::map<std::string, std::vector<double>> parts;  // ms by where they went, every step
    double steps = 0;
    for (auto _ : state) {
        std::vector<double> agent;
        for (const auto& stop : stops) {
            state.PauseTiming();
            SpentTime spent;
            auto desk = std::make_unique<TaskDesk>(stop, ToviAgent::EngineSettings{}, ToviUI::UIAutonomy::balanced,
                                                   nullptr, &spent, 50);
            spent.addWaitsOf(desk->time);
            state.ResumeTiming();
            const auto record = desk->system->run(stop.request);
            state.PauseTiming();
            if (record.state != ToviAgent::TaskState::done) {
                state.SkipWithError(("the tour's task did not finish: " + stop.request).c_str());
                return;
            }
            const auto cost = desk->system->lastCost();
            ToviKit::StepTimes whole = cost.outside;
            for (const auto& step : cost.steps) {
                const auto& t = step.times;
                agent.push_back(t.agentMS());
                for (const auto& [name, ms] : {std::pair{"look", t.lookMS},
                                               {"gate", t.gateMS},
                                               {"act", t.actMS},
                                               {"settle", t.settleMS},
                                               {"wait", t.waitMS}})
                    parts[name].push_back(ms);
                whole += t;
            }
            if (stop.scene == "desktop") saveTask.push_back(whole.agentMS());
            desk.reset();
            state.ResumeTiming();
        }
        medians.push_back(median(agent));
        longest.push_back(*std::max_element(agent.begin(), agent.end()));
        over.push_back(
            static_cast<double>(std::count_if(agent.begin(), agent.end(), [](double ms) { return ms > 1600; })));
        steps = static_cast<double>(agent.size());
    }
    state.counters["agent_ms_per_step_median"] = median(medians);
    state.counters["agent_ms_longest_step"] = median(longest);
    state.counters["steps_over_1600ms"] = median(over);
    for (const auto& [name, values] : parts) state.counters[name + "_ms_median"] = median(values);
    // "open TextEdit, add a line to the report and save it": the agent's own time for the whole task.
    state.counters["save_task_agent_ms"] = median(saveTask);
    state.counters["steps"] = steps;
}
BENCHMARK(BM_TourTasks)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
