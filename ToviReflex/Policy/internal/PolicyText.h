#pragma once
// Small text helpers of the safety policy.
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Commands/TextChars.h"
#include "ToviReflex/Text/Addresses.h"
#include "ToviReflex/Text/LabelWords.h"

namespace ToviReflex::PolicyText {

using Labels::beginsWith;

using ToviPlatform::Text::contains;

// Splits at one byte, empty pieces dropped unless keepEmpty.
inline std::vector<std::string> split(std::string_view text, char separator, bool keepEmpty) {
    std::vector<std::string> out;
    for (std::string_view piece : TextChars::split(text, separator))
        if (keepEmpty || !piece.empty()) out.emplace_back(piece);
    return out;
}

using Addresses::standardizedPath;

// The first character upper-cased, the rest unchanged.
inline std::string capitalizedFirst(std::string_view text) {
    if (text.empty()) return {};
    auto scalars = ToviPlatform::Text::scalars(text);
    std::string first = ToviPlatform::Text::uppercased(ToviPlatform::Text::fromScalar(scalars[0]));
    std::string rest = ToviPlatform::Text::fromScalars(std::vector<char32_t>(scalars.begin() + 1, scalars.end()));
    return first + rest;
}

// The inner frame lies wholly inside the outer one (edges may touch).
inline bool insideFrame(const ToviCore::Rect& inner, const ToviCore::Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

inline bool positive(const ToviCore::Rect& r) { return r.w > 0 && r.h > 0; }

}  // namespace ToviReflex::PolicyText
