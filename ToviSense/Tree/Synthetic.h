#pragma once
// A prepared tree held in memory, a source over it on a simulated clock
// (every request costs readCost seconds), and a listing that runs the whole
// element pipeline over it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Screen/Observation.h"
#include "ToviSense/Tree/Walker.h"

namespace ToviSense {

struct SyntheticNode {
    std::string role;
    std::string subrole;
    std::string title;
    std::string desc;
    std::string placeholder;
    std::string help;
    std::string identifier;
    std::string roleDescription;
    RawValue value;
    std::optional<ToviCore::Rect> frame;
    bool enabled = true;
    bool focused = false;
    bool selected = false;
    std::optional<bool> disclosing;
    std::optional<std::int64_t> disclosureLevel;
    std::vector<std::int64_t> children;
    std::optional<std::int64_t> parent;
    std::optional<std::int64_t> titleElement;
};

struct SyntheticTree {
    std::vector<SyntheticNode> nodes;

    // Sets every node's parent from the child lists; numbers outside the
    // tree are ignored, the last parent listing a node wins.
    void linkParents();
};

class SyntheticTreeSource : public TreeSource<std::int64_t> {
public:
    SyntheticTree tree;
    double readCost = 0;
    std::int64_t reads = 0;
    double clock = 0;

    SyntheticTreeSource(SyntheticTree t, double cost) : tree(std::move(t)), readCost(cost) {}

    std::optional<RawNode<std::int64_t>> read(const std::int64_t& n, bool children) override;
    std::vector<std::int64_t> children(const std::int64_t& n) override;
    std::optional<std::vector<std::int64_t>> visibleRows(const std::int64_t& n) override;
    std::vector<std::int64_t> tableExtras(const std::int64_t& n) override;
    std::optional<std::int64_t> parent(const std::int64_t& n) override;
    std::string text(const std::int64_t& n) override;
    bool same(const std::int64_t& a, const std::int64_t& b) const override { return a == b; }
    std::size_t hash(const std::int64_t& n) const override { return static_cast<std::size_t>(n); }
    double now() const override { return clock; }

private:
    const SyntheticNode* request(std::int64_t n);
};

struct SyntheticListing {
    struct Item {
        std::int64_t node = 0;
        ToviCore::UIElementInfo info;
        ToviCore::Rect frame;
        std::string rawRole;
        std::string subrole;
    };
    std::vector<Item> items;
    bool truncated = false;
    std::vector<ToviCore::Rect> secureFrames;
    bool hasWebArea = false;
    std::optional<std::int64_t> focusedID;
    std::map<std::string, double> stats;
};

namespace SyntheticElements {

[[nodiscard]] SyntheticListing list(const SyntheticTree& tree, const std::vector<WalkRoot<std::int64_t>>& roots,
                                    std::optional<std::int64_t> focused, const ToviCore::ObserveOptions& options,
                                    const ToviCore::Rect& screen, const ToviCore::ScreenMap& map, double readCost,
                                    std::int64_t rootReads);

}  // namespace SyntheticElements

}  // namespace ToviSense
