/*
 * Each step moves the window and then books the next on a one-shot timer, so at most one is
 * pending, held in next_ for cancel to stop.
 */
#include "ToviUI/Views/WindowGlide.h"

#include <utility>

#include "ToviUI/Overlay/PointerMarker.h"

namespace ToviUI {

WindowGlide::WindowGlide(UIScheduler& scheduler, std::function<void(const Rect&)> move)
    : scheduler_(scheduler), move_(std::move(move)) {}

void WindowGlide::start(const Rect& from, const Rect& to, double seconds) {
    cancel();
    from_ = from;
    to_ = to;
    seconds_ = seconds;
    step(1);
}

void WindowGlide::cancel() {
    if (next_) std::exchange(next_, nullptr)();
}

void WindowGlide::step(int index) {
    move_(glideFrame(from_, to_, static_cast<double>(index) / steps));
    if (index >= steps) return;
    next_ = scheduler_.after(seconds_ / steps, [this, index] {
        // Dropped first: this timer has fired, so its canceller is spent.
        next_ = nullptr;
        step(index + 1);
    });
}

}  // namespace ToviUI
