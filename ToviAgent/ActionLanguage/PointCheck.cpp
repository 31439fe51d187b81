/*
 * Decides whether the raw coordinates in an action rest on something known or are a guess.
 * blindPoint is the main path: it takes the action's points with the way each is used, drops those
 * the caller already vouches for, and looks for support for the rest among the listed elements and
 * windows. Having seen a picture settles the question at once. refusal words the answer for a
 * point that failed. Nothing here keeps state between calls, so whether a point is a repeat must
 * come from the caller.
 */
#include "ToviAgent/ActionLanguage/PointCheck.h"

#include <cmath>
#include <set>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviCore/Actions/WindowDrop.h"

namespace ToviAgent::PointCheck {

using ToviCore::Action;
using ToviCore::Point;
using ToviCore::Rect;
using ToviCore::Target;

namespace {

bool within2(double a, double b) { return std::fabs(a - b) <= 2; }
// Half a pixel of slack per axis, so a point still matches after small rounding differences.
bool samePoint(Point a, Point b) { return std::fabs(a.x - b.x) < 0.5 && std::fabs(a.y - b.y) < 0.5; }

// Targets without coordinates add nothing, which is why actions aimed at an element never count as
// a guess.
void addPoint(std::vector<PointUse>& out, const Target& t, Use use) {
    if (auto p = t.pointValue()) out.emplace_back(*p, use);
}
void addPoint(std::vector<PointUse>& out, const std::optional<Target>& t, Use use) {
    if (t) addPoint(out, *t, use);
}

std::vector<Point> centres(const ToviCore::Observation& observation) {
    std::vector<Point> out;
    out.reserve(observation.elements.size());
    for (const auto& e : observation.elements) out.push_back(e.centre());
    return out;
}

}  // namespace

// Each point is paired with its use because blindPoint applies a different test to each use.
// Actions of a kind not listed give an empty list and so pass.
std::vector<PointUse> points(const Action& action) {
    std::vector<PointUse> out;
    if (auto a = action.as<Action::Click>())
        addPoint(out, a->target, Use::inside);
    else if (auto a = action.as<Action::Hover>())
        addPoint(out, a->target, Use::inside);
    else if (auto a = action.as<Action::HoldPress>())
        addPoint(out, a->target, Use::inside);
    else if (auto a = action.as<Action::Scroll>())
        addPoint(out, a->target, Use::inside);
    else if (auto a = action.as<Action::Read>())
        addPoint(out, a->target, Use::inside);
    else if (auto a = action.as<Action::Type>())
        addPoint(out, a->into, Use::inside);
    else if (auto a = action.as<Action::Drag>()) {
        addPoint(out, a->from, Use::grab);
        addPoint(out, a->to, Use::drop);
    } else if (auto a = action.as<Action::Stroke>()) {
        // When the stroke has a shape centre, that one point stands for all of it, since points
        // along an outline need not lie on any element. Other strokes have each of their points
        // tested.
        if (auto centre = ActionCodec::shapeCentre(a->points)) {
            out.emplace_back(*centre, Use::inside);
        } else {
            for (const auto& t : a->points) addPoint(out, t, Use::inside);
        }
    }
    return out;
}

// Returns the four corners only for a closed stroke of five points whose first side is horizontal,
// such as 100,100 then 300,100 then 300,200 then 100,200 and back to the start. Anything else
// gives none.
std::optional<std::vector<Point>> rectangleCorners(const std::vector<Target>& targets) {
    if (targets.size() != 5 || !(targets[4] == targets[0])) return std::nullopt;
    std::vector<Point> p;
    for (std::size_t i = 0; i < 4; ++i) {
        auto v = targets[i].pointValue();
        if (!v) return std::nullopt;
        p.push_back(*v);
    }
    // Compared exactly, so a hand-drawn outline that is slightly off is not taken for a rectangle.
    if (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x) return p;
    return std::nullopt;
}

// Keeps the points that match none in except, with their uses. An empty result means that every
// point is accounted for.
std::vector<PointUse> unfoundUses(const Action& action, const std::vector<Point>& except) {
    auto known = [&](Point p) {
        for (const auto& e : except) {
            if (samePoint(p, e)) return true;
        }
        return false;
    };
    if (auto stroke = action.as<Action::Stroke>()) {
        if (auto corners = rectangleCorners(stroke->points)) {
            const auto& c = *corners;
            // Two opposite corners fix the whole rectangle: knowing 100,100 and 300,200 also gives
            // 300,100 and 100,200. Two corners on the same side would not, so only the diagonals
            // count.
            if ((known(c[0]) && known(c[2])) || (known(c[1]) && known(c[3]))) return {};
        }
    }
    std::vector<PointUse> out;
    for (const auto& use : points(action)) {
        if (!known(use.first)) out.push_back(use);
    }
    return out;
}

std::vector<Point> unfound(const Action& action, const std::vector<Point>& except) {
    std::vector<Point> out;
    for (const auto& use : unfoundUses(action, except)) out.push_back(use.first);
    return out;
}

// Tests x and y separately, so the two may be explained by different elements, as when a point is
// put together from a column's x and a row's y.
bool composed(Point point, const ToviCore::Observation& observation) {
    const auto cs = centres(observation);
    auto explained = [&](bool horizontal) {
        auto along = [&](Point c) { return horizontal ? c.x : c.y; };
        auto across = [&](Point c) { return horizontal ? c.y : c.x; };
        const double v = horizontal ? point.x : point.y;
        for (const auto& c : cs) {
            if (within2(along(c), v)) return true;
        }
        for (std::size_t i = 0; i < cs.size(); ++i) {
            for (std::size_t j = 0; j < cs.size(); ++j) {
                if (i == j || !within2(across(cs[i]), across(cs[j]))) continue;
                const double lo = along(cs[i]);
                const double hi = along(cs[j]);
                // A value between two centres also counts if they line up on the other axis and
                // are at most 120 apart. With centres at 100 and 180, 140 is explained; with 100
                // and 240 it is not, as the gap is 140. The loops try both orders of a pair, so
                // testing lo below v below hi is enough.
                if (lo < v && v < hi && hi - lo <= 120) return true;
            }
        }
        return false;
    };
    return explained(true) && explained(false);
}

bool cellPoint(Point point, const ToviCore::Observation& observation) {
    if (observation.elements.empty()) return false;
    std::set<std::int64_t> column;
    std::set<std::int64_t> row;
    for (const auto& e : observation.elements) {
        const Point c = e.centre();
        const bool inX = within2(c.x, point.x);
        const bool inY = within2(c.y, point.y);
        // An element centred on the point itself means this is a listed element and not an empty
        // crossing, so the search ends.
        if (inX && inY) return false;
        if (inX) column.insert(e.id);
        if (inY) row.insert(e.id);
    }
    if (column.empty() || row.empty()) return false;
    return column.size() >= 2 || column != row;
}

// Returns the first point without support, or none when the action may go ahead.
std::optional<Point> blindPoint(const Action& action, const ToviCore::Observation& observation, bool sawPicture,
                                const std::vector<Point>& except) {
    const auto uses = unfoundUses(action, except);
    if (uses.empty() || sawPicture) return std::nullopt;
    // A missing picture size of 0 is raised to 1, so the area is never zero or negative.
    const double area = static_cast<double>(std::max<std::int64_t>(observation.map.imageWidth, 1)) *
                        static_cast<double>(std::max<std::int64_t>(observation.map.imageHeight, 1));
    std::vector<Rect> frames;
    std::vector<Rect> small;
    for (const auto& e : observation.elements) {
        if (e.frame.w > 0 && e.frame.h > 0) {
            frames.push_back(e.frame);
            // Frames larger than about a third of the picture are left out, because nearly any
            // guess would fall inside them. On a 1000 by 800 picture the limit is 264000, so 400
            // by 500 is small and 600 by 500 is not.
            if (e.frame.w * e.frame.h <= area * 0.33) small.push_back(e.frame);
        }
    }
    auto inAny = [](const std::vector<Rect>& rects, Point p) {
        for (const auto& r : rects) {
            if (r.contains(p.x, p.y)) return true;
        }
        return false;
    };
    for (const auto& [p, use] : uses) {
        bool grounded = false;
        // A grab may land in a frame of any size. A drop has the widest choice: a small frame, a
        // point composed from element centres, or a window found at that place. Other uses need a
        // small frame.
        switch (use) {
            case Use::inside:
                grounded = inAny(small, p);
                break;
            case Use::grab:
                grounded = inAny(frames, p);
                break;
            case Use::drop:
                grounded = inAny(small, p) || composed(p, observation) ||
                           ToviCore::WindowDrop::window(p, observation) != nullptr;
                break;
        }
        if (!grounded) return p;
    }
    return std::nullopt;
}

std::string refusal(Point point, bool repeated, bool mayLook) {
    std::string text = "not run: nothing listed is at " + std::to_string(ActionCodec::clampInt(point.x)) + "," +
                       std::to_string(ActionCodec::clampInt(point.y)) +
                       " and no picture of this screen was shown, so it is a guess. ";
    // A repeat gets no list of alternatives, only the instruction to stop and tell the person.
    if (repeated) {
        return text +
               "It was refused before: do not send this point again. Tell the person in a few words what is in "
               "the way.";
    }
    text +=
        "Use a listed element's id, an app's name with open, or a window's number with switch_window (a drag onto "
        "another window ends at {\"window\":2}). If the request does not say which app or element, ask (alone)";
    // The hint to look is added only when the caller allows it, so the text never offers a step
    // that is not open.
    if (mayLook) text += "; or look to get a picture first";
    return text + ".";
}

}  // namespace ToviAgent::PointCheck
