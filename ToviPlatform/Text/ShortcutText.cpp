#include "ToviPlatform/Text/ShortcutText.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::ShortcutText {

namespace {

constexpr std::array<std::string_view, 4> glyphTable{"\u2303", "\u2325", "\u21e7", "\u2318"};

std::optional<Modifier> modifierOf(std::string_view cluster) {
    for (const Modifier modifier : modifierOrder)
        if (glyph(modifier) == cluster) return modifier;
    return std::nullopt;
}

bool isBlank(std::string_view cluster) { return cluster == " " || cluster == "\t"; }

}  // namespace

std::string_view glyph(Modifier modifier) { return glyphTable[static_cast<std::size_t>(modifier)]; }

std::string Modifiers::glyphs() const {
    std::string text;
    for (const Modifier modifier : modifierOrder)
        if (contains(modifier)) text += glyph(modifier);
    return text;
}

std::optional<Parsed> parse(std::string_view text) {
    const std::string trimmed = Text::trimmed(text, Text::CharSet::whitespaces);
    const std::string_view whole(trimmed);
    const auto bounds = Text::clusterBoundaries(whole);
    Parsed parsed;
    bool plus = false;
    std::size_t keyAt = 0;
    for (std::size_t i = 1; i < bounds.size(); ++i) {
        const std::string_view cluster = whole.substr(bounds[i - 1], bounds[i] - bounds[i - 1]);
        if (const auto modifier = modifierOf(cluster)) {
            parsed.modifiers.insert(*modifier);
            plus = false;
        } else if (parsed.modifiers.empty() || !(isBlank(cluster) || cluster == "+")) {
            break;
        } else {
            plus = plus || cluster == "+";
        }
        keyAt = bounds[i];
    }
    parsed.key = Text::trimmed(whole.substr(keyAt), Text::CharSet::whitespaces);
    if (parsed.key.empty() && plus) parsed.key = "+";
    if (parsed.key.empty()) return std::nullopt;
    return parsed;
}

}  // namespace ToviPlatform::ShortcutText
