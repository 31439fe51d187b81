// Speech recognition on this machine (pocketsphinx, US English): how long
// the recogniser takes over what it hears. Goal: a real-time factor (the
// time taken over the audio's length) of at most 0.5, so recognition keeps
// up with the microphone with room to spare, with and without the router's
// command phrases listened for beside the language model. The audio is a
// request spoken by espeak-ng (made once, at the start), with its silences.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "ToviPlatform/Linux/SphinxSpeech.h"
#include "ToviPlatform/Linux/tests/SoundServerTools.h"
#include "ToviReflex/Routing/AppNames.h"
#include "ToviReflex/Routing/IntentRouter.h"

namespace {

using ToviPlatform::Linux::SoundTesting::programOutput;

// "send a message to my mother", 16 kHz mono 16-bit, half a second of silence either side.
std::vector<std::int16_t> spokenRequest() {
    const auto wav =
        std::filesystem::temp_directory_path() / ("lanternfly-speech-bench-" + std::to_string(::getpid()) + ".wav");
    (void)programOutput("/usr/bin/espeak-ng",
                        {"-v", "en-us+f2", "-s", "165", "-w", wav.string(), "send a message to my mother"});
    const std::string raw = programOutput("/usr/bin/sox", {wav.string(), "-t", "raw", "-r", "16000", "-b", "16", "-c",
                                                           "1", "-e", "signed-integer", "-", "pad", "0.5", "0.5"});
    std::filesystem::remove(wav);
    std::vector<std::int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// One request over the whole utterance, fed in 10 ms blocks as a capture
// would, until its final: the real-time factor of each.
void recognitionRealTimeFactor(benchmark::State& state, bool phrases) {
    if (auto why = ToviPlatform::Linux::speechModelMissing()) {
        state.SkipWithError(why->c_str());
        return;
    }
    if (!std::filesystem::exists("/usr/bin/espeak-ng") || !std::filesystem::exists("/usr/bin/sox")) {
        state.SkipWithError("no espeak-ng or sox");
        return;
    }
    const auto samples = spokenRequest();
    const double audioSeconds = static_cast<double>(samples.size()) / 16000;
    auto recognizer = ToviPlatform::Linux::makeSpeechRecognition()->recognizer("en-US");
    if (!recognizer) {
        state.SkipWithError("the model did not load");
        return;
    }
    std::vector<std::string> commands;
    if (phrases)
        commands = ToviReflex::IntentRouter(std::make_shared<ToviReflex::StaticAppDirectory>(
                                                std::vector<std::string>{}, std::vector<std::string>{}),
                                            "Lanternfly")
                       .commandPhrases();
    double decoding = 0;
    for (auto _ : state) {
        std::mutex lock;
        std::condition_variable changed;
        bool ended = false;
        std::string text;
        const auto began = std::chrono::steady_clock::now();
        auto task = recognizer->start({.commandPhrases = commands,
                                       .onResult =
                                           [&](const ToviPlatform::SpeechResult& result) {
                                               if (!result.isFinal) return;
                                               std::lock_guard guard(lock);
                                               ended = true;
                                               text = result.text;
                                               changed.notify_all();
                                           },
                                       .onError =
                                           [&](const std::string&) {
                                               std::lock_guard guard(lock);
                                               ended = true;
                                               changed.notify_all();
                                           }});
        for (std::size_t i = 0; i < samples.size(); i += 160)
            task->append(samples.data() + i, std::min<std::size_t>(160, samples.size() - i));
        task->endAudio();
        std::unique_lock guard(lock);
        if (!changed.wait_for(guard, std::chrono::seconds(60), [&] { return ended; })) {
            state.SkipWithError("no final within a minute");
            return;
        }
        decoding += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        benchmark::DoNotOptimize(text);
    }
    state.counters["audio_s"] = audioSeconds;
    state.counters["real_time_factor"] = decoding / (audioSeconds * static_cast<double>(state.iterations()));
}
BENCHMARK_CAPTURE(recognitionRealTimeFactor, plain, false)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(recognitionRealTimeFactor, withCommandPhrases, true)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
