#pragma once
// A window's move from one frame to another in short steps on a scheduler,
// eased out (glideFrame), so virtual time drives it in tests; a new glide
// or a cancel ends the one under way where it stands.
#include <functional>

#include "ToviUI/Overlay/ScreenSpace.h"
#include "ToviUI/State/UIScheduler.h"

namespace ToviUI {

class WindowGlide {
public:
    static constexpr int steps = 8;

    // `move` puts the window at a frame, at once.
    WindowGlide(UIScheduler& scheduler, std::function<void(const Rect&)> move);
    ~WindowGlide() { cancel(); }
    WindowGlide(const WindowGlide&) = delete;
    WindowGlide& operator=(const WindowGlide&) = delete;

    // The first step at once, the last `seconds` later, at `to`.
    void start(const Rect& from, const Rect& to, double seconds);
    void cancel();

private:
    void step(int index);

    UIScheduler& scheduler_;
    std::function<void(const Rect&)> move_;
    Rect from_{};
    Rect to_{};
    double seconds_ = 0;
    CancelTimer next_;
};

}  // namespace ToviUI
