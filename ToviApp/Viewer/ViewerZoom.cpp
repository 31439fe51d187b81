/*
 * Computes where and how large a picture is drawn in a window, from a chosen scale or, with none
 * chosen, the largest that fits the whole picture. The class stores neither size, so callers pass
 * both each time and the result follows a resize. Zooming in or out picks the next offered scale
 * and hands it to zoomTo, which sets the scale and then the centre. Moves of a zoomed view end in
 * pan, which limits the stored centre, and frame turns scale and centre into a rectangle.
 */
#include "ToviApp/Viewer/ViewerZoom.h"

#include <algorithm>

namespace ToviApp {

namespace {

using ToviPlatform::Point;
using ToviPlatform::Size;

// Two scales this close are one.
constexpr double same = 1e-6;

double fittedScale(Size picture, Size window) {
    if (picture.width <= 0 || picture.height <= 0) return 1;
    return std::max(0.0, std::min(window.width / picture.width, window.height / picture.height));
}

// Where the picture starts on one axis: centred when it is shorter than
// the window, else with `centre` at the window's middle, no edge shown.
double start(double picture, double window, double scale, double centre) {
    const double drawn = picture * scale;
    if (drawn <= window) return (window - drawn) / 2;
    // Drawn exceeds window here, so the lower bound is below zero as std::clamp requires. With
    // 2880 drawn at 0.5 in a 580 window, centre 1440 gives 290 - 720 = -430, within -860 to 0.
    return std::clamp(window / 2 - centre * scale, window - drawn, 0.0);
}

}  // namespace

double ViewerZoom::scale(Size picture, Size window) const { return chosen_ ? *chosen_ : fittedScale(picture, window); }

ToviPlatform::Rect ViewerZoom::frame(Size picture, Size window) const {
    const double s = scale(picture, window);
    const Point centre = chosen_ ? centre_ : Point{picture.width / 2, picture.height / 2};
    return ToviPlatform::makeRect(start(picture.width, window.width, s, centre.x),
                                  start(picture.height, window.height, s, centre.y), picture.width * s,
                                  picture.height * s);
}

bool ViewerZoom::canZoomIn(Size picture, Size window) const { return scale(picture, window) < scales.back() - same; }

void ViewerZoom::zoomIn(Size picture, Size window, Point anchor) {
    const double now = scale(picture, window);
    for (const double next : scales)
        if (next > now + same) return zoomTo(next, picture, window, anchor);
}

void ViewerZoom::zoomOut(Size picture, Size window, Point anchor) {
    // Scales at or below the fitted one are skipped: with fitted 0.6 and 2/3 shown, 0.5 does not
    // qualify and the view becomes fitted.
    const double now = scale(picture, window), fitted = fittedScale(picture, window);
    for (auto next = scales.rbegin(); next != scales.rend(); ++next)
        if (*next<now - same&& * next> fitted + same) return zoomTo(*next, picture, window, anchor);
    fit();
}

void ViewerZoom::zoomTo(double next, Size picture, Size window, Point anchor) {
    // Position and scale must be read before chosen_ changes, since both depend on it.
    const auto drawn = frame(picture, window);
    const double was = scale(picture, window);
    // The picture's point under the anchor, kept there.
    const Point under{(anchor.x - drawn.minX()) / was, (anchor.y - drawn.minY()) / was};
    chosen_ = next;
    centre_ = {under.x + (window.width / 2 - anchor.x) / next, under.y + (window.height / 2 - anchor.y) / next};
    pan(picture, window, 0, 0);
}

void ViewerZoom::reveal(Size picture, Size window, Point point, double margin) {
    if (!chosen_) return;
    const auto drawn = frame(picture, window);
    const double s = *chosen_;
    const double x = drawn.minX() + point.x * s, y = drawn.minY() + point.y * s;
    if (x >= margin && x <= window.width - margin && y >= margin && y <= window.height - margin) return;
    centre_ = point;
    pan(picture, window, 0, 0);
}

void ViewerZoom::pan(Size picture, Size window, double dx, double dy) {
    if (!chosen_) return;
    const double s = *chosen_;
    // Kept where the picture still covers the window, so a drag past an edge is not stored up.
    const auto clamped = [s](double centre, double picture, double window) {
        // Half the window in picture pixels: 580 at 0.5 gives 580, so a 2880 picture's centre
        // stays within 580 to 2300.
        const double half = window / 2 / s;
        return picture * s <= window ? picture / 2 : std::clamp(centre, half, picture - half);
    };
    centre_ = {clamped(centre_.x - dx / s, picture.width, window.width),
               clamped(centre_.y - dy / s, picture.height, window.height)};
}

}  // namespace ToviApp
