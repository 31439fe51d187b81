/*
 * Implements the JSON form, hashing and coordinate mapping of the geometry types. ScreenMap scales
 * and shifts each axis on its own, and its rectangle overloads build on the point ones, so both
 * follow the same rule.
 */
#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviCore {

using ToviPlatform::Json;
namespace JC = ToviPlatform::JsonCoding;

Json Rect::toJson() const { return Json{{"x", x}, {"y", y}, {"w", w}, {"h", h}}; }

Rect Rect::fromJson(const Json& json) {
    const Json& o = JC::requireObject(json, "Rect");
    return Rect{JC::requireDouble(o, "x"), JC::requireDouble(o, "y"), JC::requireDouble(o, "w"),
                JC::requireDouble(o, "h")};
}

Json Point::toJson() const { return Json{{"x", x}, {"y", y}}; }

Point Point::fromJson(const Json& json) {
    const Json& o = JC::requireObject(json, "Point");
    return Point{JC::requireDouble(o, "x"), JC::requireDouble(o, "y")};
}

// The fallback of 1 avoids dividing by zero for a map without an image.
double ScreenMap::scaleX() const { return imageWidth > 0 ? displayFrame.w / static_cast<double>(imageWidth) : 1.0; }

double ScreenMap::scaleY() const { return imageHeight > 0 ? displayFrame.h / static_cast<double>(imageHeight) : 1.0; }

// Scales first, then shifts. With a display frame at x 100 that is 1440 wide and a 720 pixel
// image, the scale is 2 and pixel 10 lands at 120.
Point ScreenMap::toGlobal(Point p) const {
    return Point{displayFrame.x + p.x * scaleX(), displayFrame.y + p.y * scaleY()};
}

// Undoes toGlobal in reverse order, shift before scale: (120 - 100) / 2 is 10 again.
Point ScreenMap::toImage(Point p) const {
    return Point{(p.x - displayFrame.x) / scaleX(), (p.y - displayFrame.y) / scaleY()};
}

// Only the origin is shifted; width and height are lengths, so they are scaled alone.
Rect ScreenMap::toGlobal(const Rect& r) const {
    Point origin = toGlobal(Point{r.x, r.y});
    return Rect{origin.x, origin.y, r.w * scaleX(), r.h * scaleY()};
}

Rect ScreenMap::toImage(const Rect& r) const {
    Point origin = toImage(Point{r.x, r.y});
    return Rect{origin.x, origin.y, r.w / scaleX(), r.h / scaleY()};
}

// Frame and image have the same size and the frame starts at 0, so both conversions return their
// input.
ScreenMap ScreenMap::identity(std::int64_t width, std::int64_t height) {
    return ScreenMap{Rect{0, 0, static_cast<double>(width), static_cast<double>(height)}, width, height};
}

Json ScreenMap::toJson() const {
    return Json{{"displayFrame", displayFrame.toJson()}, {"imageWidth", imageWidth}, {"imageHeight", imageHeight}};
}

ScreenMap ScreenMap::fromJson(const Json& json) {
    const Json& o = JC::requireObject(json, "ScreenMap");
    return ScreenMap{Rect::fromJson(JC::requireMember(o, "displayFrame")), JC::requireInt(o, "imageWidth"),
                     JC::requireInt(o, "imageHeight")};
}

std::size_t hashDouble(double value) {
    // 0 and -0 compare equal, so they must hash alike.
    return std::hash<double>{}(value == 0 ? 0.0 : value);
}

// Mixes value into the running seed. The result depends on the order of calls, so equal objects
// must feed their fields in the same order.
void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace ToviCore

// Every field goes through hashDouble, so rectangles that differ only in 0 against -0, and are
// therefore equal, get the same hash.
std::size_t std::hash<ToviCore::Rect>::operator()(const ToviCore::Rect& r) const noexcept {
    std::size_t seed = 0;
    for (double v : {r.x, r.y, r.w, r.h}) ToviCore::hashCombine(seed, ToviCore::hashDouble(v));
    return seed;
}

std::size_t std::hash<ToviCore::Point>::operator()(const ToviCore::Point& p) const noexcept {
    std::size_t seed = 0;
    ToviCore::hashCombine(seed, ToviCore::hashDouble(p.x));
    ToviCore::hashCombine(seed, ToviCore::hashDouble(p.y));
    return seed;
}
