/*
 * Cuts text into characters or pieces and replaces substrings. The pieces are views into the
 * caller's text, which must outlive them, while replacing builds a new string.
 */
#include "ToviReflex/Commands/TextChars.h"

#include "ToviPlatform/System/Assert.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviReflex::TextChars {

std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    if (isASCII(text) && text.find("\r\n") == std::string_view::npos) {
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) out.push_back(text.substr(i, 1));
        return out;
    }
    const auto bounds = ToviPlatform::Text::clusterBoundaries(text);
    out.reserve(bounds.size());
    // Each character lies between two neighbouring bounds, so there is one fewer than bounds.
    // Writing i + 1 < size() also copes with an empty list, where size() - 1 would wrap around.
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i)
        out.push_back(text.substr(bounds[i], bounds[i + 1] - bounds[i]));
    return out;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty pattern would be found at start again and again, and the loop would never end.
    TOVI_ASSERT(!from.empty());
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(from, start);
        if (at == std::string_view::npos) break;
        out.append(text.substr(start, at - start));
        out.append(to);
        // Goes on after the match in the source, so a replacement that contains the pattern is not
        // replaced again.
        start = at + from.size();
    }
    out.append(text.substr(start));
    return out;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace ToviReflex::TextChars
