// The actuator's pure planners on the paths the pointer verbs give them: a
// stroke through 200 points and an object drag across the screen (goal:
// each under 100 µs).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ToviAct/Core/DragPlanner.h"
#include "ToviAct/Core/StrokePlanner.h"

namespace {

using ToviCore::Point;

void strokePlan200(benchmark::State& state) {
    std::vector<Point> points;
    for (int i = 0; i < 200; ++i) {
        const double a = 2 * M_PI * i / 199;
        points.push_back({720 + 300 * std::cos(a) + (i % 7), 450 + 200 * std::sin(a)});
    }
    for (auto _ : state) {
        auto plan = ToviAct::StrokePlanner::plan(points, 0x20000, ToviCore::MouseButton::left);
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(strokePlan200)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void dragPlan(benchmark::State& state) {
    for (auto _ : state) {
        auto plan = ToviAct::DragPlanner::plan({120, 200}, {1300, 780}, ToviAct::DragStyle::object,
                                               {.holdMS = std::nullopt, .flags = 0x100000});
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(dragPlan)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
