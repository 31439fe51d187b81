#pragma once
// How the viewer draws the desktop's picture in its window: fitted whole
// (the default), or at a scale the person chose, up to one window pixel a
// picture pixel, where the desktop's small text can be read; zoomed, the
// person moves the part shown. The view is kept as the picture's point at
// the window's centre, so it holds while the window is resized.
#include <array>
#include <optional>

#include "ToviPlatform/Desktop/Geometry.h"

namespace ToviApp {

class ViewerZoom {
public:
    // The scales offered above the fitted one: window pixels per picture pixel.
    static constexpr std::array<double, 4> scales{1.0 / 3, 0.5, 2.0 / 3, 1.0};

    // The scale the picture is drawn at, fitted or chosen.
    [[nodiscard]] double scale(ToviPlatform::Size picture, ToviPlatform::Size window) const;
    // Where the picture is drawn, in window pixels: centred where it is
    // smaller than the window, else covering it.
    [[nodiscard]] ToviPlatform::Rect frame(ToviPlatform::Size picture, ToviPlatform::Size window) const;
    [[nodiscard]] bool fitted() const { return !chosen_; }
    // Whether a larger scale than the one shown is offered.
    [[nodiscard]] bool canZoomIn(ToviPlatform::Size picture, ToviPlatform::Size window) const;

    // The next scale up or down, the picture's point under `anchor` (window
    // pixels) kept under it; below the fitted scale it is fitted again.
    void zoomIn(ToviPlatform::Size picture, ToviPlatform::Size window, ToviPlatform::Point anchor);
    void zoomOut(ToviPlatform::Size picture, ToviPlatform::Size window, ToviPlatform::Point anchor);
    void fit() { chosen_.reset(); }
    // The person drags the picture by (dx, dy) window pixels.
    void pan(ToviPlatform::Size picture, ToviPlatform::Size window, double dx, double dy);
    // Zoomed, the picture's point (picture pixels) is brought into the part
    // shown, centred, when it lies outside it or within `margin` window
    // pixels of its edge; fitted, everything already shows.
    void reveal(ToviPlatform::Size picture, ToviPlatform::Size window, ToviPlatform::Point point, double margin);

private:
    void zoomTo(double scale, ToviPlatform::Size picture, ToviPlatform::Size window, ToviPlatform::Point anchor);

    std::optional<double> chosen_;
    // The picture's point at the window's centre, in picture pixels.
    ToviPlatform::Point centre_{0, 0};
};

}  // namespace ToviApp
