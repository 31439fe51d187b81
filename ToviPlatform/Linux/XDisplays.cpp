/*
 * Reads the monitors, reserved screen edges, work area and DPI over X and turns them into displays
 * in scaled coordinates. readDisplayLayout gathers these facts, and layoutOf does the arithmetic
 * without touching the connection. Pixel boxes count from the root's corner, while points count
 * from the main monitor's corner and are divided by the scale, so the main monitor must be settled
 * before any conversion.
 */
#include "ToviPlatform/Linux/XDisplays.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "ToviPlatform/Linux/XConnection.h"

namespace ToviPlatform::Linux {

namespace {

constexpr double standardDPI = 96;
constexpr double largestScale = 8;

// The comparison is negated so that NaN also lands on the minimum. Both bounds are tested before
// the cast, because casting an out-of-range double is undefined.
std::int32_t clampedInt(double v) {
    constexpr double low = std::numeric_limits<std::int32_t>::min(), high = std::numeric_limits<std::int32_t>::max();
    if (!(v >= low)) return std::numeric_limits<std::int32_t>::min();
    if (v >= high) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// Whether [start, end] (inclusive) meets [from, from + length).
bool meets(std::uint32_t start, std::uint32_t end, std::int64_t from, std::int64_t length) {
    // The end is inclusive: a strut covering rows 0 to 1079 misses a monitor that starts at row
    // 1080. The sum is taken in 64 bits so that it cannot wrap.
    return static_cast<std::int64_t>(start) < from + length && static_cast<std::int64_t>(end) >= from;
}

// 144 dpi gives 1.5, and 1200 dpi is held to 8. A missing, zero, negative or NaN dpi gives 1.
double scaleOf(std::optional<double> dpi) {
    if (!dpi || !(*dpi > 0)) return 1;
    return std::clamp(*dpi / standardDPI, 1.0 / largestScale, largestScale);
}

std::optional<double> dpiOf(const XConnection& x) {
    const auto resources = x.property(x.root(), XCB_ATOM_RESOURCE_MANAGER, 1u << 20);
    if (!resources || resources->format != 8) return std::nullopt;
    return XProperties::resourceNumber(resources->bytes, "Xft.dpi");
}

}  // namespace

PixelBox PixelBox::intersection(const PixelBox& other) const {
    const std::int64_t x0 = std::max<std::int64_t>(x, other.x), y0 = std::max<std::int64_t>(y, other.y);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{x} + width, std::int64_t{other.x} + other.width);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{y} + height, std::int64_t{other.y} + other.height);
    // Boxes that only touch do not overlap: x 0 with width 100 against x 100 gives x0 = x1 = 100.
    if (x1 <= x0 || y1 <= y0) return {};
    return {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1 - x0),
            static_cast<std::int32_t>(y1 - y0)};
}

// The small nudge absorbs rounding error in the product, so 149.9999999999 yields pixel 150 and
// not 149.
std::pair<std::int32_t, std::int32_t> ScreenSpace::pixel(Point p) const {
    return {clampedInt(std::floor(p.x * scale + originX + 1e-9)), clampedInt(std::floor(p.y * scale + originY + 1e-9))};
}

// Rounds outward to take in partly covered pixels: with scale 1.5 and origin 0, x from 1 to 3
// becomes 1.5 to 4.5, so left 1, right 5, width 4. The nudges point inward, so an edge a hair past
// a whole pixel does not add another.
PixelBox ScreenSpace::box(const Rect& r) const {
    const double left = std::floor(r.minX() * scale + originX + 1e-9);
    const double top = std::floor(r.minY() * scale + originY + 1e-9);
    const double right = std::ceil(r.maxX() * scale + originX - 1e-9);
    const double bottom = std::ceil(r.maxY() * scale + originY - 1e-9);
    return {clampedInt(left), clampedInt(top), clampedInt(right - left), clampedInt(bottom - top)};
}

const XMonitor* DisplayLayout::monitor(std::uint32_t id) const {
    for (const auto& m : monitors)
        if (m.id == id) return &m;
    return nullptr;
}

PixelBox visibleArea(const PixelBox& monitor, std::span<const XProperties::Strut> struts, std::uint32_t rootWidth,
                     std::uint32_t rootHeight) {
    std::int64_t left = monitor.x, top = monitor.y;
    std::int64_t right = std::int64_t{monitor.x} + monitor.width, bottom = std::int64_t{monitor.y} + monitor.height;
    // Struts count from the root's edges, not the monitor's, and overlap instead of adding up: top
    // struts of 30 and 24 cut 30.
    for (const auto& s : struts) {
        // Each edge's reservation is a band along the root's edge; it cuts
        // the monitor when it reaches into it along the stretch it covers.
        if (s.left > 0 && meets(s.leftStartY, s.leftEndY, monitor.y, monitor.height) &&
            std::int64_t{s.left} > monitor.x)
            left = std::max<std::int64_t>(left, s.left);
        if (s.right > 0 && meets(s.rightStartY, s.rightEndY, monitor.y, monitor.height)) {
            // With a root 3840 wide, a right strut of 64 puts the edge at 3776; a monitor from
            // 1920 to 3840 is cut to there, while one ending at 1920 keeps its width.
            const std::int64_t edge = std::int64_t{rootWidth} - s.right;
            if (edge < std::int64_t{monitor.x} + monitor.width) right = std::min(right, edge);
        }
        if (s.top > 0 && meets(s.topStartX, s.topEndX, monitor.x, monitor.width) && std::int64_t{s.top} > monitor.y)
            top = std::max<std::int64_t>(top, s.top);
        if (s.bottom > 0 && meets(s.bottomStartX, s.bottomEndX, monitor.x, monitor.width)) {
            const std::int64_t edge = std::int64_t{rootHeight} - s.bottom;
            if (edge < std::int64_t{monitor.y} + monitor.height) bottom = std::min(bottom, edge);
        }
    }
    if (right <= left || bottom <= top) return {};
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right - left),
            static_cast<std::int32_t>(bottom - top)};
}

DisplayLayout layoutOf(LayoutFacts facts) {
    DisplayLayout layout;
    auto monitors = std::move(facts.monitors);
    std::erase_if(monitors, [](const XMonitor& m) { return m.box.empty(); });
    // With no usable monitor the whole root stands in as one, so the code below can rely on
    // front().
    if (monitors.empty())
        monitors.push_back(
            {.id = 1, .box = {0, 0, clampedInt(facts.rootWidth), clampedInt(facts.rootHeight)}, .primary = true});
    // The main monitor is the one marked primary, else one at the root's corner, else the first.
    auto main = std::find_if(monitors.begin(), monitors.end(), [](const XMonitor& m) { return m.primary; });
    if (main == monitors.end())
        main = std::find_if(monitors.begin(), monitors.end(),
                            [](const XMonitor& m) { return m.box.x == 0 && m.box.y == 0; });
    if (main == monitors.end()) main = monitors.begin();
    // Moves the main monitor to the front and keeps the others in order: A, B, C with C main
    // becomes C, A, B. The origin and isMain below rely on this.
    std::rotate(monitors.begin(), main, main + 1);

    const double scale = scaleOf(facts.dpi);
    layout.space = {.originX = monitors.front().box.x, .originY = monitors.front().box.y, .scale = scale};
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const XMonitor& m = monitors[i];
        PixelBox visible = visibleArea(m.box, facts.struts, facts.rootWidth, facts.rootHeight);
        // _NET_WORKAREA is one rectangle per desktop for the whole root, so it is used only when a
        // single monitor fills that role. An empty overlap is ignored, so a work area that does
        // not fit cannot blank the display.
        if (monitors.size() == 1 && facts.workArea)
            if (const auto within = visible.intersection(*facts.workArea); !within.empty()) visible = within;
        layout.displays.push_back({.id = m.id,
                                   .bounds = layout.space.rect(m.box),
                                   .visibleFrame = layout.space.rect(visible),
                                   .scale = scale,
                                   .isMain = i == 0});
    }
    layout.monitors = std::move(monitors);
    return layout;
}

namespace {

// Empty when RandR is absent or lacks the monitor requests that came with 1.5, which makes
// layoutOf fall back to the root.
std::vector<XMonitor> randrMonitors(const XConnection& x) {
    xcb_connection_t* c = x.get();
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present) return {};
    xcb_generic_error_t* error = nullptr;
    auto* version = xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), &error);
    std::free(error);
    const bool monitorsKnown = version && (version->major_version > 1 || version->minor_version >= 5);
    std::free(version);
    std::vector<XMonitor> out;
    if (monitorsKnown) {
        error = nullptr;
        auto* reply = xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, x.root(), 1), &error);
        std::free(error);
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem; xcb_randr_monitor_info_next(&it)) {
                const xcb_randr_monitor_info_t* m = it.data;
                const int outputs = xcb_randr_monitor_info_outputs_length(m);
                const std::uint32_t id = outputs > 0 ? xcb_randr_monitor_info_outputs(m)[0] : m->name;
                out.push_back({.id = id, .box = {m->x, m->y, m->width, m->height}, .primary = m->primary != 0});
            }
            std::free(reply);
        }
    }
    return out;
}

}  // namespace

std::optional<DisplayLayout> readDisplayLayout(const XConnection& x) {
    if (!x.usable()) return std::nullopt;
    static constexpr std::string_view names[] = {"_NET_CLIENT_LIST", "_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT",
                                                 "_NET_WORKAREA", "_NET_CURRENT_DESKTOP"};
    const auto atoms = x.atoms(names);
    LayoutFacts facts;
    facts.rootWidth = x.screen().width_in_pixels;
    facts.rootHeight = x.screen().height_in_pixels;
    facts.monitors = randrMonitors(x);
    facts.dpi = dpiOf(x);

    const auto clients = x.cardinals(x.root(), atoms[0], XCB_ATOM_WINDOW);
    std::vector<XConnection::PropertyAsk> asks;
    for (const auto window : clients) {
        asks.push_back({.window = window, .property = atoms[1]});
        asks.push_back({.window = window, .property = atoms[2]});
    }
    // 64 bytes hold either strut: 12 values of 4 bytes for the partial one, 4 values for the
    // other. Entries i and i + 1 belong to one window, as asked above.
    const auto values = x.properties(asks, 64);
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        // The partial strut where a client keeps one, else the whole-edge one.
        for (const auto& value : {values[i], values[i + 1]}) {
            if (!value || value->type != XCB_ATOM_CARDINAL) continue;
            if (auto s = XProperties::strut(XProperties::items32(*value))) {
                facts.struts.push_back(*s);
                break;
            }
        }
    }
    if (const auto area = x.property(x.root(), atoms[3], 1u << 16)) {
        const auto items = XProperties::items32(*area);
        const auto current = x.cardinals(x.root(), atoms[4], XCB_ATOM_CARDINAL);
        // Four items per desktop: with 8 items and desktop 1, `a` points at items[4]. A desktop
        // beyond the list leaves workArea unset.
        const std::size_t desktop = current.empty() ? 0 : current.front();
        if (desktop < items.size() / 4) {
            const std::uint32_t* a = &items[desktop * 4];
            facts.workArea = PixelBox{clampedInt(a[0]), clampedInt(a[1]), clampedInt(a[2]), clampedInt(a[3])};
        }
    }
    // A connection lost midway makes the reads above come back empty, which would look like a
    // plain one-monitor layout; this check tells the two apart.
    if (!x.usable()) return std::nullopt;
    return layoutOf(std::move(facts));
}

}  // namespace ToviPlatform::Linux
