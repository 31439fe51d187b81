#pragma once
// Waits after an action until the screen has settled: frames of the main
// display compared on a 32 × 20 grid, the front application's reactions
// from the tree watcher, and the window list. The settle ends once nothing
// has changed for `quietMS`; after a verb that may open a window it first
// waits (up to `windowGraceMS`) for a window the list did not show before.
// Every wait is on the injected clock and bounded by `capMS`.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Actions/ActingContracts.h"
#include "ToviCore/Actions/Action.h"
#include "ToviCore/Actions/ActionResult.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Pictures/Picture.h"
#include "ToviSense/Tree/TreeWatcher.h"
#include "ToviSense/Tree/WindowEntry.h"

namespace ToviSense {

class ScreenSettler : public ToviCore::Settler {
public:
    enum class EndedBy { quiet, cap, cancelled };
    struct Outcome {
        double ms = 0;
        bool sawReaction = false;
        EndedBy endedBy = EndedBy::quiet;
        std::optional<double> responsiveMS;  // first reaction or change, ms after the action
        bool sawChange = false;
    };
    struct Setup {
        const ToviCore::Clock* clock = nullptr;
        ToviCore::Sleeper* sleeper = nullptr;
        // The newest frame; by default a capture of the main display (none without the facility or permission).
        std::function<std::optional<ToviPlatform::Picture>()> frame;
        // By default WindowList::readIfAvailable.
        std::function<std::optional<std::vector<WindowEntry>>()> windows;
        std::shared_ptr<TreeWatcher> watcher;
        double pollMS = 50;
        double quietMS = 150;
        double windowGraceMS = 1500;
        double capMS = 3000;
    };

    explicit ScreenSettler(Setup setup);

    [[nodiscard]] double settle(const ToviCore::Action& after, const ToviCore::ActionResult& result,
                                const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    [[nodiscard]] std::optional<bool> lastSawChange() const override;
    [[nodiscard]] std::optional<Outcome> lastOutcome() const;

    // Verbs after which a new window may come late.
    [[nodiscard]] static bool mayOpenWindow(const ToviCore::Action& action);

private:
    Setup setup_;
    mutable std::mutex lock_;
    std::optional<Outcome> last_;
};

}  // namespace ToviSense
