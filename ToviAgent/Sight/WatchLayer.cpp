/*
 * Tells what changed on the screen since an earlier look, in words and as rectangles on the
 * picture. A list of changed regions becomes text for the model, or one padded crop whose note
 * says how to turn its points back into screen points. Other helpers tell whether two looks show
 * the same view and list the secure areas of a look. All of them work from their arguments alone
 * and keep no state.
 */
#include "ToviAgent/Sight/WatchLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ToviAgent::WatchLayer {

using ToviCore::Rect;

namespace {

std::string whole(double v) { return std::to_string(static_cast<std::int64_t>(std::trunc(v))); }

std::string written(const Rect& r) {
    return "x " + whole(r.x) + "\u2013" + whole(r.x + r.w) + ", y " + whole(r.y) + "\u2013" + whole(r.y + r.h);
}

// Start and end of one axis of the crop, inside 0…side.
std::pair<double, double> axis(double start, double end, double side) {
    // Pads by 24 each way, grows to at least 160 (or the whole side if shorter), then shifts
    // inward at an edge so the length is kept. For 10 to 30 on a side of 1000: -14 to 54, grown to
    // -60 to 100, shifted to 0 to 160.
    start -= 24;
    end += 24;
    const double least = std::min(side, 160.0);
    if (end - start < least) {
        const double grow = (least - (end - start)) / 2;
        start -= grow;
        end += grow;
    }
    if (start < 0) {
        end -= start;
        start = 0;
    }
    if (end > side) {
        start -= end - side;
        end = side;
    }
    // A padded range longer than the side still sticks out after shifting, so it is cut here.
    return {std::max(start, 0.0), std::min(end, side)};
}

}  // namespace

std::string describe(const ToviCore::ScreenChanges& changes, const ToviCore::ScreenMap& map) {
    std::vector<std::string> lines;
    // Tested first, because an empty region list means "no change" only when the record is
    // reliable.
    if (!changes.reliable) {
        lines.push_back(
            "- changes are unknown: the screen stream was not running the whole time since your last look, or that "
            "look is older than the stream's log reaches back");
    } else if (changes.regions.empty()) {
        lines.push_back("- no pixels changed");
    } else {
        const std::size_t n = changes.regions.size();
        // At least 1, so that a small change is not reported as 0%: a fraction of 0.002 would
        // round to 0.
        const auto percent = std::max<long long>(1, std::llround(changes.fraction * 100));
        std::string line = "- pixels changed in " + std::to_string(n) + " area" + (n == 1 ? "" : "s") + " (" +
                           std::to_string(percent) + "% of the screen): ";
        const auto regions = changes.imageRegions(map);
        // At most four areas are written out, while the count before them covers all.
        for (std::size_t i = 0; i < regions.size() && i < 4; ++i) line += (i ? "; " : "") + written(regions[i]);
        if (changes.lastChange) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.2f", std::max(*changes.lastChange, 0.0));
            line += std::string("; last change ") + seconds + " s after that look";
        }
        lines.push_back(std::move(line));
    }
    if (!changes.notes.empty()) {
        std::string line = "- the app reported: ";
        for (std::size_t i = 0; i < changes.notes.size(); ++i) line += (i ? ", " : "") + changes.notes[i];
        lines.push_back(std::move(line));
    }
    std::string out = "What changed on screen since your last look:\n";
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

bool sameView(const ToviCore::Observation* previous, const ToviCore::Observation& current) {
    if (!previous) return false;
    // Two looks without an app compare as equal here; the title and the screen map then decide.
    auto bundle = [](const ToviCore::Observation& o) { return o.app ? o.app->bundleID : std::nullopt; };
    return bundle(*previous) == bundle(current) && previous->windowTitle == current.windowTitle &&
           previous->map.displayFrame == current.map.displayFrame &&
           previous->map.imageWidth == current.map.imageWidth && previous->map.imageHeight == current.map.imageHeight;
}

std::optional<Rect> cropRect(const std::vector<Rect>& regions, std::int64_t width, std::int64_t height,
                             double maxFraction) {
    if (regions.empty() || width <= 0 || height <= 0) return std::nullopt;
    double x1 = regions.front().x, y1 = regions.front().y;
    double x2 = x1 + regions.front().w, y2 = y1 + regions.front().h;
    // Grows one box around all regions, so two small changes in opposite corners give nearly the
    // whole picture, which the limit below can refuse.
    for (const Rect& r : regions) {
        x1 = std::min(x1, r.x);
        y1 = std::min(y1, r.y);
        x2 = std::max(x2, r.x + r.w);
        y2 = std::max(y2, r.y + r.h);
    }
    const double w = double(width), h = double(height);
    const auto [sx, ex] = axis(x1, x2, w);
    const auto [sy, ey] = axis(y1, y2, h);
    // The start rounds down to a whole pixel and the size rounds up, cut off at the picture's
    // edge.
    const double x = std::floor(sx), y = std::floor(sy);
    const double cw = std::min(w - x, std::ceil(ex - sx));
    const double ch = std::min(h - y, std::ceil(ey - sy));
    // A crop exactly at the limit is accepted. With maxFraction 0.5 on 1000 × 800, an 800 × 600
    // crop is 480000 pixels against 400000 and gives none.
    if (!(cw > 0) || !(ch > 0) || cw * ch > maxFraction * w * h) return std::nullopt;
    return Rect{x, y, cw, ch};
}

std::vector<Rect> secureMask(const ToviCore::Observation& observation) {
    std::vector<Rect> out;
    auto add = [&out](const Rect& f) {
        // Each frame grows by 2 on every side. Exact repeats are dropped, so a frame given both by
        // an element and in secureFrames is listed once.
        const Rect grown{f.x - 2, f.y - 2, f.w + 4, f.h + 4};
        if (std::find(out.begin(), out.end(), grown) == out.end()) out.push_back(grown);
    };
    for (const auto& e : observation.elements)
        if (e.secure) add(e.frame);
    for (const auto& f : observation.secureFrames) add(f);
    return out;
}

std::string cropNote(const Rect& rect) {
    // The offsets are the crop's top left corner: in a crop that starts at x 300, a point at x 40
    // is 340 on the screen picture.
    return "The picture shows only the changed area: " + written(rect) +
           " of the screen. To give a point from it, add " + whole(std::floor(rect.x)) + " to its x and " +
           whole(std::floor(rect.y)) + " to its y. Ask to look for the whole screen.";
}

}  // namespace ToviAgent::WatchLayer
