// The models script's output as the start and the connector show it (goal:
// cleaning one 4 KiB line under 100 µs median): a line of words with links,
// machine ids, addresses, paths and a key among them, and, for the worst
// case, one long run of characters the deletions must look at.
#include <benchmark/benchmark.h>

#include <string>

#include "ToviKit/ModelServer/ScriptText.h"

namespace {

std::string mixedLine() {
    const std::string piece =
        "Starting i-0abc1234def56 in sg-0fedcba987 at 54.210.3.17/32 see https://console.example.com/x?y=1 "
        "key rpa_0123456789ABCDEFGHIJ under /home/ann/.ssh/lanternfly.pem \"\" and some plain words too. ";
    std::string line;
    while (line.size() < 4096) line += piece;
    line.resize(4096);
    return line;
}

void cleanMixedLine(benchmark::State& state) {
    const std::string line = mixedLine();
    for (auto _ : state) {
        auto shown = ToviKit::ScriptText::clean(line);
        benchmark::DoNotOptimize(shown);
    }
}

void cleanOneLongRun(benchmark::State& state) {
    const std::string line = "/" + std::string(4095, '9');
    for (auto _ : state) {
        auto shown = ToviKit::ScriptText::clean(line);
        benchmark::DoNotOptimize(shown);
    }
}

void cutSecretsOfMixedLine(benchmark::State& state) {
    const std::string line = mixedLine();
    const std::vector<std::string> values{"rpa_0123456789ABCDEFGHIJ", "hunter2hunter2"};
    for (auto _ : state) {
        auto cut = ToviKit::ScriptText::cutSecrets(line, values);
        benchmark::DoNotOptimize(cut);
    }
}

BENCHMARK(cleanMixedLine)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(cleanOneLongRun)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(cutSecretsOfMixedLine)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
