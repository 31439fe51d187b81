// The live gate's judgement of one step with the pending list full: a
// busy look, a policy, the overlay and the step accounting. The goal is a
// median of at most 100 µs per step.
#include <benchmark/benchmark.h>

#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviKit/LiveSystem/LiveGate.h"
#include "ToviTesting/Looks.h"

namespace {

// Stacks 300 rows 20 apart and 18 high, with ids from 1. Every third is a button and the others
// are static text, so row 150 is a button at y 3000.
ToviCore::Observation busyLook() {
    ToviCore::Observation o;
    o.id = 1;
    o.app = ToviCore::AppInfo{"Mail", std::string("com.apple.mail"), 42};
    for (std::int64_t i = 1; i <= 300; ++i)
        o.elements.push_back(ToviTesting::element({.id = i,
                                                   .role = i % 3 == 0 ? "button" : "statictext",
                                                   .label = "Row " + std::to_string(i),
                                                   .frame = {0, static_cast<double>(i) * 20, 400, 18}}));
    return o;
}

void run(benchmark::State& state, ToviUI::UIAutonomy mode) {
    ToviCore::ManualClock clock{1};
    const ToviCore::Observation look = busyLook();
    // The front app is a copy of the look's own app, so the two agree at every assessment.
    auto provider = std::make_shared<ToviKit::AppOnlyProvider>(
        ToviKit::AppOnlyProvider::Parts{.frontApp = [app = look.app] { return app; }, .clock = clock});
    ToviKit::LiveGate gate(ToviReflex::SafetyPolicy{}, provider, [] { return std::optional<std::string>("clip"); });
    gate.configure(mode);
    (void)gate.beginTask();
    // Element 150 has to exist in busyLook(); it is a button halfway down the list.
    const ToviCore::Action click = ToviCore::Action::Click{.target = ToviCore::Target::element(150)};
    // Fills the pending list before timing, one assessed scroll for each place, so that even the
    // first timed click meets a full list.
    for (std::size_t i = 0; i < ToviKit::LiveGate::maxPending; ++i)
        (void)gate.assess(ToviCore::Action::Scroll{}, &look, "open the task due Friday");
    for (auto _ : state) {
        auto verdict = gate.assess(click, &look, "open the task due Friday");
        benchmark::DoNotOptimize(verdict);
    }
    // Checked after the loop, so it costs no measured time. It holds only if the scrolls filled
    // the list and the timed clicks neither drained it nor grew it past maxPending; otherwise the
    // run is reported as an error.
    if (gate.pendingCount() != ToviKit::LiveGate::maxPending) state.SkipWithError("the pending list was not full");
}

void BM_AssessWithFullPendingList(benchmark::State& state) { run(state, ToviUI::UIAutonomy::balanced); }
// The goal is a median, which the library computes across the five repetitions; only such
// aggregates are printed, not the single runs.
BENCHMARK(BM_AssessWithFullPendingList)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_AssessUnderReview(benchmark::State& state) { run(state, ToviUI::UIAutonomy::review); }
BENCHMARK(BM_AssessUnderReview)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
