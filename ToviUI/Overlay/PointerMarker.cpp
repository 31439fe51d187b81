/*
 * Shows a mark where the pointer acted and takes it away again. apply() places the panel and
 * always ends by scheduling a hide; the timer starts a fade, and the fade's end orders the panel
 * out. Every new hide raises hideGeneration_, which the delayed callbacks compare with the number
 * they captured, so a newer mark outlives an older fade. Calls to apply() before start() or after
 * stop() do nothing.
 */
#include "ToviUI/Overlay/PointerMarker.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ToviUI {

std::optional<Point> localPoint(Point global, const Rect& screenFrame) {
    const double lx = global.x - screenFrame.minX();
    const double ly = global.y - screenFrame.minY();
    // NaN fails every comparison, so testing for "not inside" refuses it where testing for
    // "outside" would let it through.
    if (!(lx >= 0) || !(ly >= 0)) return std::nullopt;
    if (!(lx < screenFrame.width()) || !(ly < screenFrame.height())) return std::nullopt;
    return Point{lx, ly};
}

PulseLook pulseLook(double progress, bool reduceMotion) {
    // At full progress the ring is 22 * 2.9 = 63.8 points wide, which still fits the marker's 80
    // point panel.
    const double spread = reduceMotion ? 0.3 : 1.9;
    return {.diameter = 22 * (1 + spread * progress), .opacity = (1 - progress) * 0.8};
}

Rect glideFrame(const Rect& from, const Rect& to, double progress) {
    const double t = std::clamp(progress, 0.0, 1.0);
    const double eased = 1 - (1 - t) * (1 - t) * (1 - t);
    const auto along = [eased](double a, double b) { return a + (b - a) * eased; };
    return ToviPlatform::makeRect(along(from.minX(), to.minX()), along(from.minY(), to.minY()), to.width(),
                                  to.height());
}

PointerMarker::PointerMarker(UIScheduler& scheduler, PanelMaker makePanel)
    : scheduler_(scheduler), makePanel_(std::move(makePanel)) {}

PointerMarker::~PointerMarker() { cancelHide(); }

Rect PointerMarker::frameAround(Point point) {
    return ToviPlatform::makeRect(point.x - side / 2, point.y - side / 2, side, side);
}

void PointerMarker::start() { running_ = true; }

void PointerMarker::stop() {
    running_ = false;
    cancelHide();
    if (panel_) panel_->orderOut();
    panel_.reset();
    lastPoint_.reset();
}

void PointerMarker::apply(const PointerMark& mark, bool hasScreen, bool reduceMotion) {
    if (!running_) return;
    if (!mark.showPointer || !mark.pointer || !hasScreen) {
        hide(0);
        return;
    }
    if (!panel_) panel_ = makePanel_();
    // Must be read before the panel is moved and ordered front, while visibility and lastPoint_
    // still describe the previous mark.
    const bool glide = panel_->isVisible() && lastPoint_ && !reduceMotion;
    panel_->setFrame(frameAround(*mark.pointer), glide);
    lastPoint_ = mark.pointer;
    panel_->setAlpha(1);
    panel_->orderFront();
    state_.tick.set(mark.pointerTick);
    hide(holdSeconds);
}

void PointerMarker::cancelHide() {
    // Cancelling the timer cannot reach a fade already running; the raised number is what makes
    // its completion do nothing.
    ++hideGeneration_;
    if (hideTask_) hideTask_();
    hideTask_ = nullptr;
}

void PointerMarker::hide(double delay) {
    cancelHide();
    const auto generation = hideGeneration_;
    // The callback may outlive the marker, so it tests this before touching any member.
    std::weak_ptr<int> alive = alive_;
    hideTask_ = scheduler_.after(delay, [this, alive, generation] {
        if (alive.expired()) return;
        hideTask_ = nullptr;
        fade(generation);
    });
}

void PointerMarker::fade(std::uint64_t generation) {
    if (generation != hideGeneration_ || !panel_ || !panel_->isVisible()) return;
    std::weak_ptr<int> alive = alive_;
    panel_->fadeOut(fadeSeconds, [this, alive, generation] {
        if (alive.expired() || generation != hideGeneration_ || !panel_) return;
        panel_->orderOut();
        // Without a last point the next mark appears in place instead of gliding from the old one.
        lastPoint_.reset();
    });
}

}  // namespace ToviUI
