#include "ToviSense/Tree/Synthetic.h"

#include <algorithm>

#include "ToviSense/Tree/ElementSelection.h"
#include "ToviSense/Tree/Listing.h"

namespace ToviSense {

void SyntheticTree::linkParents() {
    const auto count = static_cast<std::int64_t>(nodes.size());
    for (std::int64_t i = 0; i < count; ++i)
        for (std::int64_t c : nodes[static_cast<std::size_t>(i)].children)
            if (c >= 0 && c < count) nodes[static_cast<std::size_t>(c)].parent = i;
}

const SyntheticNode* SyntheticTreeSource::request(std::int64_t n) {
    ++reads;
    clock += readCost;
    if (n < 0 || n >= static_cast<std::int64_t>(tree.nodes.size())) return nullptr;
    return &tree.nodes[static_cast<std::size_t>(n)];
}

std::optional<RawNode<std::int64_t>> SyntheticTreeSource::read(const std::int64_t& n, bool children) {
    const SyntheticNode* s = request(n);
    if (!s) return std::nullopt;
    RawNode<std::int64_t> node(n);
    node.role = s->role;
    node.subrole = s->subrole;
    node.title = s->title;
    node.desc = s->desc;
    node.placeholder = s->placeholder;
    node.help = s->help;
    node.identifier = s->identifier;
    node.roleDescription = s->roleDescription;
    if (!ElementRules::isSecure(s->role, s->subrole)) node.value = s->value;
    node.frame = s->frame;
    node.enabled = s->enabled;
    node.focused = s->focused;
    node.selected = s->selected;
    if (children) node.children = s->children;
    node.childrenLoaded = children;
    node.disclosing = s->disclosing;
    node.disclosureLevel = s->disclosureLevel;
    node.titleElement = s->titleElement;
    return node;
}

std::vector<std::int64_t> SyntheticTreeSource::children(const std::int64_t& n) {
    const SyntheticNode* s = request(n);
    return s ? s->children : std::vector<std::int64_t>{};
}

std::optional<std::vector<std::int64_t>> SyntheticTreeSource::visibleRows(const std::int64_t& n) {
    request(n);
    return std::nullopt;
}

std::vector<std::int64_t> SyntheticTreeSource::tableExtras(const std::int64_t& n) {
    request(n);
    return {};
}

std::optional<std::int64_t> SyntheticTreeSource::parent(const std::int64_t& n) {
    const SyntheticNode* s = request(n);
    return s ? s->parent : std::nullopt;
}

std::string SyntheticTreeSource::text(const std::int64_t& n) {
    const SyntheticNode* s = request(n);
    if (!s) return {};
    if (const auto* t = s->value.asText(); t && !t->empty()) return *t;
    if (!s->title.empty()) return s->title;
    return s->desc;
}

namespace SyntheticElements {

SyntheticListing list(const SyntheticTree& tree, const std::vector<WalkRoot<std::int64_t>>& roots,
                      std::optional<std::int64_t> focused, const ToviCore::ObserveOptions& options,
                      const ToviCore::Rect& screen, const ToviCore::ScreenMap& map, double readCost,
                      std::int64_t rootReads) {
    SyntheticTreeSource source(tree, readCost);
    if (rootReads > 0) {
        source.reads = rootReads;
        for (std::int64_t i = 0; i < rootReads; ++i) source.clock += readCost;
    }
    const std::int64_t budgetMS = std::clamp<std::int64_t>(options.axBudgetMS, 10, 400);
    const double deadline = static_cast<double>(budgetMS) / 1000.0;

    bool skipScan = false;
    if (focused) {
        auto node = source.read(*focused, false);
        skipScan = node && !ElementRules::isSecure(node->role, node->subrole);
    }

    WalkLimits limits;
    limits.deadline = deadline;
    limits.maxCandidates = walkCap(options.maxElements);
    limits.screen = screen;
    limits.secureScanSeconds = 0.025;
    limits.skipSecureScan = skipScan;
    limits.webSeconds = 0.12;
    Walker<std::int64_t> walker(source);
    const double walkStart = source.now();
    auto walk = walker.walk(roots, limits);
    walker.finishLabels(walk, deadline);
    const double walkEnd = source.now();

    std::optional<std::size_t> focusedAt;
    if (focused) focusedAt = Listing::focusCandidate(walk, source, *focused, screen);
    const auto selection = ElementSelection::select(walk.candidates, walk.roots, focusedAt, options.maxElements);

    SyntheticListing out;
    const double pictureW = static_cast<double>(map.imageWidth), pictureH = static_cast<double>(map.imageHeight);
    for (std::size_t position : selection.order) {
        const auto& c = walk.candidates[position];
        const ToviCore::Rect mapped = map.toImage(c.frame);
        const ToviCore::Rect r = Geo::standardized(mapped);
        if (!(r.x < pictureW) || !(r.y < pictureH) || !(r.x + r.w > 0) || !(r.y + r.h > 0)) continue;
        SyntheticListing::Item item;
        item.node = c.handle;
        item.info = Listing::info(c, options, focusedAt && *focusedAt == position);
        item.info.id = static_cast<std::int64_t>(out.items.size()) + 1;
        item.info.frame = mapped;
        item.frame = c.frame;
        item.rawRole = c.rawRole;
        item.subrole = c.node.subrole;
        if (item.info.focused) out.focusedID = item.info.id;
        out.items.push_back(std::move(item));
    }

    auto& s = out.stats;
    s["axWalk"] = (walkEnd - walkStart - walk.secureScanSeconds) * 1000;
    s["axSecureScan"] = walk.secureScanSeconds * 1000;
    s["axNodes"] = static_cast<double>(walk.visited);
    s["axCalls"] = static_cast<double>(source.reads);
    s["axEmitted"] = static_cast<double>(out.items.size());
    s["axMaxDepth"] = static_cast<double>(walk.maxDepth);
    s["axWeb"] = walk.hasWebArea ? 1 : 0;
    s["axWebCut"] = walk.webCut ? 1 : 0;
    s["axDeadlineMS"] = static_cast<double>(budgetMS);
    s["axSimulatedMS"] = source.clock * 1000;

    out.truncated = walk.truncated || selection.truncated;
    out.secureFrames = walk.secureFrames;
    out.hasWebArea = walk.hasWebArea;
    return out;
}

}  // namespace SyntheticElements

}  // namespace ToviSense
