#pragma once
// One listed element walked again, to tell its role and label now, over any
// tree source.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSense/Tree/ElementRules.h"
#include "ToviSense/Tree/Walker.h"

namespace ToviSense::ElementIdentity {

// What a look recorded of one listed element.
struct Known {
    ToviCore::Rect frame;
    ToviCore::Rect clip;

    bool operator==(const Known&) const = default;
};

template <class H>
struct Done {
    Candidate<H> candidate;
};
struct Gone {};
struct NoVerdict {};
template <class H>
using One = std::variant<Done<H>, Gone, NoVerdict>;

struct RoleLabel {
    std::string role;
    std::string label;

    bool operator==(const RoleLabel&) const = default;
};

inline constexpr double tolerance = 1;
inline constexpr int maxAncestors = 24;
inline constexpr std::int64_t walkCandidates = 400;
inline constexpr double secureScanSeconds = 0.025;

// Minimum x, minimum y, width and height each within one point.
inline bool approxEqual(const ToviCore::Rect& a, const ToviCore::Rect& b) {
    const auto p = Geo::standardized(a), q = Geo::standardized(b);
    auto near = [](double u, double v) { return std::fabs(u - v) <= tolerance; };
    return near(p.x, q.x) && near(p.y, q.y) && near(p.w, q.w) && near(p.h, q.h);
}

// The visible area of an element: the screen narrowed by the scroll areas
// and web areas above it, up to its window or transient surface. Absent when
// the deadline passed on the way up.
template <class H>
std::optional<ToviCore::Rect> clip(const H& element, TreeSource<H>& source, const ToviCore::Rect& screen,
                                   double deadline) {
    ToviCore::Rect current = screen;
    auto ancestor = source.parent(element);
    if (!ancestor) return screen;
    for (int i = 0; i < maxAncestors; ++i) {
        if (deadline <= source.now()) return std::nullopt;
        auto node = source.read(*ancestor, false);
        if (!node) return current;
        const NodeClass cls = ElementRules::classify(node->role, node->subrole);
        if (node->frame && Geo::hasPositiveSize(*node->frame)) {
            if (node->role == ToviPlatform::AXRoles::scrollArea || cls == NodeClass::webArea)
                current = Geo::intersection(current, *node->frame);
            if (node->role == ToviPlatform::AXRoles::window || cls == NodeClass::transient)
                return Geo::intersection(current, *node->frame);
        }
        if (node->role == ToviPlatform::AXRoles::application) return current;
        ancestor = source.parent(*ancestor);
        if (!ancestor) return current;
    }
    return current;
}

template <class H>
One<H> walkOne(const H& element, TreeSource<H>& source, double deadline, const ToviCore::Rect& clipRect) {
    Walker<H> walker(source);
    WalkLimits limits;
    limits.deadline = deadline;
    limits.maxCandidates = walkCandidates;
    limits.screen = clipRect;
    limits.secureScanSeconds = secureScanSeconds;
    auto result = walker.walk({WalkRoot<H>{element, false}}, limits);
    if (result.truncated) return NoVerdict{};
    walker.finishLabels(result, deadline);
    if (deadline <= source.now()) return NoVerdict{};
    for (auto& c : result.candidates)
        if (source.same(c.handle, element)) return Done<H>{std::move(c)};
    return Gone{};
}

template <class H>
std::optional<RoleLabel> describe(const H& element, TreeSource<H>& source, double deadline,
                                  const ToviCore::Rect& screen, const std::optional<Known>& known) {
    if (known) {
        One<H> first = walkOne(element, source, deadline, known->clip);
        if (std::holds_alternative<NoVerdict>(first)) return std::nullopt;
        if (const auto* done = std::get_if<Done<H>>(&first))
            if (approxEqual(done->candidate.frame, known->frame))
                return RoleLabel{done->candidate.role, done->candidate.label};
    }
    auto fresh = clip(element, source, screen, deadline);
    if (!fresh || Geo::isEmpty(*fresh)) return std::nullopt;
    One<H> second = walkOne(element, source, deadline, *fresh);
    if (const auto* done = std::get_if<Done<H>>(&second)) return RoleLabel{done->candidate.role, done->candidate.label};
    return std::nullopt;
}

}  // namespace ToviSense::ElementIdentity
