/*
 * Works out where on a numbered window a dragged item can be dropped, and which window a given
 * drop point belongs to. point() turns down unsuitable windows, gathers the frames in front of the
 * target, and asks dropArea for the largest visible rectangle, whose centre becomes the drop
 * point. window() goes the other way by recomputing that point for the candidate windows and
 * comparing. Rectangles stay in global points throughout; the observation's map converts to and
 * from screenshot pixels at the ends.
 */
#include "ToviCore/Actions/WindowDrop.h"

#include <algorithm>
#include <cmath>

#include "ToviCore/Support/AssistantName.h"

namespace ToviCore::WindowDrop {

namespace {

// std::unique removes only neighbouring duplicates, so the sort must come first. Without it,
// shared edges would leave cells of zero width.
std::vector<double> sortedEdges(std::vector<double> edges) {
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

std::string number(std::int64_t n) { return std::to_string(n); }

}  // namespace

std::optional<Rect> intersect(const Rect& a, const Rect& b) {
    const double left = std::max(a.x, b.x);
    const double right = std::min(a.x + a.w, b.x + b.w);
    const double top = std::max(a.y, b.y);
    const double bottom = std::min(a.y + a.h, b.y + b.h);
    // The strict comparisons mean that rectangles which merely share an edge do not intersect.
    if (left < right && top < bottom) return Rect{left, top, right - left, bottom - top};
    return std::nullopt;
}

// A floating window is in front of one that is not, whatever their numbers; otherwise the lower
// number is in front. Floating window 5 is thus in front of plain window 2, and plain window 2 in
// front of plain window 3.
bool inFront(const ScreenWindow& a, const ScreenWindow& of) {
    if (a.number == of.number) return false;
    if (a.floating != of.floating) return a.floating;
    return a.number < of.number;
}

Point centre(const Rect& r) { return Point{r.midX(), r.midY()}; }

// Cuts the area into a grid along all the cover edges, marks the covered cells, and tries each
// rectangle made of whole cells. Running sums make each coverage test four lookups, but the number
// of candidates still grows with the square of the columns times the square of the rows.
std::optional<Rect> largestUncovered(const Rect& area, const std::vector<Rect>& covers) {
    if (!(area.w > 0) || !(area.h > 0)) return std::nullopt;
    std::vector<Rect> kept;
    for (const Rect& c : covers)
        if (auto clipped = intersect(c, area)) kept.push_back(*clipped);

    std::vector<double> xs{area.x, area.x + area.w};
    std::vector<double> ys{area.y, area.y + area.h};
    for (const Rect& c : kept) {
        xs.push_back(c.x);
        xs.push_back(c.x + c.w);
        ys.push_back(c.y);
        ys.push_back(c.y + c.h);
    }
    xs = sortedEdges(std::move(xs));
    ys = sortedEdges(std::move(ys));
    const std::size_t cols = xs.size() - 1, rows = ys.size() - 1;

    // sums[(r) * (cols + 1) + c]: covered cells in rows < r and columns < c.
    std::vector<int> sums((rows + 1) * (cols + 1), 0);
    auto at = [&](std::size_t r, std::size_t c) -> int& { return sums[r * (cols + 1) + c]; };
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < cols; ++c) {
            // No cover edge runs through the inside of a cell, so its middle point decides for the
            // whole cell.
            const double cx = (xs[c] + xs[c + 1]) / 2, cy = (ys[r] + ys[r + 1]) / 2;
            const bool covered =
                std::any_of(kept.begin(), kept.end(), [&](const Rect& k) { return k.contains(cx, cy); });
            // The cells above and to the left are in both neighbouring sums, so they are
            // subtracted once.
            at(r + 1, c + 1) = (covered ? 1 : 0) + at(r, c + 1) + at(r + 1, c) - at(r, c);
        }
    }
    auto coveredIn = [&](std::size_t c0, std::size_t c1, std::size_t r0, std::size_t r1) {
        return at(r1, c1) - at(r0, c1) - at(r1, c0) + at(r0, c0);
    };

    std::optional<Rect> best;
    double bestArea = 0;
    for (std::size_t l = 0; l < xs.size(); ++l) {
        for (std::size_t r = l + 1; r < xs.size(); ++r) {
            for (std::size_t t = 0; t < ys.size(); ++t) {
                for (std::size_t b = t + 1; b < ys.size(); ++b) {
                    // Moving the bottom edge further down keeps the covered cell inside, so no
                    // taller candidate from this top can be clear.
                    if (coveredIn(l, r, t, b) > 0) break;
                    const double w = xs[r] - xs[l], h = ys[b] - ys[t];
                    // On equal areas the first one found stays, which favours the smaller left
                    // edge.
                    if (w * h > bestArea) {
                        bestArea = w * h;
                        best = Rect{xs[l], ys[t], w, h};
                    }
                }
            }
        }
    }
    return best;
}

std::optional<Rect> dropArea(const Rect& frame, const std::vector<Rect>& covers, const Rect& screen) {
    const double left = std::max(frame.x, screen.x);
    const double right = std::min(frame.x + frame.w, screen.x + screen.w);
    if (!(left < right)) return std::nullopt;
    // Leaves out the top of the window: 60 points for a height of 200, but 110 for a height of
    // 400, where 30% would be 120.
    const double strip = std::min(frame.h * 0.3, topStrip);
    const double top = std::max(screen.y, frame.y + strip);
    const double bottom = std::min(screen.y + screen.h, frame.y + frame.h);
    if (!(top < bottom)) return std::nullopt;
    auto r = largestUncovered(Rect{left, top, right - left, bottom - top}, covers);
    if (r && r->w >= minSide && r->h >= minSide) return r;
    return std::nullopt;
}

Placement point(std::int64_t windowNumber, const Observation& observation) {
    const std::string n = number(windowNumber);
    const ScreenWindow* target = observation.window(windowNumber);
    if (!target)
        return DropRefusal{"there is no window w" + n + " on the Windows line; use a number from it.",
                           "there is no window " + n + " on the screen"};
    if (target->front)
        return DropRefusal{"w" + n + " is the window in front: drop on one of its listed elements, {\"id\":7}.",
                           "that window is the one in front"};
    const Rect& display = observation.map.displayFrame;
    if (!intersect(target->frame, display))
        return DropRefusal{
            "w" + n +
                AssistantName::named(" is on another display, and @NAME@ drops only onto a window on the "
                                     "display it looks at. Tell the person in a few words."),
            "the " + target->app + " window is on another display"};
    std::vector<Rect> covers;
    for (const ScreenWindow& other : observation.windows)
        if (&other != target && inFront(other, *target)) covers.push_back(other.frame);
    // Keeps drops 96 points away from the left, right and bottom edges of the display, but not the
    // top. A 1280 by 800 display at the origin leaves x from 96 to 1184 and y from 0 to 704. On a
    // tiny display the size stops at 0, and dropArea then returns nothing.
    const Rect screen{display.x + edgeStrip, display.y, std::max(display.w - 2 * edgeStrip, 0.0),
                      std::max(display.h - edgeStrip, 0.0)};
    auto area = dropArea(target->frame, covers, screen);
    if (!area)
        return DropRefusal{"no part of w" + n +
                               " big enough to drop on is visible: the windows in front of it cover it. "
                               "Send {\"do\":\"window\",\"verb\":\"left_half\"} alone first (it moves "
                               "the window in front aside), then the same drag.",
                           "the " + target->app + " window is hidden behind other windows"};
    // With that display, an uncovered window at (200, 100) sized 600 by 400 has its drop area from
    // (200, 210) to (800, 500), so the global drop point is (500, 355).
    return observation.map.toImage(centre(*area));
}

// Lying inside a frame is not enough, since the point must match the one that point() would choose
// for that window. The result points into observation.windows and lives no longer than that list
// does.
const ScreenWindow* window(Point p, const Observation& observation) {
    const Point global = observation.map.toGlobal(p);
    for (const ScreenWindow& w : observation.windows) {
        if (w.front || !w.frame.contains(global.x, global.y)) continue;
        Placement placed = point(w.number, observation);
        if (const Point* drop = std::get_if<Point>(&placed)) {
            if (std::fabs(drop->x - p.x) <= 1 && std::fabs(drop->y - p.y) <= 1) return &w;
        }
    }
    return nullptr;
}

}  // namespace ToviCore::WindowDrop
