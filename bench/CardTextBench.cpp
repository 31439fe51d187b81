// A reply read into card lines and styled text (goal: a 4 KiB reply under
// 1 ms median, and time growing with the length, not its square): a usual
// reply of a title, items, code and strong words, and hostile runs of
// asterisks and backticks of growing length.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "ToviUI/Text/CardText.h"

namespace {

std::string usualReply() {
    const std::string piece =
        "Here are the steps:\n1. Open **Mail** and pick `Inbox`\n2) Sort by date\n- keep the `*.eml` files\n"
        "```sh\nls -l ~/Mail\n```\nThat is all, see https://example.com/help for more.\n\n";
    std::string reply;
    while (reply.size() < 4096) reply += piece;
    return reply;
}

std::string hostile(std::int64_t length) {
    std::string text;
    for (std::int64_t len = 1; std::int64_t(text.size()) < length; ++len)
        text += std::string(std::size_t(len % 7 + 1), '`') + "**a " + std::string(std::size_t(len % 5), '*');
    return text;
}

void parseUsualReply(benchmark::State& state) {
    const std::string reply = usualReply();
    for (auto _ : state) {
        auto lines = ToviUI::CardLine::parse(reply);
        benchmark::DoNotOptimize(lines);
    }
}

void styleUsualReply(benchmark::State& state) {
    const std::string reply = usualReply();
    for (auto _ : state) {
        auto styled = ToviUI::CardText::attributed(reply, 14);
        benchmark::DoNotOptimize(styled);
    }
}

void parseHostileRuns(benchmark::State& state) {
    const std::string text = hostile(state.range(0));
    for (auto _ : state) {
        auto lines = ToviUI::CardLine::parse(text);
        benchmark::DoNotOptimize(lines);
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(parseUsualReply)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(styleUsualReply)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(parseHostileRuns)->Unit(benchmark::kMillisecond)->RangeMultiplier(4)->Range(4096, 262144)->Complexity();

}  // namespace
