// Reading a long chat-completions reply streamed a few characters per chunk,
// in text-tool mode (the end of the text is held back on every chunk) and
// with native tools; and one server-sent event whose JSON payload is spread
// over many data lines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ToviModels/Transport/JSON.h"
#include "ToviModels/OpenAI/OpenAIStreamParser.h"
#include "ToviModels/Transport/SSEDecoder.h"

namespace {

using ToviModels::JSON;
using ToviModels::OpenAIStreamParser;

std::vector<std::string> chunks(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::string piece = i % 5 == 0 ? " caf\xC3\xA9" : " word";
        out.push_back(R"({"choices":[{"index":0,"delta":{"content":)" + JSON(piece).text() + "}}]}");
    }
    out.push_back(R"({"choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})");
    return out;
}

void readReply(benchmark::State& state, bool textTools) {
    const auto stream = chunks(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        OpenAIStreamParser parser(textTools, {"computer"}, false);
        std::size_t events = 0;
        for (const auto& chunk : stream) events += parser.consume(chunk).size();
        events += parser.finish().size();
        benchmark::DoNotOptimize(events);
    }
    state.SetComplexityN(state.range(0));
}

void BM_TextToolReply(benchmark::State& state) { readReply(state, true); }
void BM_NativeReply(benchmark::State& state) { readReply(state, false); }

void BM_EventOverManyDataLines(benchmark::State& state) {
    std::string bytes = "data: {\"a\": [\n";
    for (int i = 0; i < state.range(0); ++i) bytes += "data:   \"a line of a long payload\",\n";
    bytes += "data:   1]}\n\n";
    for (auto _ : state) {
        ToviModels::SSEDecoder decoder;
        benchmark::DoNotOptimize(decoder.feed(bytes));
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_EventOverManyDataLines)->RangeMultiplier(4)->Range(1 << 8, 1 << 12)->Complexity();
BENCHMARK(BM_TextToolReply)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Complexity();
BENCHMARK(BM_NativeReply)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Complexity();
