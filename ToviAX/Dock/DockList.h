#pragma once
// The Dock's applications for looks and actions: the kept tiles and the
// running regular applications, each cached for its own number of seconds
// (keptTTL, runningTTL) and only while the desktop they were read from is
// the installed one.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviAX/Dock/DockPrefs.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviAX {

class DockList {
public:
    using KeptReader = std::function<std::vector<DockApp>()>;
    using RunningReader = std::function<std::vector<DockApp>(std::int32_t ownPID)>;

    static constexpr double keptTTL = 30;
    static constexpr double runningTTL = 1;

    struct Entries {
        std::vector<DockApp> kept;
        std::vector<DockApp> running;
    };

    // Absent readers read the desktop: the Dock's "persistent-apps" and the
    // workspace's running applications. `uptime` times the caches when a
    // caller passes no time of its own (when absent, the installed desktop's
    // clock, or the system uptime for a desktop without one).
    explicit DockList(KeptReader readKept = {}, RunningReader readRunning = {},
                      const ToviCore::Clock* uptime = nullptr);
    DockList(const DockList&) = delete;
    DockList& operator=(const DockList&) = delete;

    static DockList& shared();

    [[nodiscard]] Entries entries(std::optional<double> now, std::int32_t ownPID);
    // Dock order, the program itself left out, at most `limit`.
    [[nodiscard]] std::vector<std::string> names(std::optional<double> now, std::int32_t ownPID,
                                                 std::set<std::string> excluded, std::int64_t limit);
    // The same with the program's own bundle identifier already among `excluded`.
    [[nodiscard]] std::vector<std::string> namesExcluding(std::optional<double> now, std::int32_t ownPID,
                                                          const std::set<std::string>& excluded, std::int64_t limit);
    [[nodiscard]] std::optional<DockApp> match(std::string_view name, std::optional<double> now, std::int32_t ownPID);

    // The default readers.
    static std::vector<DockApp> readKeptFromPreferences();
    static std::vector<DockApp> readRunningFromWorkspace(std::int32_t ownPID);

private:
    struct Cached {
        double at = 0;
        std::vector<DockApp> apps;
    };

    KeptReader readKept_;
    RunningReader readRunning_;
    const ToviCore::Clock* uptime_;
    std::mutex lock_;
    std::weak_ptr<const ToviPlatform::Desktop> desktop_;  // the caches' desktop
    std::optional<Cached> kept_;
    std::optional<Cached> running_;
};

}  // namespace ToviAX
