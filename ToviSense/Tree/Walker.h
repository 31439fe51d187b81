#pragma once
// The tree walk: from a few roots to the candidates worth showing, within
// time and count budgets, still looking for password fields past the cap;
// and label completion over its result. Generic over the tree source.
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
#include "ToviSense/Tree/RawNode.h"
#include "ToviSense/Tree/StableOrder.h"
#include "ToviSense/Tree/TreeGeometry.h"

namespace ToviSense {

using ToviCore::Rect;

template <class H>
struct WalkRoot {
    H handle{};
    bool transient = false;
};

struct WalkLimits {
    double deadline = 0;
    std::int64_t maxCandidates = 0;
    Rect screen;
    double secureScanSeconds = 0;
    bool skipSecureScan = false;
    std::optional<double> webSeconds;
};

// A text folded into a candidate, with the top-left corner of its node.
struct ContentText {
    double x = 0;
    double y = 0;
    std::string text;
};

template <class H>
struct Candidate {
    H handle{};
    NodeClass cls = NodeClass::container;
    std::string rawRole;
    std::string role;
    std::string label;
    std::string value;
    Rect frame;
    bool enabled = true;
    bool focused = false;
    bool secure = false;
    std::int64_t depth = 0;
    std::int64_t root = 0;
    std::vector<std::string> actions;
    std::int64_t seq = 0;
    Rect clip = Geo::infiniteRect();
    RawNode<H> node;
    std::vector<ContentText> content;
};

template <class H>
struct WalkResult {
    std::vector<Candidate<H>> candidates;
    std::vector<WalkRoot<H>> roots;
    std::vector<Rect> secureFrames;
    bool truncated = false;
    bool hasWebArea = false;
    std::vector<H> webAreas;
    std::int64_t visited = 0;
    std::int64_t maxDepth = 0;
    double secureScanSeconds = 0;
    bool webCut = false;
};

// The walk's cap: 100 when three times the look's cap is below 200, else
// three halves of it.
inline std::int64_t walkCap(std::int64_t maxElements) { return 3 * maxElements < 200 ? 100 : 3 * maxElements / 2; }

template <class H>
class Walker {
public:
    static constexpr std::int64_t secureScanReads = 400;

    explicit Walker(TreeSource<H>& source) : source_(source) {}

    TreeSource<H>& source() const { return source_; }

    [[nodiscard]] WalkResult<H> walk(const std::vector<WalkRoot<H>>& roots, const WalkLimits& limits);
    // Gives every candidate its label; reads title elements only before
    // the deadline.
    void finishLabels(WalkResult<H>& result, double deadline);

    struct Item {
        H handle{};
        std::int64_t root = 0;
        std::int64_t depth = 0;
        Rect clip;
        std::optional<std::size_t> fold;
        bool inRow = false;
        bool isRoot = false;
        bool menusOnly = false;
        bool maybeTable = false;
        std::int64_t rawDepth = 0;
        bool inWeb = false;
    };

private:
    TreeSource<H>& source_;
};

namespace WalkDetail {

template <class H>
std::string textOrTitle(const RawNode<H>& node) {
    std::string v = ElementRules::clean(ElementRules::valueText(node.value));
    if (!v.empty()) return v;
    return ElementRules::clean(node.title);
}

// The disclosure state a triangle's value tells.
inline std::optional<std::string> disclosureState(const RawValue& value) {
    if (auto b = value.asBool()) return std::string(*b ? "expanded" : "collapsed");
    if (auto n = value.asNumber()) return std::string(*n != 0 ? "expanded" : "collapsed");
    return std::nullopt;
}

}  // namespace WalkDetail

template <class H>
WalkResult<H> Walker<H>::walk(const std::vector<WalkRoot<H>>& roots, const WalkLimits& limits) {
    using namespace ElementRules;
    WalkResult<H> result;
    std::vector<Item> transientQueue, ordinaryQueue;
    std::size_t transientNext = 0, ordinaryNext = 0;
    std::int64_t emitted = 0;
    std::unordered_map<std::size_t, std::int64_t> pending;
    std::unordered_set<std::size_t> cut;
    std::int64_t scanCount = 0;
    std::optional<double> scanStart, webStart;

    auto enqueue = [&](Item item) {
        if (item.fold) ++pending[*item.fold];
        const bool transientRoot = result.roots[static_cast<std::size_t>(item.root)].transient;
        (transientRoot ? transientQueue : ordinaryQueue).push_back(std::move(item));
    };

    HandleSet<H> given(source_);
    for (const auto& root : roots) {
        if (!given.insert(root.handle)) continue;
        result.roots.push_back(root);
        Item item;
        item.handle = root.handle;
        item.root = static_cast<std::int64_t>(result.roots.size() - 1);
        item.clip = limits.screen;
        item.isRoot = true;
        enqueue(std::move(item));
    }

    auto kids = [&](const RawNode<H>& node, NodeClass cls) {
        auto own = [&] { return node.childrenLoaded ? node.children : source_.children(node.handle); };
        if (cls != NodeClass::table) return own();
        std::vector<H> out = source_.tableExtras(node.handle);
        if (auto rows = source_.visibleRows(node.handle)) {
            out.insert(out.end(), rows->begin(), rows->end());
        } else {
            auto children = own();
            out.insert(out.end(), children.begin(), children.end());
        }
        return out;
    };

    auto emit = [&](const Item& item, const RawNode<H>& node, NodeClass cls) -> std::size_t {
        Candidate<H> c;
        c.seq = ++emitted;
        c.handle = node.handle;
        c.cls = cls;
        c.rawRole = node.role;
        c.role = reportedRole(node.role, node.subrole, node.roleDescription);
        c.value = value(node, cls);
        if (node.frame) {
            const Rect visible = Geo::intersection(*node.frame, item.clip);
            c.frame = Geo::isNull(visible) ? *node.frame : visible;
        }
        c.enabled = node.enabled;
        c.focused = node.focused;
        c.secure = cls == NodeClass::secure;
        c.depth = item.depth;
        if (cls == NodeClass::row && node.disclosureLevel) c.depth += std::max<std::int64_t>(0, *node.disclosureLevel);
        c.root = item.root;
        c.actions = actions(node.role, node.subrole);
        c.clip = item.clip;
        c.node = node;
        result.candidates.push_back(std::move(c));
        return result.candidates.size() - 1;
    };

    auto addContent = [&](std::size_t fold, const RawNode<H>& node, std::string text) {
        if (text.empty()) return;
        ContentText entry;
        if (node.frame) {
            entry.x = Geo::minX(*node.frame);
            entry.y = Geo::minY(*node.frame);
        }
        entry.text = std::move(text);
        result.candidates[fold].content.push_back(std::move(entry));
    };

    while (transientNext < transientQueue.size() || ordinaryNext < ordinaryQueue.size()) {
        Item item =
            transientNext < transientQueue.size() ? transientQueue[transientNext++] : ordinaryQueue[ordinaryNext++];
        const double now = source_.now();
        if (now >= limits.deadline) {
            result.truncated = true;
            break;
        }
        if (item.fold) --pending[*item.fold];

        bool scanning = false;
        if (static_cast<std::int64_t>(result.candidates.size()) >= limits.maxCandidates) {
            result.truncated = true;
            if (item.fold) cut.insert(*item.fold);
            if (limits.skipSecureScan && result.secureFrames.empty()) break;
            if (!scanStart) scanStart = now;
            if (scanCount + 1 > secureScanReads || limits.secureScanSeconds <= now - *scanStart) break;
            ++scanCount;
            scanning = true;
        }

        if (item.inWeb && limits.webSeconds) {
            if (!webStart) webStart = now;
            if (*limits.webSeconds <= now - *webStart) {
                result.truncated = true;
                result.webCut = true;
                if (item.fold) cut.insert(*item.fold);
                continue;
            }
        }

        auto read = source_.read(item.handle, !item.maybeTable);
        if (!read) continue;
        const RawNode<H>& node = *read;
        ++result.visited;
        result.maxDepth = std::max(result.maxDepth, item.rawDepth);
        const bool inWeb = item.inWeb || node.role == "AXWebArea";
        const NodeClass cls = classify(node.role, node.subrole);
        if (item.menusOnly && cls != NodeClass::transient) continue;

        const Rect clip = cls == NodeClass::transient ? limits.screen : item.clip;
        if (!node.frame) {
            if (cls != NodeClass::webArea && cls != NodeClass::table && cls != NodeClass::container) continue;
        } else if (!Geo::hasPositiveSize(*node.frame)) {
            if (cls != NodeClass::container) continue;
        } else {
            if (!Geo::overlaps(*node.frame, clip)) continue;
            if (cls == NodeClass::secure) {
                result.secureFrames.push_back(*node.frame);
                if (!scanning) emit(item, node, cls);
                continue;
            }
            if (cls == NodeClass::skip) continue;
        }

        const bool scrollArea = node.role == "AXScrollArea";
        auto child = [&](const H& handle) {
            Item next;
            next.handle = handle;
            next.root = item.root;
            next.depth = item.depth;
            next.clip = item.clip;
            next.rawDepth = item.rawDepth + 1;
            next.inWeb = inWeb;
            next.maybeTable = scrollArea;
            return next;
        };

        if (scanning) {
            if (cls == NodeClass::textInput || cls == NodeClass::staticText || cls == NodeClass::image ||
                cls == NodeClass::readable)
                continue;
            for (const H& h : kids(node, cls)) enqueue(child(h));
            continue;
        }

        if (cls == NodeClass::transient && !item.isRoot) {
            result.roots.push_back(WalkRoot<H>{node.handle, true});
            const auto rootIndex = static_cast<std::int64_t>(result.roots.size() - 1);
            const Rect rootClip = node.frame ? Geo::intersection(*node.frame, limits.screen) : limits.screen;
            for (const H& h : kids(node, cls)) {
                Item next;
                next.handle = h;
                next.root = rootIndex;
                next.clip = rootClip;
                next.rawDepth = item.rawDepth + 1;
                next.inWeb = inWeb;
                enqueue(std::move(next));
            }
            continue;
        }

        Rect childClip = item.clip;
        const bool positive = node.frame && Geo::hasPositiveSize(*node.frame);
        if (item.isRoot && positive) childClip = Geo::intersection(*node.frame, limits.screen);
        if ((cls == NodeClass::webArea || scrollArea) && positive)
            childClip = Geo::intersection(childClip, *node.frame);
        if (cls == NodeClass::webArea) {
            result.hasWebArea = true;
            result.webAreas.push_back(node.handle);
        }

        auto walkChildren = [&](std::optional<std::size_t> fold, std::int64_t depth, bool inRow) {
            for (const H& h : kids(node, cls)) {
                Item next = child(h);
                next.clip = childClip;
                next.fold = fold;
                next.depth = depth;
                next.inRow = inRow;
                enqueue(std::move(next));
            }
        };
        auto leafMenus = [&] {
            if (!node.childrenLoaded) return;
            for (const H& h : node.children) {
                Item next;
                next.handle = h;
                next.root = item.root;
                next.depth = item.depth;
                next.clip = childClip;
                next.menusOnly = true;
                next.rawDepth = item.rawDepth + 1;
                enqueue(std::move(next));
            }
        };

        switch (cls) {
            case NodeClass::textInput:
                if (item.inRow) {
                    if (item.fold) {
                        std::string text = clean(valueText(node.value));
                        if (text.empty()) text = ownLabel(node);
                        addContent(*item.fold, node, std::move(text));
                    }
                    if (node.focused) emit(item, node, cls);
                } else {
                    emit(item, node, cls);
                }
                leafMenus();
                break;
            case NodeClass::readable:
                emit(item, node, cls);
                leafMenus();
                break;
            case NodeClass::control:
            case NodeClass::heading:
            case NodeClass::row:
            case NodeClass::cell: {
                if (cls == NodeClass::cell && item.inRow) {
                    walkChildren(item.fold, item.depth, item.inRow);
                    break;
                }
                if (node.role == "AXMenuItem" && ownLabel(node).empty() && !node.titleElement) break;
                if (node.role == "AXDisclosureTriangle" && item.inRow && item.fold &&
                    result.candidates[*item.fold].cls == NodeClass::row) {
                    if (auto state = WalkDetail::disclosureState(node.value)) {
                        std::string& rowValue = result.candidates[*item.fold].value;
                        if (rowValue.find("expanded") == std::string::npos &&
                            rowValue.find("collapsed") == std::string::npos)
                            rowValue = rowValue.empty() ? *state : *state + ", " + rowValue;
                    }
                }
                const std::size_t index = emit(item, node, cls);
                walkChildren(index, item.depth + 1, item.inRow || cls == NodeClass::row);
                break;
            }
            case NodeClass::staticText:
                if (!item.fold) {
                    if (!label(node, cls, "", {}).empty()) emit(item, node, cls);
                } else {
                    addContent(*item.fold, node, WalkDetail::textOrTitle(node));
                }
                leafMenus();
                break;
            case NodeClass::image: {
                std::string own = ownLabel(node);
                if (!item.fold) {
                    if (!own.empty()) emit(item, node, cls);
                } else {
                    addContent(*item.fold, node, std::move(own));
                }
                leafMenus();
                break;
            }
            default:
                walkChildren(item.fold, item.depth, item.inRow);
                break;
        }
    }

    if (scanStart) result.secureScanSeconds = source_.now() - *scanStart;

    std::vector<Candidate<H>> kept;
    kept.reserve(result.candidates.size());
    for (std::size_t i = 0; i < result.candidates.size(); ++i) {
        auto& c = result.candidates[i];
        const auto p = pending.find(i);
        const bool incomplete = (p != pending.end() && p->second > 0) || cut.count(i) != 0;
        if (incomplete && ownLabel(c.node).empty() && !c.node.titleElement) {
            result.truncated = true;
            continue;
        }
        kept.push_back(std::move(c));
    }
    result.candidates = std::move(kept);
    return result;
}

template <class H>
void Walker<H>::finishLabels(WalkResult<H>& result, double deadline) {
    for (auto& c : result.candidates) {
        std::string titleText;
        if (c.node.titleElement && c.cls != NodeClass::staticText && ElementRules::ownLabel(c.node).empty() &&
            source_.now() < deadline)
            titleText = source_.text(*c.node.titleElement);
        std::vector<ContentText> entries = c.content;
        stableOrder(entries, [](const ContentText& a, const ContentText& b) {
            if (std::fabs(a.y - b.y) > 6) return a.y < b.y;
            return a.x < b.x;
        });
        std::vector<std::string> texts;
        texts.reserve(entries.size());
        std::unordered_set<std::string> seen;
        for (auto& e : entries) {
            if (c.cls != NodeClass::row && !seen.insert(ElementRules::canonical(e.text)).second) continue;
            texts.push_back(std::move(e.text));
        }
        c.label = ElementRules::label(c.node, c.cls, titleText, texts);
    }
}

}  // namespace ToviSense
