#pragma once
// The accessibility interface as the live tree source and the reader use
// it: application elements, per-element messaging time-outs, one batched
// attribute request, element equality and hashing, and window numbers.
// Generic over the element reference type; the desktop adapter implements
// it for the platform's elements, tests with their own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviSense {

// One attribute value as the interface answers it.
template <class E>
struct AXObject {
    enum class Kind { boolean, number, text, styledText, url, element, array, point, size, other };
    Kind kind = Kind::other;
    bool flag = false;
    double number = 0;
    std::string text;  // text, styledText (its plain characters), url (absolute)
    E element{};
    std::vector<AXObject> items;
    double x = 0, y = 0;  // point, or size as width and height

    static AXObject ofText(std::string t) { return AXObject{.kind = Kind::text, .text = std::move(t)}; }
    static AXObject ofNumber(double n) { return AXObject{.kind = Kind::number, .number = n}; }
    static AXObject ofBool(bool b) { return AXObject{.kind = Kind::boolean, .flag = b}; }
    static AXObject ofElement(E e) { return AXObject{.kind = Kind::element, .element = std::move(e)}; }
    static AXObject ofElements(const std::vector<E>& list) {
        AXObject o{.kind = Kind::array};
        for (const auto& e : list) o.items.push_back(ofElement(e));
        return o;
    }
    static AXObject ofPoint(double px, double py) { return AXObject{.kind = Kind::point, .x = px, .y = py}; }
    static AXObject ofSize(double w, double h) { return AXObject{.kind = Kind::size, .x = w, .y = h}; }
};

// One slot of a batched answer: absent for a missing value, a null object
// or a per-attribute error.
template <class E>
using AXSlot = std::optional<AXObject<E>>;

template <class E>
struct AXBatch {
    int error = 0;
    // Absent when the call gave no array.
    std::optional<std::vector<AXSlot<E>>> items;
};

inline constexpr int kAXErrorCannotComplete = -25204;

template <class E>
class AXPort {
public:
    virtual ~AXPort() = default;
    // The application's element with its messaging time-out set.
    virtual E application(std::int32_t pid, float timeout) = 0;
    virtual void setTimeout(const E& element, float seconds) = 0;
    // All names in one request that does not stop at the first failure.
    virtual AXBatch<E> copyMultiple(const E& element, const std::vector<std::string>& names) = 0;
    // The same names of several elements in one request, their answers in
    // order: the requests in flight together, ended within the shortest of
    // the elements' time-outs.
    virtual std::vector<AXBatch<E>> copyMany(const std::vector<E>& elements, const std::vector<std::string>& names) = 0;
    virtual bool equal(const E& a, const E& b) const = 0;
    virtual std::size_t hash(const E& element) const = 0;
    // The window-server number of a window element; absent when unknown or 0.
    virtual std::optional<std::uint32_t> windowID(const E& window) = 0;
};

namespace AXConvert {

// Text of a value: a string itself, a number its decimal text (a boolean
// 1 or 0), styled text its characters, an address its absolute text.
template <class E>
std::optional<std::string> string(const AXSlot<E>& slot);
template <class E>
std::optional<bool> boolean(const AXSlot<E>& slot) {
    if (!slot) return std::nullopt;
    if (slot->kind == AXObject<E>::Kind::boolean) return slot->flag;
    if (slot->kind == AXObject<E>::Kind::number) return slot->number != 0;
    return std::nullopt;
}
template <class E>
std::optional<E> element(const AXSlot<E>& slot) {
    if (slot && slot->kind == AXObject<E>::Kind::element) return slot->element;
    return std::nullopt;
}
template <class E>
std::vector<E> elements(const AXSlot<E>& slot) {
    std::vector<E> out;
    if (!slot || slot->kind != AXObject<E>::Kind::array) return out;
    for (const auto& item : slot->items)
        if (item.kind == AXObject<E>::Kind::element) out.push_back(item.element);
    return out;
}
template <class E>
std::optional<ToviCore::Rect> frame(const AXSlot<E>& position, const AXSlot<E>& size) {
    if (!position || !size || position->kind != AXObject<E>::Kind::point || size->kind != AXObject<E>::Kind::size)
        return std::nullopt;
    return ToviCore::Rect{position->x, position->y, size->x, size->y};
}

std::string decimalText(double number);

template <class E>
std::optional<std::string> string(const AXSlot<E>& slot) {
    if (!slot) return std::nullopt;
    using K = typename AXObject<E>::Kind;
    switch (slot->kind) {
        case K::text:
        case K::styledText:
        case K::url:
            return slot->text;
        case K::number:
            return decimalText(slot->number);
        case K::boolean:
            return std::string(slot->flag ? "1" : "0");
        default:
            return std::nullopt;
    }
}

}  // namespace AXConvert

}  // namespace ToviSense
