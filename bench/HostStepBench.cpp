// The agent's own time per step in a real app on this machine's desktop:
// a ten-step task typing into Mousepad over AT-SPI and XTest, on an X stage
// of the benchmark's own (Xvfb, openbox, a session bus and its
// accessibility bus), run through the whole running system as lanternfly
// --desktop this builds it, with the scripted model. Beside it, in the same
// process, the same task typing into the practice desktop's editor. Per
// step: look, gate, act and the engine's own work between them, beyond the
// settle (which waits for the app and is reported apart). The benchmark
// checks its own bound, at most 15 ms (median) on Mousepad; a measured run
// (TOVI_BENCH_BOUNDS=check) fails past it, other runs report it
// (within_bounds, the label). Without the stage's programs, or Mousepad, it
// says so and skips.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/Assembly/ModelPick.h"
#include "ToviKit/Assembly/ProgramAssembly.h"
#include "ToviKit/Assembly/RunningSystem.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/Scripts/ModelScript.h"
#include "ToviKit/Scripts/ScriptedPerson.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/tests/MousepadApp.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Format/JsonScenes.h"
#include "ToviUI/State/AppModel.h"
#include "bench/Bounds.h"
#include "bench/Medians.h"

namespace {

using ToviPlatform::DesktopKind;
using ToviPlatform::Linux::XStage;

constexpr double boundMS = 15;
constexpr int steps = 10;

// Ten words typed one step each, into the app in front.
ToviKit::ModelScript tenWords(DesktopKind desktop) {
    std::string text = desktop == DesktopKind::thisComputer ? "desktop: this\n" : "scene: editor\n";
    text += "request: type ten words\n";
    for (int i = 0; i < steps; ++i)
        text += "computer:\n  {\"do\":\"type\",\"text\":\"word" + std::to_string(i) + " \"}\n";
    text += "reply: I typed ten words.\n";
    return std::get<ToviKit::ModelScript>(ToviKit::readScript(text));
}

// The per-step times of one task, as the running system metered them.
struct Measured {
    std::vector<double> agent;   // look, gate, act and the engine's work: beyond the settle
    std::vector<double> settle;  // waiting for the app after each step
    std::vector<double> look, gate, act;
    std::optional<std::string> problem;
};

// The task run once on `desktop` (the simulated one given, or this host's),
// through the live coordinator and running system the command line builds.
Measured runTask(DesktopKind desktop, const std::shared_ptr<const ToviPlatform::Desktop>& simulated,
                 const std::filesystem::path& store) {
    const auto script = tenWords(desktop);
    auto program =
        ToviKit::assembleProgram(ToviKit::Programs::Program::commandLine, {.desktop = desktop, .simulated = simulated});
    const ToviPlatform::ScopedDesktop scoped(program.desktop.desktop);
    auto& time = ToviCore::systemTime();
    ToviPlatform::LoopMainExecutor main;
    auto model = std::make_shared<ToviUI::AppModel>(std::make_shared<ToviUI::ManualUIScheduler>());
    std::optional<ToviAgent::TaskRecord> returned;
    auto coordinator = ToviKit::Coordinator::live({
        .model = model,
        .main = &main,
        .storeFolder = store,
        .ownPID = static_cast<std::int32_t>(::getpid()),
        .desktop = desktop,
        .clock = &time.clock,
        .sleeper = &time.sleeper,
        .wall = &time.wall,
        .user = std::make_shared<ToviKit::ScriptedPerson>(std::vector<std::string>{}),
        .backend = ToviKit::ModelPick::played(script),
        .secrets = program.keys,
        .settings = program.openSettings().settings,
        .serverProbe = program.serverProbe,
    });
    coordinator->app.onTaskReturned = [&](const ToviAgent::TaskRecord& record) { returned = record; };
    Measured out;
    (void)coordinator->handle(script.request, ToviKit::Coordinator::Source::typed);
    (void)main.runUntil([&] { return returned.has_value(); });
    const auto cost = coordinator->system()->lastCost();
    if (returned->state != ToviAgent::TaskState::done || cost.steps.size() != steps) {
        out.problem = "the task did not type its ten words (" + std::to_string(cost.steps.size()) + " steps, " +
                      (returned->state ? std::string(ToviAgent::rawValue(*returned->state)) : "running") + ")";
    }
    for (const auto& step : cost.steps) {
        out.agent.push_back(step.times.agentMS() - step.times.settleMS);
        out.settle.push_back(step.times.settleMS);
        out.look.push_back(step.times.lookMS);
        out.gate.push_back(step.times.gateMS);
        out.act.push_back(step.times.actMS);
    }
    coordinator.reset();
    return out;
}

void typingInMousepad(benchmark::State& state) {
    if (auto missing = XStage::missingPiece()) return state.SkipWithError(("skipped: " + *missing).c_str());
    if (auto missing = ToviPlatform::Linux::MousepadApp::missing())
        return state.SkipWithError(("skipped: " + *missing).c_str());
    XStage stage;
    stage.adoptEnvironment();
    ToviPlatform::Linux::MousepadApp mousepad(stage);
    if (auto why = ToviPlatform::Linux::whyNoDesktop()) return state.SkipWithError(("skipped: " + *why).c_str());
    ToviCore::SleeperTimebase timebase(ToviCore::systemTime().clock, ToviCore::systemTime().sleeper);
    std::vector<double> host, hostSettle, hostLook, hostGate, hostAct, practice;
    for (auto _ : state) {
        // Mousepad's window first shows and takes the keyboard.
        auto here = runTask(DesktopKind::thisComputer, nullptr, stage.scratch() / "Tovi");
        if (here.problem) return state.SkipWithError(here.problem->c_str());
        host.insert(host.end(), here.agent.begin(), here.agent.end());
        hostSettle.insert(hostSettle.end(), here.settle.begin(), here.settle.end());
        hostLook.insert(hostLook.end(), here.look.begin(), here.look.end());
        hostGate.insert(hostGate.end(), here.gate.begin(), here.gate.end());
        hostAct.insert(hostAct.end(), here.act.begin(), here.act.end());
        ToviSim::SimDesktop sim(timebase, ToviSim::namedScene("editor", stage.scratch().string()));
        auto there = runTask(DesktopKind::practice, sim.desktop(), stage.scratch() / "Tovi practice");
        if (there.problem) return state.SkipWithError(there.problem->c_str());
        practice.insert(practice.end(), there.agent.begin(), there.agent.end());
    }
    const double median = Bench::median(host);
    state.counters["agent_ms_per_step_mousepad_median"] = median;
    state.counters["agent_ms_per_step_practice_median"] = Bench::median(practice);
    state.counters["settle_ms_per_step_mousepad_median"] = Bench::median(hostSettle);
    state.counters["look_ms_mousepad_median"] = Bench::median(hostLook);
    state.counters["gate_ms_mousepad_median"] = Bench::median(hostGate);
    state.counters["act_ms_mousepad_median"] = Bench::median(hostAct);
    state.counters["within_bounds"] = median <= boundMS ? 1 : 0;
    if (median <= boundMS) return;
    const std::string past = "a step in Mousepad took the agent " + std::to_string(median) + " ms (median), past " +
                             std::to_string(boundMS) +
                             " ms (the practice desktop's: " + std::to_string(Bench::median(practice)) + " ms)";
    if (Bench::boundsChecked())
        state.SkipWithError(past.c_str());
    else
        state.SetLabel("past its bound: " + past);
}

BENCHMARK(typingInMousepad)->Name("BM_HostStepMousepad")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
