// A spoken stop on a partial transcript reaches the engine from the
// listener's thread while the main thread is stalled for 2 s: the time from
// the partial to the engine's stop. Goal: at most 1 ms (counter median_us).
// The app's router only holds on a live "stop" (its final stops); a router
// that stops at once shows the intake's own path, the hold the router's.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Medians.h"
#include "QuietEngine.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviUI/State/UIScheduler.h"

namespace {

using Clock = std::chrono::steady_clock;

// An engine that is always running and notes when it was stopped or held.
class RunningEngine final : public Bench::QuietEngine {
public:
    bool isRunning() const override { return true; }
    void stop(const std::string&) override { note(); }
    void hold(double) override { note(); }

    // When the engine was last stopped or held, in steady-clock ticks.
    std::atomic<Clock::rep> reached{0};

private:
    void note() { reached = Clock::now().time_since_epoch().count(); }
};

class StopAtOnce final : public ToviKit::Routing {
public:
    explicit StopAtOnce(std::shared_ptr<const ToviKit::Routing> inner) : inner_(std::move(inner)) {}
    ToviReflex::ReflexResult route(std::string_view text, const ToviReflex::ReflexContext& context) const override {
        return inner_->route(text, context);
    }
    std::optional<std::string> stripWakeWord(std::string_view text) const override {
        return inner_->stripWakeWord(text);
    }
    ToviReflex::StopSignal stopSignal(std::string_view text, bool running) const override {
        return text == "stop" ? ToviReflex::StopSignal::stop : inner_->stopSignal(text, running);
    }

private:
    std::shared_ptr<const ToviKit::Routing> inner_;
};

// Only the event callback is used.
class BenchListener final : public ToviKit::ListenerDriving {
public:
    EventHandler onEvent() const override { return handler; }
    void setOnEvent(EventHandler next) override { handler = std::move(next); }
    ToviVoice::VoiceSettings settings() const override { return {650, "en-US", false}; }
    void setSettings(const ToviVoice::VoiceSettings&) override {}
    ToviVoice::ListenMode mode() const override { return ToviVoice::ListenMode::continuous; }
    void prepare() override {}
    void setMode(ToviVoice::ListenMode) override {}
    void beginPushToTalk() override {}
    void endPushToTalk() override {}
    void ignoreMicrophone(double) override {}
    EventHandler handler;
};

void partialToStop(benchmark::State& state, bool atOnce) {
    ToviPlatform::ManualMainExecutor main;
    auto engine = std::make_shared<RunningEngine>();
    auto listener = std::make_shared<BenchListener>();
    auto apps = std::make_shared<ToviReflex::StaticAppDirectory>(std::vector<std::string>{"Safari", "Notes"},
                                                                 std::vector<std::string>{"Safari"});
    std::shared_ptr<const ToviKit::Routing> router =
        std::make_shared<ToviKit::ReflexRouting>(std::make_shared<ToviReflex::IntentRouter>(apps, "Lanternfly"));
    if (atOnce) router = std::make_shared<StopAtOnce>(router);
    ToviKit::ToviSettings settings;
    settings.provider = ToviUI::UIProvider::anthropic;
    // Each partial 2 s after the one before: a new utterance every time.
    auto seconds = std::make_shared<std::atomic<double>>(1000);
    auto coordinator = ToviKit::Coordinator::make({
        .model = std::make_shared<ToviUI::AppModel>(std::make_shared<ToviUI::ManualUIScheduler>()),
        .main = &main,
        .engine = engine,
        .router = router,
        .settings = settings,
        .deps = {.clock = [seconds] { return seconds->load(); }, .listener = listener},
    });
    // The main thread stalls for 2 s in a job of its own.
    main.post([] { std::this_thread::sleep_for(std::chrono::seconds(2)); });
    std::thread stalled([&] { main.runUntilIdle(); });
    std::vector<double> times;
    for (auto _ : state) {
        seconds->store(seconds->load() + 2);
        const auto start = Clock::now();
        listener->handler({ToviVoice::VoiceEvent::Partial{"stop"}});
        const Clock::time_point end{Clock::duration(engine->reached.load())};
        times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    stalled.join();
    main.runUntilIdle();
    coordinator->shutdown();
    state.counters["median_us"] = Bench::median(times);
}

void PartialStopWhileMainStalls(benchmark::State& state) { partialToStop(state, true); }
void PartialHoldWhileMainStalls(benchmark::State& state) { partialToStop(state, false); }

BENCHMARK(PartialStopWhileMainStalls)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PartialHoldWhileMainStalls)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
