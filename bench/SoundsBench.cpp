// The sound triggers' hot paths: classifying one window (a new one comes
// every 0.25 s; each must take at most 5 ms) and the decision for one
// window (at most 1 µs).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ToviPlatform/Linux/SnapClassifier.h"
#include "ToviPlatform/Linux/tests/SoundClips.h"
#include "ToviVoice/Sounds/SoundDecider.h"

namespace {

namespace Clips = ToviPlatform::Linux::SoundClips;

// Speech-like noise with a snap now and then, a quarter second (one window) an iteration.
void classifyWindow(benchmark::State& state) {
    std::vector<float> track = Clips::roomNoise(8, 0.01f, 4);
    for (int i = 0; i < 4; ++i)
        Clips::addInto(track, Clips::snap(i), static_cast<std::size_t>((0.6 + 2.0 * i) * Clips::rate), 0.7f);
    auto analysis = ToviPlatform::Linux::makeSoundClassification()->start(
        {.sampleRate = Clips::rate, .channels = 1, .onWindow = [](const ToviPlatform::SoundWindow& w) {
             benchmark::DoNotOptimize(w.confidences);
         }});
    const std::size_t hop = static_cast<std::size_t>(Clips::rate / 4);
    std::vector<float> lead(track.begin(), track.begin() + static_cast<std::ptrdiff_t>(4 * hop));
    analysis->analyze(lead.data(), lead.size());
    std::size_t at = 0;
    for (auto _ : state) {
        analysis->analyze(track.data() + at, hop);
        at = (at + hop) % (track.size() - hop);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(classifyWindow)->Unit(benchmark::kMillisecond);

void decideWindow(benchmark::State& state) {
    ToviVoice::SoundDecider decider;
    const std::set<ToviVoice::SoundTrigger> wanted{ToviVoice::SoundTrigger::snap};
    // A strong window, a confirm-level one and a quiet one, all seven labels reported.
    std::vector<ToviVoice::LabelConfidences> windows;
    for (double snap : {0.9, 0.6, 0.05}) {
        ToviVoice::LabelConfidences classes;
        for (const auto& label : ToviVoice::SoundClasses::reported()) classes[label] = 0.02;
        classes["finger_snapping"] = snap;
        windows.push_back(classes);
    }
    double t = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        t += 0.25;
        auto fired = decider.feedWithOnsets(t, windows[i++ % 3], wanted, false);
        benchmark::DoNotOptimize(fired);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(decideWindow);

}  // namespace
