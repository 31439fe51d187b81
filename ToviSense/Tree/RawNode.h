#pragma once
// The node model through which every reader of an accessibility-like tree
// sees it, live or synthetic, and the source protocol that hands nodes out.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviSense {

// The value attribute of a node.
struct RawValue {
    struct Text {
        std::string text;
    };
    struct Number {
        double number = 0;
    };
    struct Bool {
        bool value = false;
    };
    struct None {};
    std::variant<None, Text, Number, Bool> payload;

    static RawValue text(std::string t) { return RawValue{Text{std::move(t)}}; }
    static RawValue number(double n) { return RawValue{Number{n}}; }
    static RawValue boolean(bool b) { return RawValue{Bool{b}}; }
    static RawValue none() { return RawValue{}; }

    const std::string* asText() const {
        const auto* t = std::get_if<Text>(&payload);
        return t ? &t->text : nullptr;
    }
    std::optional<double> asNumber() const {
        if (const auto* n = std::get_if<Number>(&payload)) return n->number;
        return std::nullopt;
    }
    std::optional<bool> asBool() const {
        if (const auto* b = std::get_if<Bool>(&payload)) return b->value;
        return std::nullopt;
    }
    bool isNone() const { return std::holds_alternative<None>(payload); }

    // Same case, equal payloads; numbers compare as doubles (0 == -0).
    bool operator==(const RawValue& other) const {
        if (payload.index() != other.payload.index()) return false;
        if (const auto* t = asText()) return *t == *other.asText();
        if (auto n = asNumber()) return *n == *other.asNumber();
        if (auto b = asBool()) return *b == *other.asBool();
        return true;
    }
};

// What kind of thing a node is; the order is the declaration order that
// selection's class rank follows.
enum class NodeClass {
    secure,
    skip,
    textInput,
    control,
    row,
    cell,
    staticText,
    heading,
    image,
    readable,
    webArea,
    table,
    transient,
    container,
};

// One node as read from a tree source.
template <class Handle>
struct RawNode {
    Handle handle{};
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
    std::vector<Handle> children;
    bool childrenLoaded = true;
    std::optional<bool> disclosing;
    std::optional<std::int64_t> disclosureLevel;
    std::optional<Handle> titleElement;

    RawNode() = default;
    explicit RawNode(Handle h) : handle(std::move(h)) {}
};

// A tree of elements named by handles. Used by one thread at a time.
template <class H>
class TreeSource {
public:
    using Handle = H;
    virtual ~TreeSource() = default;

    // All attributes of one element in one request; absent when it cannot
    // be read. With `children` false the child list is left empty and
    // childrenLoaded false.
    virtual std::optional<RawNode<H>> read(const H& handle, bool children) = 0;
    virtual std::vector<H> children(const H& handle) = 0;
    // The rows (or children) a table-like element shows now; absent when
    // the source cannot tell.
    virtual std::optional<std::vector<H>> visibleRows(const H& handle) = 0;
    // Parts of a table walked with it besides its rows (its header).
    virtual std::vector<H> tableExtras(const H& handle) = 0;
    virtual std::optional<H> parent(const H& handle) = 0;
    // The first non-empty of value (as text), title and description.
    virtual std::string text(const H& handle) = 0;
    virtual bool same(const H& a, const H& b) const = 0;
    // Seconds on the source's own clock; every deadline is measured on it.
    virtual double now() const = 0;
    // Equal for handles that same() calls the same; lets sets of handles
    // stay linear. The default puts every handle in one bucket.
    virtual std::size_t hash(const H&) const { return 0; }
};

// Handles met so far, each once by the source's same(); linear when the
// source hashes its handles.
template <class H>
class HandleSet {
public:
    HandleSet(std::function<bool(const H&, const H&)> same, std::function<std::size_t(const H&)> hash)
        : same_(std::move(same)), hash_(std::move(hash)) {}
    explicit HandleSet(const TreeSource<H>& source)
        : HandleSet([&source](const H& a, const H& b) { return source.same(a, b); },
                    [&source](const H& h) { return source.hash(h); }) {}

    // True when the handle was not in the set (it is now).
    bool insert(const H& handle) {
        auto& bucket = buckets_[hash_(handle)];
        for (const auto& known : bucket)
            if (same_(known, handle)) return false;
        bucket.push_back(handle);
        return true;
    }
    bool contains(const H& handle) const {
        auto found = buckets_.find(hash_(handle));
        if (found == buckets_.end()) return false;
        for (const auto& known : found->second)
            if (same_(known, handle)) return true;
        return false;
    }

private:
    std::function<bool(const H&, const H&)> same_;
    std::function<std::size_t(const H&)> hash_;
    std::unordered_map<std::size_t, std::vector<H>> buckets_;
};

}  // namespace ToviSense

template <>
struct std::hash<ToviSense::NodeClass> {
    std::size_t operator()(ToviSense::NodeClass c) const noexcept { return static_cast<std::size_t>(c); }
};
