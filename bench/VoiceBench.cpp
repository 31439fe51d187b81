// The voice code's hot paths: one endpointer step per audio buffer (the
// listener feeds one every ~10 ms, at least 200,000 a second must fit),
// one ring write on the audio thread (no allocation), and tidying a
// transcript of the 300 pieces it takes at most (within 200 µs), and echo
// cancellation of one 10 ms frame of the microphone at 48 kHz (within 1 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ToviPlatform/Linux/EchoCanceller.h"
#include "ToviVoice/Audio/SampleRing.h"
#include "ToviVoice/Endpoint/Endpointer.h"
#include "ToviVoice/Transcripts/TranscriptTidy.h"

namespace {

// A room at -60 dB with a word at -25 dB every second, 10 ms buffers.
void endpointerFeed(benchmark::State& state) {
    ToviVoice::Endpointer endpointer;
    double t = 0;
    std::int64_t step = 0;
    for (auto _ : state) {
        t += 0.01;
        const bool loud = step % 100 < 40;
        const float rms = loud ? 0.056f : 0.001f;
        auto events = endpointer.feed(rms, t, loud, false, step / 100);
        benchmark::DoNotOptimize(events);
        ++step;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(endpointerFeed);

// 480 samples (10 ms at 48 kHz) a write, read back now and then.
void ringWrite(benchmark::State& state) {
    ToviVoice::SampleRing ring(96000);
    std::vector<float> block(480, 0.25f);
    std::vector<float> drained;
    drained.reserve(96000);
    std::int64_t n = 0;
    for (auto _ : state) {
        ring.write(block.data(), block.size());
        if (++n % 150 == 0) {
            state.PauseTiming();
            drained.clear();
            ring.takeAll(drained);
            while (ring.waitForSignal(0)) {}
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ringWrite);

// 300 pieces with fillers and stutters throughout.
void tidy300(benchmark::State& state) {
    static const char* const pieces[] = {"um,", "open", "the", "the", "settings,", "please", "and",
                                         "uh,", "can",  "you", "can", "you",       "check",  "mail"};
    std::string text;
    for (int i = 0; i < 300; ++i) text += std::string(i ? " " : "") + pieces[i % 14];
    for (auto _ : state) benchmark::DoNotOptimize(ToviVoice::TranscriptTidy::tidy(text, "en-US"));
}
BENCHMARK(tidy300)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// A far end of noise heard back half as loud 20 ms later, adapted first.
void echoCancellation10ms(benchmark::State& state) {
    constexpr int rate = 48000;
    ToviPlatform::Linux::EchoCanceller canceller(rate);
    const std::size_t frame = canceller.frameSamples();
    std::vector<float> far(frame * 200);
    std::uint32_t seed = 1;
    for (auto& sample : far) {
        seed = seed * 1664525u + 1013904223u;
        sample = 0.3f * (static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f);
    }
    std::vector<float> near(far.size());
    for (std::size_t i = 2 * frame; i < far.size(); ++i) near[i] = 0.5f * far[i - 2 * frame];
    std::vector<float> out;
    out.reserve(frame * 2);
    std::size_t at = 0;
    const auto step = [&] {
        canceller.far(far.data() + at, frame);
        out.clear();
        canceller.near(near.data() + at, frame, out);
        at = (at + frame) % far.size();
    };
    for (int i = 0; i < 300; ++i) step();
    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

BENCHMARK(echoCancellation10ms)->Unit(benchmark::kMicrosecond);
