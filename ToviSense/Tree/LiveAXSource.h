#pragma once
// The tree source over a running application's accessibility elements: one
// batched request per question, each request's messaging time-out shrunk to
// the time left before the deadline (at most 0.25 s, at least 0.02 s), and
// every request and time-out counted.
//
// A walk reads a level at a time: the children a read gives are noted, and
// the first of them asked for is read together with all the noted ones not
// read yet (up to a batch's worth), in one request, so a level costs one
// round of answers rather than one per node. A child of a scroll area is
// read without its children, as the walk asks it (a table's rows come from
// its visible rows).
#include <algorithm>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSense/Tree/AXPort.h"
#include "ToviSense/Tree/ElementIdentity.h"
#include "ToviSense/Tree/ElementRules.h"
#include "ToviSense/Tree/RawNode.h"

namespace ToviSense {

// Requests sent and requests that timed out; shared by every copy of a source.
struct AXCallStats {
    std::int64_t calls = 0;
    std::int64_t timeouts = 0;
};

namespace LiveAttributes {
// The node attributes in request order; the last is "AXChildren".
const std::vector<std::string>& withChildren();
const std::vector<std::string>& attributesNoChildren();
}  // namespace LiveAttributes

template <class E>
class LiveAXSource : public TreeSource<E> {
public:
    AXPort<E>* port;
    const ToviCore::Clock* clock;
    double deadline;
    std::shared_ptr<AXCallStats> stats;

    LiveAXSource(AXPort<E>& p, const ToviCore::Clock& c, double d, std::shared_ptr<AXCallStats> s)
        : port(&p), clock(&c), deadline(d), stats(std::move(s)) {}

    // The messaging time-out for a request sent now.
    float timeoutNow() const {
        auto t = static_cast<float>(deadline - clock->now());
        t = std::min(t, 0.25f);
        t = std::max(t, 0.02f);
        if (!(t == t)) t = 0.02f;
        return t;
    }

    // One batched request; always names.size() slots.
    std::vector<AXSlot<E>> values(const E& element, const std::vector<std::string>& names) {
        port->setTimeout(element, timeoutNow());
        ++stats->calls;
        AXBatch<E> batch = port->copyMultiple(element, names);
        if (batch.error == kAXErrorCannotComplete) ++stats->timeouts;
        if (batch.error != 0 || !batch.items || batch.items->size() != names.size())
            return std::vector<AXSlot<E>>(names.size());
        return std::move(*batch.items);
    }

    // One batched request for several elements: names.size() slots each,
    // none for one that did not answer.
    std::vector<std::optional<std::vector<AXSlot<E>>>> valuesOfEach(const std::vector<E>& elements,
                                                                    const std::vector<std::string>& names) {
        std::vector<std::optional<std::vector<AXSlot<E>>>> out(elements.size());
        if (elements.empty()) return out;
        const float timeout = timeoutNow();
        for (const auto& e : elements) port->setTimeout(e, timeout);
        ++stats->calls;
        auto batches = port->copyMany(elements, names);
        bool timedOut = false;
        for (std::size_t k = 0; k < elements.size() && k < batches.size(); ++k) {
            if (batches[k].error == kAXErrorCannotComplete) timedOut = true;
            if (batches[k].error == 0 && batches[k].items && batches[k].items->size() == names.size())
                out[k] = std::move(*batches[k].items);
        }
        if (timedOut) ++stats->timeouts;
        return out;
    }

    // At most so many nodes are read in one request.
    static constexpr std::size_t batchLimit = 256;

    std::optional<RawNode<E>> read(const E& handle, bool children) override {
        std::optional<RawNode<E>> node;
        if (!takeRead(handle, children, node)) {
            if (noted(handle, children)) readNoted(handle, children);
            if (!takeRead(handle, children, node))
                node = nodeOf(
                    handle,
                    values(handle, children ? LiveAttributes::withChildren() : LiveAttributes::attributesNoChildren()),
                    children);
        }
        if (node && children) note(*node);
        return node;
    }

    // A node from the slots of its attributes (in LiveAttributes' order).
    std::optional<RawNode<E>> nodeOf(const E& handle, const std::vector<AXSlot<E>>& slots, bool children) const {
        auto role = AXConvert::string<E>(slots[0]);
        if (!role) return std::nullopt;
        RawNode<E> node(handle);
        auto text = [&](std::size_t i) { return AXConvert::string<E>(slots[i]).value_or(std::string()); };
        node.role = *role;
        node.subrole = text(1);
        node.title = text(2);
        node.desc = text(3);
        if (!ElementRules::isSecure(node.role, node.subrole)) node.value = rawValue(slots[4]);
        node.placeholder = text(5);
        node.help = text(6);
        node.frame = AXConvert::frame<E>(slots[7], slots[8]);
        node.enabled = AXConvert::boolean<E>(slots[9]).value_or(true);
        node.focused = AXConvert::boolean<E>(slots[10]).value_or(false);
        node.identifier = text(11);
        node.roleDescription = text(12);
        node.titleElement = AXConvert::element<E>(slots[13]);
        node.selected = AXConvert::boolean<E>(slots[14]).value_or(false);
        node.disclosing = AXConvert::boolean<E>(slots[15]);
        if (slots[16] &&
            (slots[16]->kind == AXObject<E>::Kind::number || slots[16]->kind == AXObject<E>::Kind::boolean))
            node.disclosureLevel = slots[16]->kind == AXObject<E>::Kind::number
                                       ? static_cast<std::int64_t>(slots[16]->number)
                                       : static_cast<std::int64_t>(slots[16]->flag);
        if (children) node.children = AXConvert::elements<E>(slots[17]);
        node.childrenLoaded = children;
        return node;
    }

    std::vector<E> children(const E& handle) override {
        return AXConvert::elements<E>(values(handle, {"AXChildren"})[0]);
    }

    std::optional<std::vector<E>> visibleRows(const E& handle) override {
        auto slots = values(handle, {"AXVisibleRows", "AXVisibleChildren"});
        auto rows = AXConvert::elements<E>(slots[0]);
        if (!rows.empty()) return rows;
        auto shown = AXConvert::elements<E>(slots[1]);
        if (!shown.empty()) return shown;
        return std::nullopt;
    }

    std::vector<E> tableExtras(const E& handle) override {
        if (auto header = AXConvert::element<E>(values(handle, {"AXHeader"})[0])) return {*header};
        return {};
    }

    std::optional<E> parent(const E& handle) override { return AXConvert::element<E>(values(handle, {"AXParent"})[0]); }

    std::string text(const E& handle) override {
        for (const auto& slot : values(handle, {"AXValue", "AXTitle", "AXDescription"}))
            if (auto t = AXConvert::string<E>(slot); t && !t->empty()) return *t;
        return {};
    }

    // A child noted for reading ahead, and what came of it.
    struct Ahead {
        enum class State { noted, read, taken, unanswered };
        E handle{};
        bool children = true;
        State state = State::noted;
        std::optional<RawNode<E>> node;
    };

    // The children of `node`, as the walk will ask for them.
    void note(const RawNode<E>& node) {
        const bool theirChildren = node.role != ToviPlatform::AXRoles::scrollArea;
        for (const auto& child : node.children) {
            if (find(child)) continue;
            ahead_[port->hash(child)].push_back(order_.size());
            order_.push_back(Ahead{.handle = child, .children = theirChildren});
        }
    }
    Ahead* find(const E& handle) {
        auto bucket = ahead_.find(port->hash(handle));
        if (bucket == ahead_.end()) return nullptr;
        for (std::size_t at : bucket->second)
            if (port->equal(order_[at].handle, handle)) return &order_[at];
        return nullptr;
    }
    bool noted(const E& handle, bool children) {
        const Ahead* a = find(handle);
        return a && a->state == Ahead::State::noted && a->children == children;
    }
    // The node read ahead, taken once (false when there is none).
    bool takeRead(const E& handle, bool children, std::optional<RawNode<E>>& node) {
        Ahead* a = find(handle);
        if (!a || a->state != Ahead::State::read || a->children != children) return false;
        node = std::move(a->node);
        a->node.reset();
        a->state = Ahead::State::taken;
        return true;
    }
    // `handle` and the other noted nodes not read yet, read in one request;
    // one not answered is read on its own when the walk comes to it.
    void readNoted(const E& handle, bool children) {
        std::vector<Ahead*> picked;
        std::vector<E> handles;
        const auto pick = [&](Ahead& a) {
            if (a.state != Ahead::State::noted || a.children != children || picked.size() >= batchLimit) return;
            a.state = Ahead::State::unanswered;  // until its answer comes
            picked.push_back(&a);
            handles.push_back(a.handle);
        };
        pick(*find(handle));
        for (std::size_t at = next_; at < order_.size(); ++at) pick(order_[at]);
        while (next_ < order_.size() && order_[next_].state != Ahead::State::noted) ++next_;
        const auto read =
            valuesOfEach(handles, children ? LiveAttributes::withChildren() : LiveAttributes::attributesNoChildren());
        for (std::size_t k = 0; k < picked.size(); ++k) {
            if (!read[k]) continue;
            picked[k]->state = Ahead::State::read;
            picked[k]->node = nodeOf(picked[k]->handle, *read[k], children);
        }
    }

    bool same(const E& a, const E& b) const override { return port->equal(a, b); }
    std::size_t hash(const E& h) const override { return port->hash(h); }
    double now() const override { return clock->now(); }

    // A boolean gives bool, another number a double, text-like values text.
    static RawValue rawValue(const AXSlot<E>& slot) {
        if (!slot) return RawValue::none();
        if (slot->kind == AXObject<E>::Kind::boolean) return RawValue::boolean(slot->flag);
        if (slot->kind == AXObject<E>::Kind::number) return RawValue::number(slot->number);
        if (auto t = AXConvert::string<E>(slot)) return RawValue::text(*t);
        return RawValue::none();
    }

private:
    std::unordered_map<std::size_t, std::vector<std::size_t>> ahead_;  // by hash: places in order_
    std::deque<Ahead> order_;                                          // as noted; stable places
    std::size_t next_ = 0;                                             // the first that may still be noted only
};

namespace LiveIdentity {

inline constexpr double seconds = 0.03;

// The identity function of one look: for an element, its role and label now,
// walked again within 0.03 s on `clock` (the clock the desktop answers its
// time-outs on); absent when that cannot be told. It may be called from any
// thread and keeps `port` and `clock` alive.
template <class E>
std::function<std::optional<ElementIdentity::RoleLabel>(const E&)> describe(
    std::shared_ptr<AXPort<E>> port, std::shared_ptr<const ToviCore::Clock> clock, const ToviCore::Rect& screen,
    const std::vector<std::pair<E, ElementIdentity::Known>>& known) {
    using Table = std::unordered_map<std::size_t, std::vector<std::pair<E, ElementIdentity::Known>>>;
    auto table = std::make_shared<const Table>([&] {
        Table t;
        for (const auto& entry : known) t[port->hash(entry.first)].push_back(entry);
        return t;
    }());
    return [port, clock, table, screen](const E& element) -> std::optional<ElementIdentity::RoleLabel> {
        std::optional<ElementIdentity::Known> recorded;
        if (auto found = table->find(port->hash(element)); found != table->end())
            for (const auto& [e, k] : found->second)
                if (port->equal(e, element)) {
                    recorded = k;
                    break;
                }
        LiveAXSource<E> source(*port, *clock, clock->now() + seconds, std::make_shared<AXCallStats>());
        return ElementIdentity::describe<E>(element, source, source.deadline, screen, recorded);
    };
}

}  // namespace LiveIdentity

}  // namespace ToviSense
