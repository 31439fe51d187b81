// Whether a control's text may be kept, on 1,024 hostile bytes: digit runs
// broken by long separators, near-long tokens, and card words without digits.
#include <benchmark/benchmark.h>

#include <string>

#include "ToviAgent/Privacy/ControlPrivacy.h"

namespace {

std::string repeated(const std::string& unit) {
    std::string s;
    while (s.size() + unit.size() <= 1024) s += unit;
    return s;
}

void sensitive(benchmark::State& state, const std::string& text) {
    for (auto _ : state) benchmark::DoNotOptimize(ToviAgent::ControlPrivacy::isSensitive(text));
}

const std::string digitsApart = repeated("1 . - 2\t- 3 . 4 -- 5 ");
const std::string nearTokens = repeated(std::string(25, 'a') + " ");
const std::string cardWords = repeated("card " + std::string(20, 'x') + " 1 2 ");
const std::string stars = "Saf" + std::string(1018, '*') + "ari";

BENCHMARK_CAPTURE(sensitive, digitsApart, digitsApart);
BENCHMARK_CAPTURE(sensitive, nearTokens, nearTokens);
BENCHMARK_CAPTURE(sensitive, cardWords, cardWords);
BENCHMARK_CAPTURE(sensitive, stars, stars);

}  // namespace
