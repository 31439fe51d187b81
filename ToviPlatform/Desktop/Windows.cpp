/*
 * Writes a rectangle as a bounds dictionary and reads one back, both under the same WindowKey
 * names.
 */
#include "ToviPlatform/Desktop/Windows.h"

namespace ToviPlatform {

PlistDict boundsDictionary(const Rect& rect) {
    PlistDict d;
    d.emplace(WindowKey::x, rect.origin.x);
    d.emplace(WindowKey::y, rect.origin.y);
    d.emplace(WindowKey::width, rect.size.width);
    d.emplace(WindowKey::height, rect.size.height);
    return d;
}

std::optional<Rect> rectFromBoundsDictionary(const PlistValue& value) {
    if (!value.as<PlistDict>()) return std::nullopt;
    auto part = [&](std::string_view key) {
        const PlistValue* v = value.find(key);
        // An entry that is there but gives no number reads as 0, just like a missing one.
        return v ? v->number().value_or(0) : 0.0;
    };
    return makeRect(part(WindowKey::x), part(WindowKey::y), part(WindowKey::width), part(WindowKey::height));
}

}  // namespace ToviPlatform
