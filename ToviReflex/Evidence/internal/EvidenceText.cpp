/*
 * Small stateless tests on words, rectangles and text that the evidence readers share. Character
 * tests go through the platform text functions and so work on Unicode scalars, while
 * splitDropEmpty works on single bytes.
 */
#include "ToviReflex/Evidence/internal/EvidenceText.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviReflex::EvidenceText {

namespace Text = ToviPlatform::Text;

bool in(const WordSet& set, std::string_view word) { return set.find(word) != set.end(); }

bool startsWithNumber(std::string_view word) {
    if (word.empty()) return false;
    const auto first = Text::scalars(Text::prefix(word, 1));
    return !first.empty() && Text::isNumber(first[0]);
}

bool positive(const ToviCore::Rect& rect) { return rect.w > 0 && rect.h > 0; }

// Compares exactly, without tolerance: an inner box at x 10 with width 5 fits an outer one from 0
// to 15.
bool inside(const ToviCore::Rect& inner, const ToviCore::Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

std::string lowerRole(const ToviCore::UIElementInfo& element) { return Text::lowercased(element.role); }

// Skips anything before the first letter, so "3 Apples" is true and "(sam)" is false.
bool firstLetterUpper(std::string_view text) {
    for (char32_t c : Text::scalars(text))
        if (Text::isLetter(c)) return Text::isUppercase(c);
    return false;
}

// Each byte of `separators` separates on its own, so they should be ASCII. "a,,b;" split at ",;"
// gives "a" and "b".
std::vector<std::string> splitDropEmpty(std::string_view text, std::string_view separators) {
    std::vector<std::string> out;
    std::string piece;
    for (char c : text) {
        if (separators.find(c) != std::string_view::npos) {
            if (!piece.empty()) out.push_back(std::move(piece));
            // A moved-from string has an unspecified value, so it is cleared before reuse.
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) out.push_back(std::move(piece));
    return out;
}

}  // namespace ToviReflex::EvidenceText
