// A ten-step task on the calculator scene, each step a call of the
// computer tool from the scripted model, run through the whole running
// system on virtual time (waits cost nothing): the agent's own time per step
// (look, gate, act and settle on the real clock; everything but the model;
// goal: median at most 10 ms), and the screen text the model is sent after
// each step beside the first look's.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ToviKit/Assembly/tests/TaskDesk.h"
#include "bench/Medians.h"

namespace {

using Bench::median;

const char* const keys[] = {"1", "2", "+", "3", "4", "=", "×", "2", "=", "−"};

ToviKit::ModelScript tenSteps() {
    std::string text = "scene: calculator\nrequest: add 12 and 34, then double it\n";
    for (const char* key : keys) text += "computer:\n  {\"do\":\"click\",\"id\":\"@" + std::string(key) + "\"}\n";
    text += "reply: (12 + 34) × 2 is 92.\n";
    return std::get<ToviKit::ModelScript>(ToviKit::readScript(text));
}

void run(benchmark::State& state, double settlePollMS) {
    const auto script = tenSteps();
    std::vector<double> perStep, looks, gates, acts, settles;
    double firstLook = 0, later = 0, steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto desk = std::make_unique<ToviKit::Testing::TaskDesk>(script, ToviAgent::EngineSettings{},
                                                                 ToviUI::UIAutonomy::balanced, nullptr,
                                                                 &ToviCore::systemTime().clock, settlePollMS);
        state.ResumeTiming();
        const auto record = desk->system->run(script.request);
        state.PauseTiming();
        const auto cost = desk->system->lastCost();
        if (record.state != ToviAgent::TaskState::done || cost.steps.size() != 10) {
            state.SkipWithError("the task did not run its ten steps");
            return;
        }
        std::vector<double> agent;
        double sent = 0;
        for (const auto& step : cost.steps) {
            agent.push_back(step.times.agentMS());
            looks.push_back(step.times.lookMS);
            gates.push_back(step.times.gateMS);
            acts.push_back(step.times.actMS);
            settles.push_back(step.times.settleMS);
            sent += static_cast<double>(step.sent.screenText);
        }
        perStep.push_back(median(agent));
        firstLook = static_cast<double>(cost.firstInput.screenText);
        later = sent / static_cast<double>(cost.steps.size());
        steps = static_cast<double>(cost.steps.size());
        desk.reset();
        state.ResumeTiming();
    }
    state.counters["agent_ms_per_step_median"] = median(perStep);
    state.counters["look_ms_median"] = median(looks);
    state.counters["gate_ms_median"] = median(gates);
    state.counters["act_ms_median"] = median(acts);
    state.counters["settle_ms_median"] = median(settles);
    state.counters["screen_bytes_first_look"] = firstLook;
    state.counters["screen_bytes_per_later_step"] = later;
    state.counters["steps"] = steps;
}

// The settler looking at the screen every 50 ms, as the app's does.
void BM_TenStepTask(benchmark::State& state) { run(state, 50); }
BENCHMARK(BM_TenStepTask)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
