/*
 * Places the glimpse against the bar, and the reading card in a screen column clear of both.
 * avoid() lists the frames in the way, with the bar widened by barZone, and cardFrame hands that
 * list to lowestInColumn for the right column and then the left. Everything is computed from the
 * arguments, so a moved bar or glimpse needs a fresh call.
 */
#include "ToviUI/Overlay/CardPlacement.h"

#include <algorithm>
#include <optional>

namespace ToviUI::CardPlacement {
namespace {

bool overlaps(const Rect& a, const Rect& b) { return ToviPlatform::intersection(a, b).has_value(); }

bool overlapsAny(const Rect& candidate, const std::vector<Rect>& avoid) {
    return std::any_of(avoid.begin(), avoid.end(), [&](const Rect& r) { return overlaps(candidate, r); });
}

// From the bottom of the column, each time above the highest-reaching frame
// in the way; none when the result still overlaps or passes the top margin.
std::optional<Rect> lowestInColumn(double x, Size size, const Rect& visible, const std::vector<Rect>& avoid) {
    auto candidate = ToviPlatform::makeRect(x, visible.maxY() - margin - size.height, size.width, size.height);
    // Each move puts the candidate wholly above one more frame, and it never comes down again, so
    // a frame once cleared cannot block it twice. One round per frame is therefore enough, and the
    // extra round finds nothing left.
    for (size_t round = 0; round <= avoid.size(); ++round) {
        const Rect* highest = nullptr;
        for (const auto& r : avoid)
            if (overlaps(candidate, r) && (!highest || r.minY() < highest->minY())) highest = &r;
        if (!highest) break;
        // With the bar zone's top at 743 and a card 200 high, y becomes 743 - 4 - 200 = 539.
        candidate.origin.y = highest->minY() - gap - size.height;
    }
    if (candidate.minY() < visible.minY() + margin || overlapsAny(candidate, avoid)) return std::nullopt;
    return candidate;
}

}  // namespace

Rect barZone(const Rect& bar) {
    const double width = std::max(bar.width(), barReach);
    return ToviPlatform::makeRect(bar.maxX() - width, bar.minY(), width, bar.height());
}

std::vector<Rect> avoid(const Rect& bar, bool barShowing, const Rect& glimpse, bool glimpseShowing) {
    if (barShowing) return {barZone(bar), glimpse};
    if (glimpseShowing) return {glimpse};
    return {};
}

Rect glimpseFrame(Size size, const Rect& bar, const Rect& visible) {
    double x = bar.minX();
    double y = bar.minY() - gap - size.height;
    if (y < visible.minY() + margin) y = bar.maxY() + gap;
    x = std::min(std::max(x, visible.minX() + margin), visible.maxX() - margin - size.width);
    y = std::max(std::min(y, visible.maxY() - margin - size.height), visible.minY() + margin);
    return ToviPlatform::makeRect(x, y, size.width, size.height);
}

Rect cardFrame(Size size, const Rect& visible, const std::vector<Rect>& avoid) {
    // For a card too wide for the screen this falls back to the left margin, so both columns start
    // at the same x.
    const double right = std::max(visible.minX() + margin, visible.maxX() - margin - size.width);
    const double left = visible.minX() + margin;
    for (double x : {right, left})
        if (auto frame = lowestInColumn(x, size, visible, avoid)) return *frame;
    return ToviPlatform::makeRect(right, visible.minY() + margin, size.width, size.height);
}

}  // namespace ToviUI::CardPlacement
