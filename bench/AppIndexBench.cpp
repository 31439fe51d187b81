// Resolving an app name against an index of 500 running and installed
// apps, as the open and app verbs do (goal: under 200 µs median): a typo
// that only the fuzzy rules find, an alias, and a name that matches nothing
// and gets the three nearest names.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ToviAct/Apps/AppIndex.h"

namespace {

using ToviAct::AppEntry;
using ToviAct::AppIndex;

std::vector<AppEntry> fiveHundredApps() {
    const std::vector<std::string> words{"Studio", "Notes",  "Pro",    "Photo", "Cloud", "Sync",  "Mail",  "Code",
                                         "Music",  "Video",  "Editor", "Maps",  "Board", "Chart", "Mixer", "Reader",
                                         "Word",   "Finder", "Draw",   "Paint", "Book",  "Timer", "Clock", "Light"};
    std::vector<AppEntry> entries;
    for (int i = 0; i < 500; ++i) {
        const std::string name = words[i % words.size()] + " " + words[(i / words.size() + i) % words.size()] +
                                 (i % 3 == 0 ? " " + std::to_string(i) : "");
        entries.push_back({.name = name,
                           .path = "/Applications/" + name + ".app",
                           .pid = i < 40 ? std::optional(500 + i) : std::nullopt,
                           .isHelper = i % 17 == 0});
    }
    entries.push_back({.name = "Visual Studio Code", .path = "/Applications/Visual Studio Code.app"});
    return entries;
}

const AppIndex::IsHelper byFlag = [](const AppEntry& e) { return e.isHelper; };

void resolveName(benchmark::State& state, const std::string& name) {
    const auto entries = fiveHundredApps();
    for (auto _ : state) {
        auto resolved = AppIndex::resolveOpen(name, entries, byFlag);
        benchmark::DoNotOptimize(resolved);
    }
}

void resolveTypo(benchmark::State& state) { resolveName(state, "photo edittor"); }
void resolveAlias(benchmark::State& state) { resolveName(state, "vs code"); }
void resolveNothing(benchmark::State& state) { resolveName(state, "zzyzx quartermaster"); }

BENCHMARK(resolveTypo)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(resolveAlias)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(resolveNothing)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
