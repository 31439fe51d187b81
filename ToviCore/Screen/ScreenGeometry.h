#pragma once
// Rectangles, points and the map between a screenshot's pixels and global
// screen points. Both spaces have the origin top left and y growing down.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviCore {

struct Rect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;

    [[nodiscard]] double midX() const { return x + w * 0.5; }
    double midY() const { return y + h * 0.5; }
    // True when the smaller side is at most 0.
    [[nodiscard]] bool isEmpty() const { return (w < h ? w : h) <= 0; }
    // Left and top edges belong to the rectangle, right and bottom do not.
    [[nodiscard]] bool contains(double px, double py) const { return x <= px && px < x + w && y <= py && py < y + h; }
    static constexpr Rect zero() { return Rect{}; }

    bool operator==(const Rect&) const = default;

    [[nodiscard]] ToviPlatform::Json toJson() const;
    // Requires "x", "y", "w", "h" (numbers); ignores other keys. Throws JsonDecodeError.
    static Rect fromJson(const ToviPlatform::Json& json);
};

struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;

    [[nodiscard]] ToviPlatform::Json toJson() const;
    static Point fromJson(const ToviPlatform::Json& json);
};

// Links a screenshot's pixels to the global points of the display area it
// shows: a scale and a shift per axis, never rounded or clamped.
struct ScreenMap {
    Rect displayFrame;
    std::int64_t imageWidth = 0;
    std::int64_t imageHeight = 0;

    // Global points per screenshot pixel; exactly 1 when the image side is not positive.
    [[nodiscard]] double scaleX() const;
    double scaleY() const;
    Point toGlobal(Point p) const;
    Point toImage(Point p) const;
    Rect toGlobal(const Rect& r) const;
    Rect toImage(const Rect& r) const;
    static ScreenMap identity(std::int64_t width, std::int64_t height);

    bool operator==(const ScreenMap&) const = default;

    [[nodiscard]] ToviPlatform::Json toJson() const;
    static ScreenMap fromJson(const ToviPlatform::Json& json);
};

// Hash of doubles that agrees with ==: 0 and -0 hash alike.
[[nodiscard]] std::size_t hashDouble(double value);
void hashCombine(std::size_t& seed, std::size_t value);

}  // namespace ToviCore

template <>
struct std::hash<ToviCore::Rect> {
    std::size_t operator()(const ToviCore::Rect& r) const noexcept;
};
template <>
struct std::hash<ToviCore::Point> {
    std::size_t operator()(const ToviCore::Point& p) const noexcept;
};
