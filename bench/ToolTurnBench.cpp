// One call of the computer tool on a look of 220 buttons read by
// ScreenPerceiver from the simulated desktop: the engine's own time for a
// one-click batch (the feed, the guards, the step path with the per-task
// safety gate, the step record and its audit line, the look after the batch
// handed back at once, and the result written for the model), with neither
// the model nor the app measured (goal: median under 5 ms); and, on a batch
// of 16 actions streamed over about 48 ms, how far into the stream the first
// action starts (goal: within the first 30%).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviAgent/Steps/StepRunner.h"
#include "ToviAgent/Turns/ResultWriter.h"
#include "ToviAgent/Turns/ToolTurn.h"
#include "ToviAgent/Turns/tests/TurnTestSupport.h"
#include "ToviCore/Models/ActionStream.h"
#include "ToviKit/LiveSystem/LiveGate.h"
#include "ToviSense/Perception/ScreenPerceiver.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "bench/CrowdedScene.h"

namespace {

using namespace ToviPlatform;
using namespace ToviSim;
using TaskPtr = std::shared_ptr<ToviAgent::TaskContext>;

// A tool turn over the step runner, the per-task gate and an audit log in a folder of its own.
struct Bench {
    explicit Bench(ToviCore::Observation seen) : look(std::make_shared<const ToviCore::Observation>(std::move(seen))) {
        const auto front = look->app;
        gate = std::make_shared<ToviKit::LiveGate>(
            ToviReflex::SafetyPolicy(ToviReflex::Autonomy::balanced, "Tovi"),
            std::make_shared<ToviKit::AppOnlyProvider>(
                ToviKit::AppOnlyProvider::Parts{.frontApp = [front] { return front; }, .clock = clock}),
            nullptr);
        (void)gate->beginTask();
        audit = std::make_shared<ToviAgent::AuditLog>(folder, false, ToviAgent::AuditLog::defaultMaxBytes, clock);
        runner = std::make_shared<ToviAgent::StepRunner>(
            ToviAgent::StepRunner::Parts{.gate = gate,
                                         .actuator = std::make_shared<AnsweringActuator>(),
                                         .clock = clock,
                                         .sleeper = clock,
                                         .emit = [](const ToviAgent::AgentEvent&, const TaskPtr&) {},
                                         .enqueue = [](const ToviAgent::AgentEvent&, const TaskPtr&) {},
                                         .audit = [this] { return audit; }});
        desk.perceiver->script = [this](int, double) { return *look; };
        desk.options = ToviCore::ObserveOptions{};
        turn = std::make_unique<ToviAgent::ToolTurn>(
            ToviAgent::ToolTurn::Parts{.services = desk.services(),
                                       .execute =
                                           [this](const ToviCore::Action& action, const TaskPtr& task,
                                                  const std::optional<ToviAgent::Sight::Found>&) {
                                               if (onStep) onStep();
                                               return runner->execute(action, task);
                                           },
                                       .write = ToviAgent::writeResult});
    }
    ~Bench() {
        audit->flush();
        std::filesystem::remove_all(folder);
    }
    TaskPtr newTask() {
        auto task = desk.makeTask("click the buttons");
        task->setCurrent(look);
        task->setShown(look);
        return task;
    }
    ToviCore::ToolResult call(const TaskPtr& task, ToviCore::ToolCall call) {
        {
            std::lock_guard<std::mutex> guard(task->lock);
            task->toolCalls += 1;
        }
        return turn->handle(call, task);
    }

    ToviAgent::TurnTesting::Desk desk;
    ToviCore::ManualClock& clock = desk.clock;
    ToviAgent::Look look;
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tovi-turn-bench-" + std::to_string(::getpid()));
    std::shared_ptr<ToviKit::LiveGate> gate;
    std::shared_ptr<ToviAgent::AuditLog> audit;
    std::shared_ptr<ToviAgent::StepRunner> runner;
    std::unique_ptr<ToviAgent::ToolTurn> turn;
    std::function<void()> onStep;
};

std::int64_t buttonID(const ToviCore::Observation& look, const std::string& label) {
    for (const auto& e : look.elements)
        if (e.label == label) return e.id;
    return 0;
}

void oneClickCall(benchmark::State& state) {
    ToviCore::ManualClock lookClock{10};
    Bench bench(crowdedLook(lookClock));
    const std::int64_t id = buttonID(*bench.look, "Button 115");
    if (id == 0 || bench.look->elements.size() < 220) {
        state.SkipWithError("the look did not list the buttons");
        return;
    }
    const std::string arguments = R"({"actions":[{"do":"click","id":)" + std::to_string(id) + "}]}";
    for (auto _ : state) {
        // A task of its own each time: the same click again and again would stall the task.
        state.PauseTiming();
        auto task = bench.newTask();
        state.ResumeTiming();
        const ToviCore::ToolResult result = bench.call(task, {.id = "c", .name = "computer", .arguments = arguments});
        if (result.text.find("→ ok") == std::string::npos) {
            state.SkipWithError(("the click did not go through: " + result.text.substr(0, 200)).c_str());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(oneClickCall)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// 16 clicks streamed 3 ms apart; the share of the stream's length that passed before the first step began.
void firstActionOfAStreamedBatch(benchmark::State& state) {
    ToviCore::ManualClock lookClock{10};
    Bench bench(crowdedLook(lookClock));
    const std::string click = R"({"do":"click","id":)" + std::to_string(buttonID(*bench.look, "Button 115")) + "}";
    using Steady = std::chrono::steady_clock;
    double shareSum = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        auto task = bench.newTask();
        auto stream = std::make_shared<ToviCore::ActionStream>();
        std::atomic<bool> first{true};
        Steady::time_point began = Steady::now(), firstStep, ended;
        bench.onStep = [&] {
            if (first.exchange(false)) firstStep = Steady::now();
        };
        std::thread model([&] {
            began = Steady::now();
            for (int i = 0; i < 16; ++i) {
                stream->push(click);
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
            ended = Steady::now();
            stream->finish();
        });
        const auto result = bench.call(task, {.id = "c", .name = "computer", .stream = stream});
        model.join();
        benchmark::DoNotOptimize(result);
        const double length = std::chrono::duration<double>(ended - began).count();
        shareSum += std::chrono::duration<double>(firstStep - began).count() / length;
        ++runs;
    }
    bench.onStep = {};
    state.counters["firstActionShare"] = runs ? shareSum / static_cast<double>(runs) : 0;
}
BENCHMARK(firstActionOfAStreamedBatch)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
