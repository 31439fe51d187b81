#pragma once
// Waits after an action until the screen has settled: frames of the main
// display compared on a 32 × 20 grid, the front application's reactions
// from the tree watcher, and the window list. The settle ends once nothing
// has changed for `quietMS`; after a verb that may open a window it first
// waits (up to `windowGraceMS`) for a window the list did not show before,
// unless the act's result says none is coming.
//
// Told of an act before it runs (beforeAct), the settle after it also sees
// what landed during the act: a window list that differs from the one
// before the act, or a reaction of the tree before the first frame, is the
// act's answer, and then the screen need only hold still for `stillMS`.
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
        bool answeredInAct = false;  // the screen had changed before the first frame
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
        // After an act whose answer was on the screen before the first frame: a little over two
        // refreshes of a 60 Hz display without a change.
        double stillMS = 35;
        double windowGraceMS = 1500;
        double capMS = 3000;
    };

    explicit ScreenSettler(Setup setup);
    ~ScreenSettler() override;
    ScreenSettler(const ScreenSettler&) = delete;
    ScreenSettler& operator=(const ScreenSettler&) = delete;

    // Takes the screen as it is right before an act (the window list, and the
    // tree's reactions from now on); the next settle compares with it.
    void beforeAct();

    [[nodiscard]] double settle(const ToviCore::Action& after, const ToviCore::ActionResult& result,
                                const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    [[nodiscard]] std::optional<bool> lastSawChange() const override;
    [[nodiscard]] std::optional<Outcome> lastOutcome() const;

    // What a settle after the action waits for before it may end.
    enum class WindowWait {
        none,         // no window is coming
        untilWindow,  // a new window, up to the grace
        untilAnswer,  // the act's first answer on the screen, a window or not, up to the grace
    };
    // From the action and its result alone; the settle also ends the wait
    // when an app brought forward shows its window already.
    [[nodiscard]] static WindowWait windowWait(const ToviCore::Action& action, const ToviCore::ActionResult& result);

private:
    // The tree's reactions a listener has seen, in clock seconds.
    struct Reactions {
        std::mutex lock;
        std::optional<double> first;
        double last = -1;
    };
    struct Before {
        double at = 0;                                    // clock seconds
        std::optional<std::vector<WindowEntry>> windows;  // the visible normal ones
        std::shared_ptr<Reactions> reactions;
        std::optional<std::uint64_t> key;  // of the listener
    };

    [[nodiscard]] std::uint64_t listen(const std::shared_ptr<Reactions>& reactions);
    // The screen before the act the settle follows, when it was taken for it.
    [[nodiscard]] std::optional<Before> takeBefore(double now, const ToviCore::ActionResult& result);

    Setup setup_;
    mutable std::mutex lock_;
    std::optional<Outcome> last_;
    std::optional<Before> before_;
};

}  // namespace ToviSense
