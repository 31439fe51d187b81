// The seen reading of whole desktops of real programs (several GTK and Qt
// programs and terminals at once, light and dark, at scale 1 and 2), made
// under Xvfb by ToviSense/Seen/tests/data/desktops/make-desktops.sh when the
// benchmark starts, or read from TOVI_DESKTOPS when it names a folder the
// script made: the time of one whole-screen reading (goal: within 1 s on 8
// cores), the share of the words on screen it found in their windows and
// the share of its words that are right, per desktop and over the tuning
// (tune-*) and held-out (held-*) sets. The words each reading missed and
// added go to the standard error. Run with OMP_THREAD_LIMIT=1.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/TextRecognizer.h"
#include "ToviSense/Seen/tests/RealScreens.h"

namespace {

using namespace ToviSense;

const std::vector<RealScreens::Screen>& desktops() {
    static const auto all = [] {
        const char* given = std::getenv("TOVI_DESKTOPS");
        std::filesystem::path folder = given && *given ? given : "";
        if (folder.empty()) {
            folder = std::filesystem::temp_directory_path() / ("tovi-desktops-" + std::to_string(::getpid()));
            const auto unmade = RealScreens::makeDesktops(
                TOVI_SOURCE_ROOT "/ToviSense/Seen/tests/data/desktops/make-desktops.sh", folder, {});
            if (unmade) {
                std::cerr << "no desktops: " << unmade->why << "\n";
                return std::vector<RealScreens::Screen>{};
            }
        }
        auto screens = RealScreens::load(folder);
        if (!given || !*given) std::filesystem::remove_all(folder);
        return screens;
    }();
    return all;
}

std::shared_ptr<ToviPlatform::Desktop> recognising() {
    auto desktop = std::make_shared<ToviPlatform::Desktop>();
    desktop->backendName = "none";
    desktop->textRecognizerFacility = std::make_shared<ToviPlatform::OnDeviceTextRecognizer>();
    return desktop;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

void readDesktop(benchmark::State& state, const RealScreens::Screen* screen) {
    const ToviPlatform::ScopedDesktop scoped(recognising());
    (void)RealScreens::readWhole(*screen);  // starts the engines outside the timing
    RealScreens::Score score;
    bool truncated = false;
    for (auto _ : state) {
        const auto result = RealScreens::readWhole(*screen);
        score = RealScreens::score(*screen, result.items);
        truncated = result.truncated;
    }
    std::cerr << screen->name << ": recall " << score.recall() << ", precision " << score.precision()
              << (truncated ? " (texts cut at the cap)" : "") << "\n  missed: " << joined(score.missed)
              << "\n  extra: " << joined(score.extra) << "\n";
    state.counters["words"] = double(score.expected);
    state.counters["recall"] = score.recall();
    state.counters["precision"] = score.precision();
}

// The processor time of every thread of the process so far, in seconds.
double processorSeconds() {
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    return double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
           double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
}

// Every desktop of a set read once an iteration: the totals' shares, the
// mean time of one desktop and the processor time it takes on all threads
// (over 8, the least time it can take on 8 cores when others are busy).
void readSet(benchmark::State& state, std::string prefix) {
    const ToviPlatform::ScopedDesktop scoped(recognising());
    std::vector<const RealScreens::Screen*> set;
    for (const auto& screen : desktops())
        if (screen.name.rfind(prefix, 0) == 0) set.push_back(&screen);
    for (const auto* screen : set) (void)RealScreens::readWhole(*screen);
    RealScreens::Score total;
    const double processorAtStart = processorSeconds();
    for (auto _ : state) {
        total = {};
        for (const auto* screen : set) total += RealScreens::score(*screen, RealScreens::readWhole(*screen).items);
    }
    const double readings = double(state.iterations()) * double(std::max<std::size_t>(set.size(), 1));
    state.counters["processorPerDesktop"] = (processorSeconds() - processorAtStart) / readings;
    state.counters["desktops"] = double(set.size());
    state.counters["words"] = double(total.expected);
    state.counters["recall"] = total.recall();
    state.counters["precision"] = total.precision();
    state.counters["perDesktop"] = benchmark::Counter(
        double(set.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
    for (const auto& screen : desktops())
        benchmark::RegisterBenchmark(("BM_SeenRealDesktop/" + screen.name).c_str(), readDesktop, &screen)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    for (const char* set : {"tune", "held"})
        benchmark::RegisterBenchmark((std::string("BM_SeenRealDesktopSet/") + set).c_str(), readSet,
                                     std::string(set) + "-")
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2)
            ->UseRealTime();
    return true;
}();

}  // namespace
