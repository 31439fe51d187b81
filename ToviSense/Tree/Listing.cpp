/*
 * Turns a node's raw value into display text, trying text, number and boolean in turn.
 */
#include "ToviSense/Tree/Listing.h"

#include <cmath>
#include <cstdio>

#include "ToviPlatform/Text/Text.h"

namespace ToviSense::Listing {

std::string fullValue(const RawValue& value) {
    if (const auto* text = value.asText()) {
        // Counts clusters, not bytes: 4096 pass unchanged, 4097 are cut.
        if (ToviPlatform::Text::clusterCount(*text) > readbackLimit)
            return ElementRules::cutWithEllipsis(*text, readbackLimit);
        return *text;
    }
    if (auto n = value.asNumber()) return ElementRules::format(*n);
    if (auto b = value.asBool()) return *b ? "on" : "off";
    return {};
}

}  // namespace ToviSense::Listing
