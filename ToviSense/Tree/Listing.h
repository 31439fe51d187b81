#pragma once
// Steps a tree reading shares with the synthetic listing: making sure the
// focused element is a candidate, and the value text an item is listed with.
#include <cstddef>
#include <optional>
#include <string>

#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSense/Tree/ElementRules.h"
#include "ToviSense/Tree/Walker.h"

namespace ToviSense::Listing {

// The longest whole value read back from a text area, in characters.
inline constexpr std::size_t readbackLimit = 4096;

// The whole value of a node as text, cut at readbackLimit.
std::string fullValue(const RawValue& value);

// The value an item is listed with: empty for a secure field, the whole
// value for a text area whose label asks for read-back, else the walk's.
template <class H>
std::string listedValue(const Candidate<H>& c, const ToviCore::ObserveOptions& options) {
    if (c.secure) return {};
    if (c.rawRole == ToviPlatform::AXRoles::textArea) {
        const bool draft =
            options.verifyDrafts && c.label.size() >= 6 && c.label.compare(c.label.size() - 6, 6, " draft") == 0;
        if (draft || options.draftReadbackLabels.count(c.label) != 0) return fullValue(c.node.value);
    }
    return c.value;
}

// What the model is told of a listed candidate, with id 0 and the
// candidate's frame.
template <class H>
ToviCore::UIElementInfo info(const Candidate<H>& c, const ToviCore::ObserveOptions& options, bool focused) {
    ToviCore::UIElementInfo out;
    out.role = c.role;
    out.label = c.label;
    out.value = listedValue(c, options);
    out.frame = c.frame;
    out.enabled = c.enabled;
    out.focused = focused;
    out.secure = c.secure;
    out.depth = c.depth;
    out.actions = c.actions;
    out.seen = false;
    return out;
}

// Finds the focused element among the candidates, or appends it when it can
// be read, is visible on `screen` and is of a listed class. Marks it focused
// and returns its position.
template <class H>
std::optional<std::size_t> focusCandidate(WalkResult<H>& walk, TreeSource<H>& source, const H& focused,
                                          const ToviCore::Rect& screen) {
    for (std::size_t i = 0; i < walk.candidates.size(); ++i)
        if (source.same(walk.candidates[i].handle, focused)) {
            walk.candidates[i].focused = true;
            return i;
        }
    auto node = source.read(focused, false);
    if (!node || !node->frame || !Geo::hasPositiveSize(*node->frame) || !Geo::overlaps(*node->frame, screen))
        return std::nullopt;
    const NodeClass cls = ElementRules::classify(node->role, node->subrole);
    if (cls == NodeClass::skip || cls == NodeClass::webArea || cls == NodeClass::transient ||
        cls == NodeClass::container)
        return std::nullopt;
    Candidate<H> c;
    c.handle = focused;
    c.cls = cls;
    c.rawRole = node->role;
    c.role = ElementRules::reportedRole(node->role, node->subrole, node->roleDescription);
    c.label = ElementRules::label(*node, cls, "", {});
    c.value = ElementRules::value(*node, cls);
    c.frame = Geo::intersection(*node->frame, screen);
    c.enabled = node->enabled;
    c.focused = true;
    c.secure = cls == NodeClass::secure;
    c.depth = 0;
    std::optional<std::size_t> root;
    for (std::size_t r = 0; r < walk.roots.size(); ++r)
        if (!walk.roots[r].transient) {
            root = r;
            break;
        }
    if (walk.roots.empty()) walk.roots.push_back(WalkRoot<H>{focused, false});
    c.root = static_cast<std::int64_t>(root.value_or(0));
    c.actions = ElementRules::actions(node->role, node->subrole);
    c.seq = static_cast<std::int64_t>(walk.candidates.size()) + 1;
    c.node = *node;
    if (c.secure) walk.secureFrames.push_back(*node->frame);
    walk.candidates.push_back(std::move(c));
    return walk.candidates.size() - 1;
}

}  // namespace ToviSense::Listing
