#pragma once
// Where an action is aimed: an element of the latest look, a point in its
// screenshot pixels, or words naming something to be found by sight.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviCore {

struct Target {
    struct Element {
        std::int64_t id = 0;
        bool operator==(const Element&) const = default;
    };
    struct Named {
        std::string words;
        bool operator==(const Named&) const = default;
    };
    // Cases in declaration order: element, point, named.
    using Value = std::variant<Element, Point, Named>;
    Value value;

    Target() : value(Element{}) {}
    template <class T>
    requires std::is_constructible_v<Value, T&&> &&(!std::is_same_v<std::remove_cvref_t<T>, Target>)Target(T&& payload)
        : value(std::forward<T>(payload)) {}

    static Target element(std::int64_t id) { return Target(Element{id}); }
    static Target point(Point p) { return Target(p); }
    static Target point(double x, double y) { return Target(Point{x, y}); }
    static Target named(std::string words) { return Target(Named{std::move(words)}); }

    [[nodiscard]] bool isElement() const { return std::holds_alternative<Element>(value); }
    bool isPoint() const { return std::holds_alternative<Point>(value); }
    [[nodiscard]] bool isNamed() const { return std::holds_alternative<Named>(value); }
    // The payload of that case, or null.
    const std::int64_t* elementID() const;
    const Point* pointValue() const;
    const std::string* namedWords() const;

    bool operator==(const Target&) const = default;

    // {"element": {"_0": 7}}, {"point": {"_0": {"x": 1, "y": 2}}}, {"named": {"_0": "Save"}}.
    [[nodiscard]] ToviPlatform::Json toJson() const;
    // Throws JsonDecodeError; "Invalid number of keys found, expected one." when
    // the object holds none or more than one of the case names.
    static Target fromJson(const ToviPlatform::Json& json);
};

}  // namespace ToviCore

template <>
struct std::hash<ToviCore::Target> {
    std::size_t operator()(const ToviCore::Target& t) const noexcept;
};
