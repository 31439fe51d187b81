#pragma once
// Word lists for model-facing texts, generated from the vocabulary
// enumerations so that a new case shows up without editing any text.
#include <stdexcept>
#include <string>
#include <string_view>

#include "ToviCore/Actions/PayloadVocabulary.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::PromptVocabulary {

// The raw values of every case in declaration order, each wrapped in
// `quote`, joined by `separator`; `skip` leaves one case out.
template <class E>
[[nodiscard]] std::string joined(std::string_view separator, std::string_view quote = "", const E* skip = nullptr) {
    std::string out;
    bool first = true;
    for (E value : ToviCore::allCases<E>()) {
        if (skip && value == *skip) continue;
        if (!first) out += separator;
        first = false;
        out += quote;
        out += ToviCore::rawValue(value);
        out += quote;
    }
    return out;
}

// Replaces the one occurrence of `from`; a missing target is a programming error.
inline void replaceOnce(std::string& text, std::string_view from, std::string_view to) {
    auto at = text.find(from);
    if (at == std::string::npos || text.find(from, at + from.size()) != std::string::npos)
        throw std::logic_error("prompt edit target not found exactly once: " + std::string(from));
    text.replace(at, from.size(), to);
}

// The form English word tests compare: lower-cased, with the typographic
// apostrophe U+2019 written as an ASCII apostrophe.
[[nodiscard]] inline std::string lowerApostrophes(std::string_view text) {
    std::string lower = ToviPlatform::Text::lowercased(text);
    std::string out;
    out.reserve(lower.size());
    for (std::size_t i = 0; i < lower.size(); ++i) {
        if (lower.compare(i, 3, "\u2019") == 0) {
            out += '\'';
            i += 2;
        } else {
            out += lower[i];
        }
    }
    return out;
}

}  // namespace ToviAgent::PromptVocabulary
