#include "ToviAct/Core/ClipArea.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ToviAct/Core/TargetMath.h"
#include "ToviCore/Support/Numbers.h"

namespace ToviAct::ClipArea {

using ToviCore::Numbers::truncatedText;

namespace {

constexpr const char* times = "\xC3\x97";  // U+00D7

std::string elementName(std::int64_t id) { return "element " + std::to_string(id); }

bool isEmptyMeet(const Rect& r) { return !(r.w > 0) || !(r.h > 0); }

}  // namespace

// Cut toward zero and held to the 64-bit range; "inf", "-inf" or "NaN" otherwise.
std::string whole(double value) {
    return std::isfinite(value) ? std::to_string(ToviCore::Numbers::saturatedInt64(value)) : truncatedText(value);
}

std::string size(double width, double height) { return whole(width) + times + whole(height); }

std::string words(const ToviCore::CaptureArea& area) {
    using A = ToviCore::CaptureArea;
    if (const auto* element = std::get_if<A::Element>(&area.value)) return elementName(element->id);
    if (std::holds_alternative<Rect>(area.value)) return "that rectangle";
    if (std::holds_alternative<A::Window>(area.value)) return "the front window";
    return "the whole screen";
}

Answer<Rect> globalRect(const ToviCore::CaptureArea& area, const ToviCore::Observation* observation,
                        const std::optional<Rect>& frontWindow, const std::vector<Rect>& displays,
                        const std::optional<Rect>& liveElement) {
    using A = ToviCore::CaptureArea;
    Rect candidate;
    if (const auto* element = std::get_if<A::Element>(&area.value)) {
        if (liveElement) {
            candidate = *liveElement;
        } else if (!observation) {
            return std::string("an element needs the screen it was listed on; look first");
        } else {
            const auto* listed = observation->element(element->id);
            if (!listed)
                return elementName(element->id) +
                       " is not in the latest look at the screen; look again and use a current id";
            if (!(listed->frame.w > 0) || !(listed->frame.h > 0))
                return elementName(element->id) + " has no size on screen; look again";
            candidate = observation->map.toGlobal(listed->frame);
        }
    } else if (const auto* r = std::get_if<Rect>(&area.value)) {
        if (!observation) return std::string("a rectangle needs the screenshot it was read from; look first");
        const double imageW = static_cast<double>(observation->map.imageWidth);
        const double imageH = static_cast<double>(observation->map.imageHeight);
        const double x0 = std::max(r->x, 0.0), y0 = std::max(r->y, 0.0);
        const double x1 = std::min(r->x + r->w, imageW), y1 = std::min(r->y + r->h, imageH);
        if (!(x0 < x1 && y0 < y1 && x1 - x0 >= 1 && y1 - y0 >= 1))
            return "the rectangle " + whole(r->x) + "," + whole(r->y) + " " + size(r->w, r->h) +
                   " is outside the screenshot (" + size(imageW, imageH) +
                   "); x,y is its top left in screenshot pixels";
        candidate = observation->map.toGlobal(Rect{x0, y0, x1 - x0, y1 - y0});
    } else if (std::holds_alternative<A::Window>(area.value)) {
        if (!frontWindow || !(frontWindow->w > 0) || !(frontWindow->h > 0))
            return std::string("there is no window in front to capture; give an element id or x,y,w,h");
        candidate = *frontWindow;
    } else {
        if (observation && observation->map.displayFrame.w > 0 && observation->map.displayFrame.h > 0) {
            candidate = observation->map.displayFrame;
        } else if (!displays.empty()) {
            return displays.front();
        } else {
            return std::string("no display is on");
        }
    }

    std::optional<Rect> best;
    for (const auto& display : displays) {
        const auto part = TargetMath::intersect(candidate, display);
        if (!part) continue;
        if (!best || part->w * part->h > best->w * best->h) best = part;
    }
    if (best && best->w >= 4 && best->h >= 4) return *best;
    return "that area is off the screen or too small to save (" + size(candidate.w, candidate.h) +
           " points); scroll it into view or pick a larger area";
}

Answer<Visible> visibleElement(std::int64_t id, const Rect& live, const std::optional<Rect>& window) {
    if (!(live.w >= 4) || !(live.h >= 4)) return elementName(id) + " has no size on screen now; look again";
    if (!window) return Visible{.rect = live, .partial = false};
    const auto inside = TargetMath::intersect(live, *window);
    const double needed = 0.5 * std::min(window->w, live.w) * std::min(window->h, live.h);
    if (!inside || inside->w * inside->h < needed)
        return elementName(id) + " is mostly out of view in its window; scroll it into view and look again";
    return Visible{.rect = *inside, .partial = inside->w * inside->h < 0.95 * live.w * live.h};
}

std::optional<Rect> container(const std::vector<Rect>& rects) {
    if (rects.empty()) return std::nullopt;
    Rect running = rects.front();
    for (std::size_t i = 1; i < rects.size(); ++i) {
        if (isEmptyMeet(running)) break;
        running = TargetMath::intersect(running, rects[i]).value_or(Rect{running.x, running.y, 0, 0});
    }
    return running;
}

bool showsProtected(const Rect& rect, const std::vector<Shown>& windows) {
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto& window = windows[i];
        if (!window.isProtected || !(window.frame.w > 0) || !(window.frame.h > 0)) continue;
        const auto meet = TargetMath::intersect(rect, window.frame);
        if (!meet) continue;
        const Rect& part = *meet;
        const bool covered =
            std::any_of(windows.begin(), windows.begin() + static_cast<std::ptrdiff_t>(i), [&](const Shown& front) {
                const Rect& f = front.frame;
                return f.x <= part.x && f.y <= part.y && part.x + part.w <= f.x + f.w && part.y + part.h <= f.y + f.h;
            });
        if (!covered) return true;
    }
    return false;
}

std::string seconds(std::optional<double> s) {
    if (!s || !std::isfinite(*s)) return "a recording";
    const double r = std::round(*s * 10) / 10;
    if (r == std::floor(r) && std::abs(r) < 9.0e18) return std::to_string(static_cast<std::int64_t>(r)) + " s";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f s", r);
    return text;
}

}  // namespace ToviAct::ClipArea
