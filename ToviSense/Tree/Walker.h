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

#include "ToviPlatform/Desktop/AXNames.h"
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

// The walk's cap for a look's cap.
inline std::int64_t walkCap(std::int64_t maxElements) { return 3 * maxElements < 200 ? 100 : 3 * maxElements / 2; }

template <class H>
class Walker {
public:
    static constexpr std::int64_t secureScanReads = 400;

    explicit Walker(TreeSource<H>& source) : source_(source) {}

    [[nodiscard]] WalkResult<H> walk(const std::vector<WalkRoot<H>>& roots, const WalkLimits& limits);
    // Gives every candidate its label; reads title elements only before
    // the deadline.
    void finishLabels(WalkResult<H>& result, double deadline);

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

// One walk: two queues (what lies under a transient root, an open menu,
// goes first), the result so far, and the candidates still waiting for
// folded children, which decide at the end what was left unfinished.
template <class H>
class Walk {
public:
    Walk(TreeSource<H>& source, const WalkLimits& limits) : source_(source), limits_(limits) {}

    WalkResult<H> run(const std::vector<WalkRoot<H>>& roots) {
        seed(roots);
        while (std::optional<Item> item = next()) {
            const double now = source_.now();
            if (now >= limits_.deadline) {
                result_.truncated = true;
                break;
            }
            if (item->fold) --pending_[*item->fold];
            const Budget budget = spend(*item, now);
            if (budget == Budget::stop) break;
            if (budget != Budget::skip) visit(*item, budget == Budget::scan);
        }
        if (scanStart_) result_.secureScanSeconds = source_.now() - *scanStart_;
        dropUnfinished();
        return std::move(result_);
    }

private:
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

    // What the budgets allow for the next item: a reading, a reading for
    // the secure scan only, none (the item is dropped), or the walk's end.
    enum class Budget { read, scan, skip, stop };

    // A node read, with what its children inherit.
    struct Visit {
        const Item& item;
        const RawNode<H>& node;
        NodeClass cls;
        bool inWeb = false;
        bool scrollArea = false;
        Rect childClip;
    };

    // The given roots, each once, in order.
    void seed(const std::vector<WalkRoot<H>>& roots) {
        HandleSet<H> given(source_);
        for (const auto& root : roots) {
            if (!given.insert(root.handle)) continue;
            result_.roots.push_back(root);
            Item item;
            item.handle = root.handle;
            item.root = static_cast<std::int64_t>(result_.roots.size() - 1);
            item.clip = limits_.screen;
            item.isRoot = true;
            enqueue(std::move(item));
        }
    }

    void enqueue(Item item) {
        if (item.fold) ++pending_[*item.fold];
        const bool transientRoot = result_.roots[static_cast<std::size_t>(item.root)].transient;
        (transientRoot ? transientQueue_ : ordinaryQueue_).push_back(std::move(item));
    }

    std::optional<Item> next() {
        if (transientNext_ < transientQueue_.size()) return transientQueue_[transientNext_++];
        if (ordinaryNext_ < ordinaryQueue_.size()) return ordinaryQueue_[ordinaryNext_++];
        return std::nullopt;
    }

    // Past the candidate cap only the secure scan goes on, for so many
    // reads and seconds (none when no secure field was seen and the look
    // skips it); web content has a time budget of its own.
    Budget spend(const Item& item, double now) {
        bool scanning = false;
        if (static_cast<std::int64_t>(result_.candidates.size()) >= limits_.maxCandidates) {
            result_.truncated = true;
            if (item.fold) cut_.insert(*item.fold);
            if (limits_.skipSecureScan && result_.secureFrames.empty()) return Budget::stop;
            if (!scanStart_) scanStart_ = now;
            if (scanCount_ + 1 > Walker<H>::secureScanReads || limits_.secureScanSeconds <= now - *scanStart_)
                return Budget::stop;
            ++scanCount_;
            scanning = true;
        }
        if (item.inWeb && limits_.webSeconds) {
            if (!webStart_) webStart_ = now;
            if (*limits_.webSeconds <= now - *webStart_) {
                result_.truncated = true;
                result_.webCut = true;
                if (item.fold) cut_.insert(*item.fold);
                return Budget::skip;
            }
        }
        return scanning ? Budget::scan : Budget::read;
    }

    void visit(const Item& item, bool scanning) {
        auto read = source_.read(item.handle, !item.maybeTable);
        if (!read) return;
        const RawNode<H>& node = *read;
        ++result_.visited;
        result_.maxDepth = std::max(result_.maxDepth, item.rawDepth);
        const NodeClass cls = ElementRules::classify(node.role, node.subrole);
        if (item.menusOnly && cls != NodeClass::transient) return;
        if (!shows(item, node, cls, scanning)) return;

        Visit v{.item = item,
                .node = node,
                .cls = cls,
                .inWeb = item.inWeb || node.role == ToviPlatform::AXRoles::webArea,
                .scrollArea = node.role == ToviPlatform::AXRoles::scrollArea,
                .childClip = item.clip};
        if (scanning) return scan(v);
        if (cls == NodeClass::transient && !item.isRoot) return openMenu(v);
        v.childClip = childClip(v);
        if (cls == NodeClass::webArea) {
            result_.hasWebArea = true;
            result_.webAreas.push_back(node.handle);
        }
        take(v);
    }

    // Whether the walk goes on at the node: it shows inside its clip, or it
    // is a container (a web area or table when it has no frame) that may
    // hold what does. A secure field's frame is kept, and the field shown
    // unless the walk only scans.
    bool shows(const Item& item, const RawNode<H>& node, NodeClass cls, bool scanning) {
        const Rect clip = cls == NodeClass::transient ? limits_.screen : item.clip;
        if (!node.frame) return cls == NodeClass::webArea || cls == NodeClass::table || cls == NodeClass::container;
        if (!Geo::hasPositiveSize(*node.frame)) return cls == NodeClass::container;
        if (!Geo::overlaps(*node.frame, clip)) return false;
        if (cls == NodeClass::secure) {
            result_.secureFrames.push_back(*node.frame);
            if (!scanning) emit(item, node, cls);
            return false;
        }
        return cls != NodeClass::skip;
    }

    // Past the cap: on through everything that may hold a secure field.
    void scan(const Visit& v) {
        if (v.cls == NodeClass::textInput || v.cls == NodeClass::staticText || v.cls == NodeClass::image ||
            v.cls == NodeClass::readable)
            return;
        for (const H& h : kids(v.node, v.cls)) enqueue(child(v, h));
    }

    // A menu or pop-over met inside the tree: a root of its own, clipped to
    // its frame on the screen, and walked first.
    void openMenu(const Visit& v) {
        result_.roots.push_back(WalkRoot<H>{v.node.handle, true});
        const auto rootIndex = static_cast<std::int64_t>(result_.roots.size() - 1);
        const Rect rootClip = v.node.frame ? Geo::intersection(*v.node.frame, limits_.screen) : limits_.screen;
        for (const H& h : kids(v.node, v.cls)) {
            Item next;
            next.handle = h;
            next.root = rootIndex;
            next.clip = rootClip;
            next.rawDepth = v.item.rawDepth + 1;
            next.inWeb = v.inWeb;
            enqueue(std::move(next));
        }
    }

    // A root's frame clips its children to the screen; a web or scroll
    // area's frame clips them further.
    Rect childClip(const Visit& v) const {
        Rect clip = v.item.clip;
        const bool positive = v.node.frame && Geo::hasPositiveSize(*v.node.frame);
        if (v.item.isRoot && positive) clip = Geo::intersection(*v.node.frame, limits_.screen);
        if ((v.cls == NodeClass::webArea || v.scrollArea) && positive) clip = Geo::intersection(clip, *v.node.frame);
        return clip;
    }

    // What the node's class makes of it: a candidate, text folded into the
    // candidate it lies in, or only a way on to its children.
    void take(const Visit& v) {
        switch (v.cls) {
            case NodeClass::textInput:
                takeTextInput(v);
                leafMenus(v);
                break;
            case NodeClass::readable:
                emit(v.item, v.node, v.cls);
                leafMenus(v);
                break;
            case NodeClass::control:
            case NodeClass::heading:
            case NodeClass::row:
            case NodeClass::cell:
                takeControl(v);
                break;
            case NodeClass::staticText:
                if (!v.item.fold) {
                    if (!ElementRules::label(v.node, v.cls, "", {}).empty()) emit(v.item, v.node, v.cls);
                } else {
                    addContent(*v.item.fold, v.node, textOrTitle(v.node));
                }
                leafMenus(v);
                break;
            case NodeClass::image: {
                std::string own = ElementRules::ownLabel(v.node);
                if (!v.item.fold) {
                    if (!own.empty()) emit(v.item, v.node, v.cls);
                } else {
                    addContent(*v.item.fold, v.node, std::move(own));
                }
                leafMenus(v);
                break;
            }
            default:
                walkChildren(v, v.item.fold, v.item.depth, v.item.inRow);
                break;
        }
    }

    // A text field inside a row gives the row its text, and is a candidate
    // of its own only while focused.
    void takeTextInput(const Visit& v) {
        if (!v.item.inRow) {
            emit(v.item, v.node, v.cls);
            return;
        }
        if (v.item.fold) {
            std::string text = ElementRules::clean(ElementRules::valueText(v.node.value));
            if (text.empty()) text = ElementRules::ownLabel(v.node);
            addContent(*v.item.fold, v.node, std::move(text));
        }
        if (v.node.focused) emit(v.item, v.node, v.cls);
    }

    // A control, heading, row or cell is a candidate its children fold
    // into; a cell inside a row passes them on to the row, a menu item
    // without a label is left out, and a disclosure triangle in a row tells
    // the row whether it is expanded.
    void takeControl(const Visit& v) {
        const Item& item = v.item;
        const RawNode<H>& node = v.node;
        if (v.cls == NodeClass::cell && item.inRow) {
            walkChildren(v, item.fold, item.depth, item.inRow);
            return;
        }
        if (node.role == ToviPlatform::AXRoles::menuItem && ElementRules::ownLabel(node).empty() && !node.titleElement)
            return;
        if (node.role == ToviPlatform::AXRoles::disclosureTriangle && item.inRow && item.fold &&
            result_.candidates[*item.fold].cls == NodeClass::row) {
            if (auto state = disclosureState(node.value)) {
                std::string& rowValue = result_.candidates[*item.fold].value;
                if (rowValue.find("expanded") == std::string::npos && rowValue.find("collapsed") == std::string::npos)
                    rowValue = rowValue.empty() ? *state : *state + ", " + rowValue;
            }
        }
        const std::size_t index = emit(item, node, v.cls);
        walkChildren(v, index, item.depth + 1, item.inRow || v.cls == NodeClass::row);
    }

    // The node's children; a table's extras and visible rows (its children
    // when it tells no visible rows).
    std::vector<H> kids(const RawNode<H>& node, NodeClass cls) {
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
    }

    Item child(const Visit& v, const H& handle) const {
        Item next;
        next.handle = handle;
        next.root = v.item.root;
        next.depth = v.item.depth;
        next.clip = v.item.clip;
        next.rawDepth = v.item.rawDepth + 1;
        next.inWeb = v.inWeb;
        next.maybeTable = v.scrollArea;
        return next;
    }

    void walkChildren(const Visit& v, std::optional<std::size_t> fold, std::int64_t depth, bool inRow) {
        for (const H& h : kids(v.node, v.cls)) {
            Item next = child(v, h);
            next.clip = v.childClip;
            next.fold = fold;
            next.depth = depth;
            next.inRow = inRow;
            enqueue(std::move(next));
        }
    }

    // A leaf's children already read, walked only for the menus they hold.
    void leafMenus(const Visit& v) {
        if (!v.node.childrenLoaded) return;
        for (const H& h : v.node.children) {
            Item next;
            next.handle = h;
            next.root = v.item.root;
            next.depth = v.item.depth;
            next.clip = v.childClip;
            next.menusOnly = true;
            next.rawDepth = v.item.rawDepth + 1;
            enqueue(std::move(next));
        }
    }

    std::size_t emit(const Item& item, const RawNode<H>& node, NodeClass cls) {
        Candidate<H> c;
        c.seq = ++emitted_;
        c.handle = node.handle;
        c.cls = cls;
        c.rawRole = node.role;
        c.role = ElementRules::reportedRole(node.role, node.subrole, node.roleDescription);
        c.value = ElementRules::value(node, cls);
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
        c.actions = ElementRules::actions(node.role, node.subrole);
        c.clip = item.clip;
        c.node = node;
        result_.candidates.push_back(std::move(c));
        return result_.candidates.size() - 1;
    }

    void addContent(std::size_t fold, const RawNode<H>& node, std::string text) {
        if (text.empty()) return;
        ContentText entry;
        if (node.frame) {
            entry.x = Geo::minX(*node.frame);
            entry.y = Geo::minY(*node.frame);
        }
        entry.text = std::move(text);
        result_.candidates[fold].content.push_back(std::move(entry));
    }

    // A candidate whose folded children were not all walked (still queued,
    // or cut by a budget) is dropped unless it has a label of its own.
    void dropUnfinished() {
        std::vector<Candidate<H>> kept;
        kept.reserve(result_.candidates.size());
        for (std::size_t i = 0; i < result_.candidates.size(); ++i) {
            auto& c = result_.candidates[i];
            const auto p = pending_.find(i);
            const bool incomplete = (p != pending_.end() && p->second > 0) || cut_.count(i) != 0;
            if (incomplete && ElementRules::ownLabel(c.node).empty() && !c.node.titleElement) {
                result_.truncated = true;
                continue;
            }
            kept.push_back(std::move(c));
        }
        result_.candidates = std::move(kept);
    }

    TreeSource<H>& source_;
    const WalkLimits& limits_;
    WalkResult<H> result_;
    std::vector<Item> transientQueue_, ordinaryQueue_;
    std::size_t transientNext_ = 0, ordinaryNext_ = 0;
    std::int64_t emitted_ = 0;
    // Per candidate, how many of its folded children are still queued.
    std::unordered_map<std::size_t, std::int64_t> pending_;
    std::unordered_set<std::size_t> cut_;
    std::int64_t scanCount_ = 0;
    std::optional<double> scanStart_, webStart_;
};

}  // namespace WalkDetail

template <class H>
WalkResult<H> Walker<H>::walk(const std::vector<WalkRoot<H>>& roots, const WalkLimits& limits) {
    return WalkDetail::Walk<H>(source_, limits).run(roots);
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
