#pragma once
// Which of a walk's candidates are listed when there are more than the cap,
// and the order the listed ones appear in: root by root, transient roots
// first, reading order within a root.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ToviPlatform/Text/Text.h"
#include "ToviSense/Tree/ElementRules.h"
#include "ToviSense/Tree/StableOrder.h"
#include "ToviSense/Tree/Walker.h"

namespace ToviSense::ElementSelection {

struct Selection {
    std::vector<std::size_t> order;
    bool truncated = false;
};

// 0 for the interactive classes selection favours, 1 for the rest.
inline int classRank(NodeClass cls) { return ElementRules::isInteractive(cls) ? 0 : 1; }

// "role|label|x,y,w,h" of the whole-number rectangle around the frame.
std::string duplicateKey(std::string_view role, std::string_view label, const ToviCore::Rect& frame);

template <class H>
[[nodiscard]] Selection select(const std::vector<Candidate<H>>& candidates, const std::vector<WalkRoot<H>>& roots,
                               std::optional<std::size_t> focused, std::int64_t limit) {
    Selection out;
    std::unordered_set<std::string> keys;
    std::vector<std::size_t> distinct;
    distinct.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& c = candidates[i];
        const bool fresh = keys.insert(duplicateKey(c.role, c.label, c.frame)).second;
        if (fresh || (focused && *focused == i)) distinct.push_back(i);
    }
    const auto n = static_cast<std::int64_t>(distinct.size());
    const bool over = limit < 0 ? n > 0 : n > limit;
    std::vector<std::size_t> kept = distinct;
    if (over) {
        std::optional<std::pair<double, double>> focusPoint;
        if (focused) {
            const auto& f = candidates[*focused].frame;
            focusPoint = std::make_pair(Geo::midX(f), Geo::midY(f));
        }
        std::unordered_map<std::int64_t, double> rootTops;
        for (std::size_t i : distinct) {
            const auto& c = candidates[i];
            const double top = Geo::minY(c.frame);
            auto [it, inserted] = rootTops.emplace(c.root, top);
            if (!inserted && top < it->second) it->second = top;
        }
        struct Key {
            int focus, transient, rank;
            double nearness;
            std::int64_t seq;
        };
        auto keyOf = [&](std::size_t i) {
            const auto& c = candidates[i];
            Key k;
            k.focus = focused && *focused == i ? 0 : 1;
            k.transient = roots[static_cast<std::size_t>(c.root)].transient ? 0 : 1;
            k.rank = classRank(c.cls);
            if (focusPoint) {
                k.nearness =
                    std::hypot(Geo::midX(c.frame) - focusPoint->first, Geo::midY(c.frame) - focusPoint->second);
            } else {
                const auto top = rootTops.find(c.root);
                k.nearness = Geo::minY(c.frame) - (top == rootTops.end() ? 0.0 : top->second);
            }
            k.seq = c.seq;
            return k;
        };
        std::vector<std::pair<Key, std::size_t>> ranked;
        ranked.reserve(distinct.size());
        for (std::size_t i : distinct) ranked.emplace_back(keyOf(i), i);
        stableOrder(ranked, [](const auto& a, const auto& b) {
            if (a.first.focus != b.first.focus) return a.first.focus < b.first.focus;
            if (a.first.transient != b.first.transient) return a.first.transient < b.first.transient;
            if (a.first.rank != b.first.rank) return a.first.rank < b.first.rank;
            if (a.first.nearness != b.first.nearness) return a.first.nearness < b.first.nearness;
            return a.first.seq < b.first.seq;
        });
        const std::size_t keep = limit < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(limit), ranked.size());
        kept.clear();
        for (std::size_t i = 0; i < keep; ++i) kept.push_back(ranked[i].second);
        out.truncated = true;
    }

    std::vector<std::size_t> rootOrder;
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t r = 0; r < roots.size(); ++r)
            if (roots[r].transient == (pass == 0)) rootOrder.push_back(r);
    std::unordered_map<std::int64_t, std::vector<std::size_t>> byRoot;
    for (std::size_t i : kept) byRoot[candidates[i].root].push_back(i);
    for (std::size_t r : rootOrder) {
        const auto found = byRoot.find(static_cast<std::int64_t>(r));
        if (found == byRoot.end()) continue;
        std::vector<ToviCore::Rect> frames;
        frames.reserve(found->second.size());
        for (std::size_t i : found->second) frames.push_back(candidates[i].frame);
        for (std::size_t p : ElementRules::readingOrder(frames, 6)) out.order.push_back(found->second[p]);
    }
    return out;
}

}  // namespace ToviSense::ElementSelection
