// The speech listener's audio path for one 10 ms microphone buffer (48 kHz
// stereo, converted to the recogniser's 16 kHz mono): raw hand-off,
// conversion, level, replay ring, recogniser and endpointer. It runs for
// every buffer on the capture thread: within 0.2 ms on average, 1 ms at
// the 99th percentile (the counters mean_ms and p99_ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

#include "ToviVoice/Listener/VoiceListener.h"
#include "ToviVoice/Recognition/LegacyRecognizer.h"

namespace {

using namespace ToviVoice;

// A source whose buffers the benchmark hands in itself.
class HandSource : public AudioSource {
public:
    void setOnBuffer(BufferCallback callback) override {
        std::lock_guard guard(lock_);
        onBuffer_ = std::move(callback);
    }
    void setOnProblem(ProblemCallback) override {}
    void start() override {}
    void stop() override {}
    void restart() override {}
    void deliver(const PCMBuffer& buffer) {
        BufferCallback callback;
        {
            std::lock_guard guard(lock_);
            callback = onBuffer_;
        }
        if (callback) callback(buffer);
    }

private:
    std::mutex lock_;
    BufferCallback onBuffer_;
};

// A recogniser that takes audio and says nothing.
class MuteRecognizer : public SpeechRecognizing {
public:
    [[nodiscard]] std::string name() const override { return "mute"; }
    void setOnSegment(SegmentCallback) override {}
    void setOnFailure(FailureCallback) override {}
    void prepareModel(const std::function<void(double)>&, const ToviCore::CancelToken*) override {}
    [[nodiscard]] PCMFormat start(const ToviCore::CancelToken*) override { return LegacyRecognizer::format(); }
    [[nodiscard]] int currentSession() const override { return session_; }
    void append(const PCMBuffer& buffer, double) override { benchmark::DoNotOptimize(buffer.frameLength()); }
    int cut(const std::vector<TimedBuffer>&) override { return session_++; }
    [[nodiscard]] bool waitClosed(int, double) override { return true; }
    void stop() override {}
    void setVocabulary(std::vector<std::string>) override {}

private:
    int session_ = 1;
};

// Half a second of a voice-like tone at −20 dBFS, then half a second of room noise, over and over.
PCMBuffer stereoBuffer(std::int64_t index) {
    constexpr std::size_t frames = 480;
    PCMBuffer buffer(PCMFormat::standard(48000, 2), frames);
    buffer.setFrameLength(frames);
    const bool voiced = index % 100 < 50;
    for (std::size_t channel = 0; channel < 2; ++channel) {
        float* samples = buffer.floatChannel(channel);
        for (std::size_t i = 0; i < frames; ++i) {
            const double t =
                static_cast<double>(index * static_cast<std::int64_t>(frames) + static_cast<std::int64_t>(i)) / 48000;
            samples[i] = voiced ? static_cast<float>(0.1 * std::sin(2 * M_PI * 220 * t)) : 0.0005f * ((i % 7) - 3.0f);
        }
    }
    return buffer;
}

void listenerAudioPath10ms(benchmark::State& state) {
    const auto source = std::make_shared<HandSource>();
    auto listener = VoiceListener::make(VoiceListener::Parts{
        .makeSource = [source](const VoiceSettings&) { return std::shared_ptr<AudioSource>(source); },
        .makeRecognizer = [](const std::string&) { return std::make_shared<MuteRecognizer>(); },
        .microphoneStatus = [] { return MicrophonePermission::granted; },
    });
    listener->setOnEvent([](const VoiceEvent& event) { benchmark::DoNotOptimize(&event); });
    listener->setOnRawAudio([](const PCMBuffer& buffer, MicrophoneAudio) { benchmark::DoNotOptimize(&buffer); });
    listener->setMode(ListenMode::continuous);

    std::vector<PCMBuffer> buffers;
    for (std::int64_t i = 0; i < 200; ++i) buffers.push_back(stereoBuffer(i));
    std::vector<double> times;
    std::size_t n = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        source->deliver(buffers[n++ % buffers.size()]);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    }
    listener->setMode(ListenMode::off);
    std::sort(times.begin(), times.end());
    state.counters["mean_ms"] =
        times.empty() ? 0 : std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size());
    state.counters["p99_ms"] = times.empty() ? 0 : times[std::min(times.size() - 1, times.size() * 99 / 100)];
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(listenerAudioPath10ms)->Unit(benchmark::kMicrosecond);

}  // namespace
