/*
 * Lower-cases pure ASCII text with a simple byte loop and leaves any other text to the platform's
 * Unicode-aware routine.
 */
#include "ToviReflex/Text/Case.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviReflex {

std::string lowered(std::string_view text) {
    if (!ToviPlatform::Text::isASCII(text)) return ToviPlatform::Text::lowercased(text);
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace ToviReflex
