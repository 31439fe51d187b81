// Screen blocks on the text of every model turn: cleaning element labels and
// read documents, and finding and shrinking the blocks of a long history.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ToviCore/Screen/ScreenBlock.h"
#include "ToviCore/Support/AssistantName.h"

namespace {

namespace SB = ToviCore::ScreenBlock;

// 220 short labels as a look lists them, none holding "<" or "does".
std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (int i = 0; i < 220; ++i) out.push_back("Button " + std::to_string(i) + " Save the current file");
    return out;
}

// A listing of 220 element lines.
std::string listing() {
    std::string text;
    for (int i = 1; i <= 220; ++i)
        text += "[" + std::to_string(i) + "] AXButton \"Save " + std::to_string(i) + "\" (10,20 40x20)\n";
    return text;
}

// A page of markup with marker text inside lines and one guidance phrase.
std::string markup(std::size_t bytes) {
    const std::string line = "<div class=\"row\"><a href=\"/x\">Open</a> <screen> is not a marker here</div>\n";
    std::string text = ToviCore::AssistantName::named("How @NAME@ does this\n");
    while (text.size() < bytes) text += line;
    return text;
}

void BM_SanitizeLabels220(benchmark::State& state) {
    const auto all = labels();
    for (auto _ : state) {
        for (const auto& label : all) benchmark::DoNotOptimize(SB::sanitize(label));
    }
}

void BM_SanitizeMarkup20K(benchmark::State& state) {
    const auto text = markup(20'000);
    for (auto _ : state) benchmark::DoNotOptimize(SB::sanitize(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_SanitizeMarkerLinesPlain100K(benchmark::State& state) {
    std::string text;
    while (text.size() < 100'000) text += "A paragraph of a document that is read back to the model.\n";
    for (auto _ : state) benchmark::DoNotOptimize(SB::sanitizeMarkerLines(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_BlocksAndReplaceHistory10(benchmark::State& state) {
    std::string history;
    for (int turn = 0; turn < 10; ++turn) history += "Turn " + std::to_string(turn) + "\n" + SB::full(listing());
    for (auto _ : state) {
        auto spans = SB::blocks(history, false);
        spans.pop_back();  // the newest block stays
        benchmark::DoNotOptimize(SB::replacing(spans, history, SB::removed));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * history.size()));
}

BENCHMARK(BM_SanitizeLabels220)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SanitizeMarkup20K)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SanitizeMarkerLinesPlain100K)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlocksAndReplaceHistory10)->Unit(benchmark::kMicrosecond);

}  // namespace
