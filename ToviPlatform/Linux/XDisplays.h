#pragma once
// The displays of an X screen and the one space every facility of this host
// speaks: RandR's monitors (the primary one main; a screen without RandR is
// one display), each monitor's visible part (less the docks' struts, and
// within the work area the window manager gives when there is one
// monitor), and the scale the resource database's Xft.dpi sets (dpi / 96).
// Global points have the main display's top-left corner at (0, 0), as the
// desktop's interfaces want them: a point is a root pixel less the main
// display's origin, divided by the scale.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ToviPlatform/Desktop/Geometry.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviPlatform/Linux/XProperties.h"

namespace ToviPlatform::Linux {

class XConnection;

// A rectangle of root pixels.
struct PixelBox {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelBox&) const = default;
    [[nodiscard]] bool empty() const { return width <= 0 || height <= 0; }
    [[nodiscard]] PixelBox intersection(const PixelBox& other) const;
};

// Root pixels and global points, one for the other.
struct ScreenSpace {
    std::int32_t originX = 0, originY = 0;  // the main display's top-left corner, in root pixels
    double scale = 1;                       // pixels per point

    [[nodiscard]] Point point(double rootX, double rootY) const {
        return {(rootX - originX) / scale, (rootY - originY) / scale};
    }
    [[nodiscard]] Rect rect(const PixelBox& box) const {
        return Rect{point(box.x, box.y), Size{box.width / scale, box.height / scale}};
    }
    // The root pixel a global point falls on.
    [[nodiscard]] std::pair<std::int32_t, std::int32_t> pixel(Point p) const;
    // The root pixels a rectangle of global points covers, its edges rounded outwards.
    [[nodiscard]] PixelBox box(const Rect& r) const;
    bool operator==(const ScreenSpace&) const = default;
};

struct XMonitor {
    std::uint32_t id = 0;  // the display's id: its first RandR output
    PixelBox box;
    bool primary = false;
    bool operator==(const XMonitor&) const = default;
};

struct DisplayLayout {
    ScreenSpace space;
    std::vector<XMonitor> monitors;  // main first
    std::vector<Display> displays;   // the same, in global points
    [[nodiscard]] const XMonitor* monitor(std::uint32_t id) const;
};

// `monitor` less what the struts reserve of it.
[[nodiscard]] PixelBox visibleArea(const PixelBox& monitor, std::span<const XProperties::Strut> struts,
                                   std::uint32_t rootWidth, std::uint32_t rootHeight);

struct LayoutFacts {
    std::vector<XMonitor> monitors;  // as RandR lists them; none: the whole root
    std::vector<XProperties::Strut> struts;
    std::optional<PixelBox> workArea;  // the current desktop's
    std::uint32_t rootWidth = 0, rootHeight = 0;
    std::optional<double> dpi;  // Xft.dpi
};
// The displays those facts make: the primary monitor main (else the one at
// the root's origin, else the first), a scale of dpi / 96 (1 without one,
// at most 8).
[[nodiscard]] DisplayLayout layoutOf(LayoutFacts facts);

// The layout of the screen `x` shows now; none once the server is gone.
[[nodiscard]] std::optional<DisplayLayout> readDisplayLayout(const XConnection& x);

}  // namespace ToviPlatform::Linux
