// The settings store over the preferences files of this host (goals:
// saving one changed setting under 1 ms median, loading under 2 ms), with
// every setting stored away from its default. The files live in a folder
// of the temporary folder ($TMPDIR), so the disk under it is measured too.
// A save hands the file's replacement to the preferences' writer; the
// time until it is on disk (flushed, renamed) is measured on its own.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ToviKit/Settings/SettingsStore.h"
#include "ToviPlatform/Linux/FilePreferences.h"

namespace {

using ToviKit::SettingsStore;
using ToviKit::ToviSettings;

class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovi-settings-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

ToviSettings everythingChanged() {
    ToviSettings s;
    s.listenMode = ToviUI::UIListenMode::wakeWord;
    s.wakeWord = "Tovi";
    s.endSilenceMS = 700;
    s.autonomy = ToviUI::UIAutonomy::careful;
    s.taskMinutes = 30;
    s.hiddenApps = {"com.example.bank", "com.example.mail", "com.example.chat"};
    s.serverHours.enabled = true;
    s.serverHoursMemory.pausedReason = "No GPU free";
    s.provider = ToviUI::UIProvider::openRouter;
    s.model = "anthropic/claude-haiku-5.5";
    s.liveModel = "gemini";
    s.onboardingDone = true;
    return s;
}

// With `untilStored`, each save waits until the file is replaced on disk.
void saveOneChangedSetting(benchmark::State& state, bool untilStored) {
    Folder folder;
    auto prefs = std::make_shared<ToviPlatform::Linux::FilePreferences>(folder.path);
    SettingsStore store(prefs, std::nullopt);
    ToviSettings settings = everythingChanged();
    store.save(settings);
    bool careful = true;
    for (auto _ : state) {
        careful = !careful;
        settings.autonomy = careful ? ToviUI::UIAutonomy::careful : ToviUI::UIAutonomy::balanced;
        store.save(settings);
        if (untilStored && !prefs->synchronize(store.suite())) state.SkipWithError("the settings could not be stored");
    }
}

void loadStoredSettings(benchmark::State& state) {
    Folder folder;
    {
        auto prefs = std::make_shared<ToviPlatform::Linux::FilePreferences>(folder.path);
        SettingsStore writer(prefs, std::nullopt);
        writer.save(everythingChanged());
        if (!prefs->synchronize(writer.suite())) state.SkipWithError("the settings could not be stored");
    }
    for (auto _ : state) {
        // A fresh store as at start-up: the file is read once.
        SettingsStore store(std::make_shared<ToviPlatform::Linux::FilePreferences>(folder.path), std::nullopt);
        auto settings = store.load();
        benchmark::DoNotOptimize(settings);
    }
}

BENCHMARK_CAPTURE(saveOneChangedSetting, handedToTheWriter, false)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(saveOneChangedSetting, untilStored, true)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(loadStoredSettings)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
