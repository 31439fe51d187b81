#include "ToviSense/Frames/ScreenSettler.h"

#include <algorithm>
#include <set>

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviSense/Frames/ChangeGrid.h"
#include "ToviSense/Tree/WindowList.h"

namespace ToviSense {

namespace {

std::optional<ToviPlatform::Picture> captureMainDisplay() {
    const auto& desktop = ToviPlatform::desktop();
    if (!desktop.screenCaptureFacility || !desktop.windowsFacility) return std::nullopt;
    try {
        // A point a pixel is fine enough for a 32 × 20 grid, and a quarter of a Retina frame's bytes.
        return desktop.screenCaptureFacility->captureDisplay(desktop.windowsFacility->mainDisplayID(), {.scale = 1})
            .picture;
    } catch (const ToviPlatform::CaptureError&) {
        return std::nullopt;  // no permission or no display: frames say nothing
    }
}

std::set<std::int64_t> numbersOf(const std::optional<std::vector<WindowEntry>>& list) {
    std::set<std::int64_t> out;
    if (list)
        for (const auto& w : *list)
            if (w.isVisibleNormal()) out.insert(w.number);
    return out;
}

}  // namespace

ScreenSettler::ScreenSettler(Setup setup) : setup_(std::move(setup)) {
    if (setup_.clock == nullptr || setup_.sleeper == nullptr) {
        setup_.clock = &ToviCore::systemTime().clock;
        setup_.sleeper = &ToviCore::systemTime().sleeper;
    }
    if (!setup_.frame) setup_.frame = captureMainDisplay;
    if (!setup_.windows) setup_.windows = [] { return WindowList::readIfAvailable(); };
}

bool ScreenSettler::mayOpenWindow(const ToviCore::Action& action) {
    if (action.is<ToviCore::Action::Open>() || action.is<ToviCore::Action::App>() ||
        action.is<ToviCore::Action::Menu>())
        return true;
    if (const auto* key = action.as<ToviCore::Action::Key>())
        return ToviPlatform::Text::contains(ToviPlatform::Text::lowercased(key->combo), "cmd");
    return false;
}

double ScreenSettler::settle(const ToviCore::Action& after, const ToviCore::ActionResult& result,
                             const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    (void)result;
    const auto& clock = *setup_.clock;
    auto& sleeper = *setup_.sleeper;
    const double start = clock.now();
    auto msNow = [&] { return (clock.now() - start) * 1000; };

    struct Reactions {
        std::mutex lock;
        std::optional<double> first;  // clock seconds
        double last = -1;
    };
    auto reactions = std::make_shared<Reactions>();
    std::optional<std::uint64_t> key;
    if (setup_.watcher)
        key = setup_.watcher->addListener([reactions](double time, const std::string& name) {
            if (!TreeWatcher::reactions().count(name)) return;
            std::lock_guard guard(reactions->lock);
            if (!reactions->first) reactions->first = time;
            reactions->last = std::max(reactions->last, time);
        });

    Outcome outcome;
    const auto windowsBefore = numbersOf(setup_.windows());
    bool waitingForWindow = mayOpenWindow(after);
    auto previous = setup_.frame();
    std::optional<ChangeGrid> grid = previous ? ChangeGrid::measure(*previous) : std::nullopt;
    double lastChangeMS = 0;
    auto noteChange = [&](double at) {
        outcome.sawChange = true;
        lastChangeMS = std::max(lastChangeMS, at);
        if (!outcome.responsiveMS || at < *outcome.responsiveMS) outcome.responsiveMS = at;
    };
    for (;;) {
        if (cancel && cancel->isCancelled()) {
            outcome.endedBy = EndedBy::cancelled;
            break;
        }
        const double now = msNow();
        if (now >= setup_.capMS) {
            outcome.endedBy = EndedBy::cap;
            break;
        }
        const bool quiet = now - lastChangeMS >= setup_.quietMS;
        const bool windowDue = !waitingForWindow || now >= setup_.windowGraceMS;
        if (quiet && windowDue) {
            outcome.endedBy = EndedBy::quiet;
            break;
        }
        const double step = std::min(setup_.pollMS, setup_.capMS - now);
        if (!sleeper.sleep(step / 1000, cancel.get())) {
            outcome.endedBy = EndedBy::cancelled;
            break;
        }
        const double at = msNow();
        if (auto frame = setup_.frame()) {
            auto next = ChangeGrid::measure(*frame);
            if (next && grid && next->changedCells(*grid) > 0) noteChange(at);
            grid = next;
        }
        const auto windowsNow = numbersOf(setup_.windows());
        const bool newWindow =
            std::any_of(windowsNow.begin(), windowsNow.end(), [&](std::int64_t n) { return !windowsBefore.count(n); });
        if (newWindow) {
            if (waitingForWindow) noteChange(at);
            waitingForWindow = false;
        }
        std::lock_guard guard(reactions->lock);
        if (reactions->first) {
            outcome.sawReaction = true;
            const double firstMS = (*reactions->first - start) * 1000;
            if (!outcome.responsiveMS || firstMS < *outcome.responsiveMS) outcome.responsiveMS = firstMS;
            lastChangeMS = std::max(lastChangeMS, (reactions->last - start) * 1000);
            outcome.sawChange = true;
        }
    }
    if (key) setup_.watcher->removeListener(*key);
    outcome.ms = msNow();
    std::lock_guard guard(lock_);
    last_ = outcome;
    return outcome.ms;
}

std::optional<bool> ScreenSettler::lastSawChange() const {
    std::lock_guard guard(lock_);
    if (!last_) return std::nullopt;
    return last_->sawChange;
}

std::optional<ScreenSettler::Outcome> ScreenSettler::lastOutcome() const {
    std::lock_guard guard(lock_);
    return last_;
}

}  // namespace ToviSense
