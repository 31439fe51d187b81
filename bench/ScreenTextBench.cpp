// Screen text of a full look (220 elements, the standard element cap):
// time per render and the UTF-8 size of the text.
#include <benchmark/benchmark.h>

#include "ToviAgent/ScreenText/ObservationRenderer.h"
#include "ToviAgent/ScreenText/tests/ScreenTextFixtures.h"

namespace {

using ToviAgent::ObservationRenderer::render;

// Both looks are built before the loop. Without `withPrevious` the renderer gets a null pointer in
// place of an earlier look.
void renderLook(benchmark::State& state, bool compact, bool withPrevious) {
    const auto look = ToviAgent::ScreenFixtures::bigLook(220);
    auto previous = look;
    // The sole place where the two looks can differ. The index is used directly, so the look must
    // hold at least 11 elements.
    previous.elements[10].value = "changed";
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = render(look, withPrevious ? &previous : nullptr, compact, true, true);
        // Overwritten on each pass, so the counter gives the size of one text and not a sum over
        // the run.
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["utf8_bytes"] = static_cast<double>(bytes);
}

void BM_ScreenTextFull220(benchmark::State& state) { renderLook(state, false, false); }
void BM_ScreenTextCompact220(benchmark::State& state) { renderLook(state, true, false); }
void BM_ScreenTextChanges220(benchmark::State& state) { renderLook(state, false, true); }

BENCHMARK(BM_ScreenTextFull220)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenTextCompact220)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenTextChanges220)->Unit(benchmark::kMicrosecond);

}  // namespace
