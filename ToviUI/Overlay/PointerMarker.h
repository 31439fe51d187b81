#pragma once
// The click marker: a small panel centred where the agent last pointed or
// clicked, which pulses there and fades away a moment later. Points are
// global, top-left origin, like the model's pointer.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ToviUI/Overlay/ScreenSpace.h"
#include "ToviUI/State/Observation.h"
#include "ToviUI/State/UIScheduler.h"

namespace ToviUI {

// `point` relative to the top-left corner of a screen whose frame is
// `screenFrame`; none outside it (the left and top edges belong to the
// screen, the right and bottom ones do not) or for a coordinate that is not
// a number.
[[nodiscard]] std::optional<Point> localPoint(Point global, const Rect& screenFrame);

// The pulse ring at progress p (0 to 1, 1 before the first mark): its
// diameter and opacity.
struct PulseLook {
    double diameter = 0;
    double opacity = 0;
    bool operator==(const PulseLook&) const = default;
};
[[nodiscard]] PulseLook pulseLook(double progress, bool reduceMotion);

// Where a panel gliding from `from` to `to` stands at `progress` (0 to 1,
// clamped) of its glide, eased out (fast first, settling at the end).
[[nodiscard]] Rect glideFrame(const Rect& from, const Rect& to, double progress);

// The window the marker is drawn in (a Qt window in the app).
class PointerPanel {
public:
    virtual ~PointerPanel() = default;
    [[nodiscard]] virtual bool isVisible() const = 0;
    // Moves the panel; with `glide`, over PointerMarker::glideSeconds easing out.
    virtual void setFrame(const Rect& frame, bool glide) = 0;
    // At once, ending a fade under way.
    virtual void setAlpha(double alpha) = 0;
    // Shows the panel in front without activating the application.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    // Fades to alpha 0 over `seconds`, then calls `done` on the main thread.
    virtual void fadeOut(double seconds, std::function<void()> done) = 0;
};

// The tick the marker view pulses on: a change restarts the pulse.
struct PointerState {
    Observed<std::int64_t> tick;
};

// The model's values the marker follows.
struct PointerMark {
    std::optional<Point> pointer;
    std::int64_t pointerTick = 0;
    bool showPointer = true;
};

// Main thread only. The panel is made on the first mark after start() and
// dropped by stop(); at most one hide is pending.
class PointerMarker {
public:
    static constexpr double side = 80;
    static constexpr double holdSeconds = 1.2;
    static constexpr double fadeSeconds = 0.3;
    static constexpr double glideSeconds = 0.12;  // for the panel's setFrame
    static constexpr double pulseSeconds = 0.55;  // the ring's run from 0 to 1

    using PanelMaker = std::function<std::unique_ptr<PointerPanel>()>;
    PointerMarker(UIScheduler& scheduler, PanelMaker makePanel);
    ~PointerMarker();
    PointerMarker(const PointerMarker&) = delete;
    PointerMarker& operator=(const PointerMarker&) = delete;

    // Shows nothing by itself: the first apply() does.
    void start();
    // Cancels the pending hide, orders the panel out and drops it.
    void stop();
    // After a change of the pointer, its tick or the settings, with the
    // latest values; `hasScreen`: the list of screens is not empty.
    void apply(const PointerMark& mark, bool hasScreen, bool reduceMotion);

    [[nodiscard]] bool running() const { return running_; }
    [[nodiscard]] const std::optional<Point>& lastPoint() const { return lastPoint_; }
    [[nodiscard]] PointerPanel* panel() const { return panel_.get(); }
    [[nodiscard]] PointerState& state() { return state_; }

    // The panel's frame for a mark at `point`: centred on it.
    [[nodiscard]] static Rect frameAround(Point point);

private:
    void hide(double delay);
    void cancelHide();
    void fade(std::uint64_t generation);

    UIScheduler& scheduler_;
    PanelMaker makePanel_;
    PointerState state_;
    std::unique_ptr<PointerPanel> panel_;
    bool running_ = false;
    CancelTimer hideTask_;
    std::uint64_t hideGeneration_ = 0;  // a hide of an older generation is cancelled
    std::optional<Point> lastPoint_;
    std::shared_ptr<int> alive_ = std::make_shared<int>();
};

}  // namespace ToviUI
