// The live dialects on their hot paths: one media message carrying a
// 150 KB JPEG (Base64 of the picture and of the silence, the compact
// writer), and 10,000 small text deltas read one message at a time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ToviModels/Live/GeminiLiveDialect.h"
#include "ToviModels/Live/OmniDuplexDialect.h"

namespace {

// Fills the buffer with a fixed pattern, so every run encodes the same bytes: 7, 138, 18 and so
// on, repeating after 251 bytes. It has no JPEG header, so it suits only code that carries the
// picture without decoding it.
std::string jpegLike(std::size_t bytes) {
    std::string out(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>((i * 131 + 7) % 251);
    return out;
}

// Callers pass a temporary dialect, which lives until this call returns and so outlasts the whole
// timing loop.
template <class Dialect>
void mediaMessage(benchmark::State& state, const Dialect& dialect) {
    // Built before the loop so that only media() is timed. The 153,600 bytes become 204,800 Base64
    // characters in each message.
    const std::string frame = jpegLike(150 * 1024);
    for (auto _ : state) benchmark::DoNotOptimize(dialect.media(frame, 1.0));
}

void BM_OmniMediaWith150KBFrame(benchmark::State& state) { mediaMessage(state, ToviModels::OmniDuplexDialect()); }
void BM_GeminiMediaWith150KBFrame(benchmark::State& state) {
    mediaMessage(state, ToviModels::GeminiLiveDialect("gemini-live-1"));
}

void BM_Omni10kDeltas(benchmark::State& state) {
    std::vector<std::string> messages;
    // The numbered words make the messages differ, from "w0 " to "w9999 ", and they are all built
    // before timing starts.
    for (int i = 0; i < 10000; ++i)
        messages.push_back(R"({"type":"response.output_text.delta","response_id":"r1","delta":"w)" + std::to_string(i) +
                           R"( "})");
    const ToviModels::OmniDuplexDialect omni;
    for (auto _ : state) {
        std::size_t texts = 0;
        // as() gives null for an event of another kind, so each message adds 1 or 0. The sum
        // handed to DoNotOptimize keeps the parsing from being optimised away.
        for (const auto& m : messages) texts += omni.parse(m).as<ToviModels::LiveEvent::Text>() != nullptr;
        benchmark::DoNotOptimize(texts);
    }
}

void BM_Gemini10kDeltas(benchmark::State& state) {
    std::vector<std::string> messages;
    for (int i = 0; i < 10000; ++i)
        messages.push_back(R"({"event_type":"output.transcript.delta","text":"w)" + std::to_string(i) + R"( "})");
    // One dialect reads all the messages, so its construction stays out of the measured time.
    const ToviModels::GeminiLiveDialect gemini("gemini-live-1");
    for (auto _ : state) {
        std::size_t texts = 0;
        for (const auto& m : messages) texts += gemini.parse(m).as<ToviModels::LiveEvent::Text>() != nullptr;
        benchmark::DoNotOptimize(texts);
    }
}

}  // namespace

BENCHMARK(BM_OmniMediaWith150KBFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeminiMediaWith150KBFrame)->Unit(benchmark::kMillisecond);
// One iteration reads all 10,000 messages, so a reported 1 ms means 100 ns a message.
BENCHMARK(BM_Omni10kDeltas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gemini10kDeltas)->Unit(benchmark::kMillisecond);
