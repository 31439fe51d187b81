/*
 * Reads, encodes, decodes and hashes the three-way Target variant. The accessors return a pointer
 * to the payload of the case held, or null, and the hash is built on them. The JSON form is an
 * object with one case name as its key, and toJson and fromJson must agree on those names and on
 * the "_0" key inside.
 */
#include "ToviCore/Actions/Target.h"

#include <array>

namespace ToviCore {

using ToviPlatform::Json;
using ToviPlatform::JsonDecodeError;
namespace JC = ToviPlatform::JsonCoding;

// The pointer leads into this Target, so it must not be used after the Target is gone or its value
// has switched case.
const std::int64_t* Target::elementID() const {
    const Element* e = std::get_if<Element>(&value);
    return e ? &e->id : nullptr;
}

const Point* Target::pointValue() const { return std::get_if<Point>(&value); }

const std::string* Target::namedWords() const {
    const Named* n = std::get_if<Named>(&value);
    return n ? &n->words : nullptr;
}

Json Target::toJson() const {
    struct Encode {
        Json operator()(const Element& e) const { return JC::enumCase("element", Json(e.id)); }
        Json operator()(const Point& p) const { return JC::enumCase("point", p.toJson()); }
        Json operator()(const Named& n) const { return JC::enumCase("named", Json(n.words)); }
    };
    // std::visit needs an overload for each alternative, so a new case without one fails to
    // compile.
    return std::visit(Encode{}, value);
}

Target Target::fromJson(const Json& json) {
    if (!json.is_object())
        throw JsonDecodeError("Expected to decode Dictionary for Target but found another value instead.");
    static constexpr std::array<const char*, 3> names{"element", "point", "named"};
    const char* found = nullptr;
    int count = 0;
    // Counts only the known case names, so unrelated keys are ignored, while an object with both
    // "element" and "point" counts 2 and is refused.
    for (const char* name : names) {
        if (json.contains(name)) {
            found = name;
            ++count;
        }
    }
    if (count != 1) throw JsonDecodeError("Invalid number of keys found, expected one.");
    const Json& payload = JC::requireObject(json.at(found), found);
    std::string_view which = found;
    if (which == "element") return Target::element(JC::requireInt(payload, "_0"));
    if (which == "point") return Target::point(Point::fromJson(JC::requireMember(payload, "_0")));
    return Target::named(JC::requireString(payload, "_0"));
}

}  // namespace ToviCore

std::size_t std::hash<ToviCore::Target>::operator()(const ToviCore::Target& t) const noexcept {
    // Seeding with the case index (0 element, 1 point, 2 named) brings the kind into the hash;
    // then exactly one of the three tests below adds its payload.
    std::size_t seed = t.value.index();
    if (const std::int64_t* id = t.elementID()) ToviCore::hashCombine(seed, std::hash<std::int64_t>{}(*id));
    if (const ToviCore::Point* p = t.pointValue()) ToviCore::hashCombine(seed, std::hash<ToviCore::Point>{}(*p));
    if (const std::string* w = t.namedWords()) ToviCore::hashCombine(seed, std::hash<std::string>{}(*w));
    return seed;
}
