// The accessibility bridge's per-event and per-action work: the takeover
// detector over a stream of pointer moves, a registry lookup among 20 looks
// of 220 elements, and counting the elements that share a label's stable key.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviControl/Input/TakeoverDetector.h"

namespace {

struct BenchRef : ToviPlatform::ElementRef {
    explicit BenchRef(int n) : n(n) {}
    bool equals(const ToviPlatform::ElementRef& other) const override {
        const auto* o = dynamic_cast<const BenchRef*>(&other);
        return o && o->n == n;
    }
    std::size_t hash() const override { return static_cast<std::size_t>(n); }
    int n;
};

ToviAX::AXElementRegistry::Snapshot look(std::uint64_t id) {
    ToviAX::AXElementRegistry::Snapshot s;
    s.observationID = id;
    for (int i = 1; i <= 220; ++i) {
        s.entries.emplace(
            i, ToviAX::AXElementRegistry::Entry{
                   ToviPlatform::Element(std::make_shared<BenchRef>(i)), ToviPlatform::makeRect(i, i, 20, 20), "button",
                   "Track " + std::to_string(i % 30) + " | " + std::to_string(i) + " %", "AXButton", ""});
    }
    return s;
}

// A steady 1 kHz stream of small moves while armed: the detector's window
// holds about 300 of them.
void BM_DetectorMoveStream(benchmark::State& state) {
    ToviControl::TakeoverDetector detector;
    detector.setArmed(true);
    double t = 0;
    for (auto _ : state) {
        t += 0.001;
        auto verdict = detector.observe({ToviControl::ObservedEvent::Move{t, t, 0.1, -0.1}, t, false});
        benchmark::DoNotOptimize(verdict);
    }
}
BENCHMARK(BM_DetectorMoveStream);

void BM_RegistryEntryOfAnOlderLook(benchmark::State& state) {
    ToviAX::AXElementRegistry registry;
    for (std::uint64_t id = 1; id <= 20; ++id) registry.store(look(id));
    for (auto _ : state) benchmark::DoNotOptimize(registry.entry(3, 117));
}
BENCHMARK(BM_RegistryEntryOfAnOlderLook);

void BM_CountSharingStableKey(benchmark::State& state) {
    const auto snapshot = look(1);
    const ToviAX::AXElementRegistry::Identity identity{"button", "Track 7 | 50 %"};
    for (auto _ : state) benchmark::DoNotOptimize(snapshot.count(identity));
}
BENCHMARK(BM_CountSharingStableKey);

}  // namespace
