/*
 * Builds trees in memory whose nodes refer to each other by index into one vector, so the links
 * stay valid as the vector grows. A parent is added first; child then appends a node and writes
 * the link on both sides, and at gives access to a node for later changes.
 */
#pragma once
// Small builders of synthetic trees for the element-tree tests.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "ToviSense/Tree/Synthetic.h"

namespace ToviSense::TreeTests {

using ToviCore::Rect;

// Appends nodes and links them; numbers are positions.
struct Builder {
    SyntheticTree tree;

    std::int64_t add(std::string role, std::optional<Rect> frame = std::nullopt, std::string title = {}) {
        SyntheticNode n;
        n.role = std::move(role);
        n.frame = frame;
        n.title = std::move(title);
        tree.nodes.push_back(std::move(n));
        return static_cast<std::int64_t>(tree.nodes.size() - 1);
    }
    std::int64_t child(std::int64_t parent, std::string role, std::optional<Rect> frame = std::nullopt,
                       std::string title = {}) {
        const auto n = add(std::move(role), frame, std::move(title));
        // The parent is looked up after add has run, because push_back may move the nodes and
        // leave an earlier reference dangling.
        at(parent).children.push_back(n);
        tree.nodes[static_cast<std::size_t>(n)].parent = parent;
        return n;
    }
    SyntheticNode& at(std::int64_t n) { return tree.nodes[static_cast<std::size_t>(n)]; }
};

inline Rect screenRect() { return Rect{0, 0, 1440, 900}; }

inline WalkLimits limits(double deadline = 100, std::int64_t cap = 330) {
    WalkLimits l;
    l.deadline = deadline;
    l.maxCandidates = cap;
    l.screen = screenRect();
    l.secureScanSeconds = 0.025;
    l.skipSecureScan = false;
    return l;
}

}  // namespace ToviSense::TreeTests
