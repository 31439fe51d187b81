#pragma once
// Value types of the accessibility facility: error codes, element handles
// and attribute values.
//
// An Element is a counted reference to one accessibility object of a
// back-end (like an AXUIElementRef): copies share the object, so a
// messaging time-out set on one copy holds for all of them, while the same
// UI object fetched again is a new reference that compares equal (==) and
// hashes alike. An empty Element stands for "no element".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ToviPlatform/Desktop/Geometry.h"

namespace ToviPlatform {

using pid_t32 = std::int32_t;

// AXError: 0 is success; the rest are the system's codes.
using AXError = std::int32_t;
namespace AXErrors {
inline constexpr AXError success = 0;
inline constexpr AXError failure = -25200;
inline constexpr AXError illegalArgument = -25201;
inline constexpr AXError invalidUIElement = -25202;
inline constexpr AXError invalidUIElementObserver = -25203;
inline constexpr AXError cannotComplete = -25204;  // also what a messaging time-out reports
inline constexpr AXError attributeUnsupported = -25205;
inline constexpr AXError actionUnsupported = -25206;
inline constexpr AXError notificationUnsupported = -25207;
inline constexpr AXError notImplemented = -25208;
inline constexpr AXError notificationAlreadyRegistered = -25209;
inline constexpr AXError notificationNotRegistered = -25210;
inline constexpr AXError apiDisabled = -25211;  // the process is not trusted
inline constexpr AXError noValue = -25212;
inline constexpr AXError parameterizedAttributeUnsupported = -25213;
inline constexpr AXError notEnoughPrecision = -25214;
}  // namespace AXErrors

// The back-end's object behind an Element.
class ElementRef {
public:
    virtual ~ElementRef() = default;
    [[nodiscard]] virtual bool equals(const ElementRef& other) const = 0;
    [[nodiscard]] virtual std::size_t hash() const = 0;
};

class Element {
public:
    Element() = default;
    explicit Element(std::shared_ptr<ElementRef> ref) : ref_(std::move(ref)) {}

    [[nodiscard]] explicit operator bool() const { return ref_ != nullptr; }
    [[nodiscard]] bool isNull() const { return ref_ == nullptr; }
    // Equal when both are empty or both refer to the same UI object.
    bool operator==(const Element& other) const {
        if (!ref_ || !other.ref_) return !ref_ && !other.ref_;
        return ref_ == other.ref_ || ref_->equals(*other.ref_);
    }
    [[nodiscard]] std::size_t hash() const { return ref_ ? ref_->hash() : 0; }
    // The back-end's own type, or nullptr for an element of another back-end.
    template <class T>
    [[nodiscard]] T* refAs() const {
        return dynamic_cast<T*>(ref_.get());
    }

private:
    std::shared_ptr<ElementRef> ref_;
};

struct ElementHash {
    std::size_t operator()(const Element& e) const { return e.hash(); }
};

// The null placeholder of a batched read (NSNull).
struct AXNull {
    bool operator==(const AXNull&) const = default;
};
// The per-attribute error marker of a batched read: a boxed value of type 5.
struct AXErrorValue {
    AXError code = AXErrors::failure;
    bool operator==(const AXErrorValue&) const = default;
};
// Text with attributes; only the characters are kept.
struct AttributedString {
    std::string text;
    bool operator==(const AttributedString&) const = default;
};
struct Url {
    std::string absolute;  // the URL's absolute string
    bool operator==(const Url&) const = default;
};

// Type codes of boxed values (AXValueType).
enum class AXValueType : std::int32_t { illegal = 0, point = 1, size = 2, rect = 3, range = 4, axError = 5 };

// One attribute value. Booleans and numbers are distinct (a Core
// Foundation boolean is not a number here); integers and reals are both
// numbers. Point, Size, Rect, TextRange and AXErrorValue are the boxed
// values (AXValue) of types 1 to 5.
struct AttributeValue {
    using Array = std::vector<AttributeValue>;
    using Storage = std::variant<AXNull, bool, std::int64_t, double, std::string, AttributedString, Url, Point, Size,
                                 Rect, TextRange, AXErrorValue, Element, Array>;
    Storage value;

    AttributeValue() = default;
    AttributeValue(AXNull v) : value(v) {}
    AttributeValue(bool v) : value(v) {}
    AttributeValue(std::int64_t v) : value(v) {}
    AttributeValue(int v) : value(std::int64_t{v}) {}
    AttributeValue(double v) : value(v) {}
    AttributeValue(std::string v) : value(std::move(v)) {}
    AttributeValue(const char* v) : value(std::string(v)) {}
    AttributeValue(AttributedString v) : value(std::move(v)) {}
    AttributeValue(Url v) : value(std::move(v)) {}
    AttributeValue(Point v) : value(v) {}
    AttributeValue(Size v) : value(v) {}
    AttributeValue(Rect v) : value(v) {}
    AttributeValue(TextRange v) : value(v) {}
    AttributeValue(AXErrorValue v) : value(v) {}
    AttributeValue(Element v) : value(std::move(v)) {}
    AttributeValue(Array v) : value(std::move(v)) {}

    bool operator==(const AttributeValue& other) const { return value == other.value; }

    template <class T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&value);
    }
    template <class T>
    [[nodiscard]] bool is() const {
        return std::holds_alternative<T>(value);
    }
    [[nodiscard]] bool isNumber() const { return is<std::int64_t>() || is<double>(); }
    [[nodiscard]] std::optional<double> number() const {
        if (auto i = as<std::int64_t>()) return static_cast<double>(*i);
        if (auto d = as<double>()) return *d;
        return std::nullopt;
    }
    // The boxed-value type code; illegal for values that are not boxed.
    [[nodiscard]] AXValueType boxedType() const {
        if (is<Point>()) return AXValueType::point;
        if (is<Size>()) return AXValueType::size;
        if (is<Rect>()) return AXValueType::rect;
        if (is<TextRange>()) return AXValueType::range;
        if (is<AXErrorValue>()) return AXValueType::axError;
        return AXValueType::illegal;
    }
};

// The answer of an accessibility call: the error code and, on success, the
// value (which may still be absent, as a call may succeed with no value).
template <class T>
struct AXResult {
    AXError error = AXErrors::failure;
    std::optional<T> value;

    [[nodiscard]] bool ok() const { return error == AXErrors::success; }
    static AXResult success(T v) { return AXResult{AXErrors::success, std::move(v)}; }
    static AXResult failed(AXError e) { return AXResult{e, std::nullopt}; }
};

}  // namespace ToviPlatform

template <>
struct std::hash<ToviPlatform::Element> {
    std::size_t operator()(const ToviPlatform::Element& e) const { return e.hash(); }
};
