/*
 * Splits a written key combination into its modifier symbols and its key, and writes the symbols
 * back in a fixed order. parse works on grapheme clusters, not bytes or scalars, so a symbol or
 * space carrying a combining mark does not count as one. It takes in the leading symbols with
 * their separators; what is left, trimmed, is the key.
 */
#include "ToviPlatform/Text/ShortcutText.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::ShortcutText {

namespace {

// Indexed by the value of Modifier, so the order must follow the enum.
constexpr std::array<std::string_view, 4> glyphTable{"\u2303", "\u2325", "\u21e7", "\u2318"};

std::optional<Modifier> modifierOf(std::string_view cluster) {
    for (const Modifier modifier : modifierOrder)
        if (glyph(modifier) == cluster) return modifier;
    return std::nullopt;
}

// A cluster of white space only (a space a mark joins is none).
bool isBlank(std::string_view cluster) {
    return !cluster.empty() && Text::trimmed(cluster, Text::CharSet::whitespaces).empty();
}

}  // namespace

std::string_view glyph(Modifier modifier) { return glyphTable[static_cast<std::size_t>(modifier)]; }

std::string Modifiers::glyphs() const {
    std::string text;
    for (const Modifier modifier : modifierOrder)
        if (contains(modifier)) text += glyph(modifier);
    return text;
}

// The text without its blank clusters at either end.
std::string_view withoutBlankEnds(std::string_view text) {
    // Holds 0 and then the end of each cluster, so cluster i spans bounds[i] to bounds[i + 1],
    // even for an empty text.
    const auto bounds = Text::clusterBoundaries(text);
    const auto white = [&](std::size_t i) { return isBlank(text.substr(bounds[i], bounds[i + 1] - bounds[i])); };
    std::size_t first = 0;
    std::size_t last = bounds.size() - 1;
    while (first < last && white(first)) ++first;
    while (last > first && white(last - 1)) --last;
    return text.substr(bounds[first], bounds[last] - bounds[first]);
}

std::optional<Parsed> parse(std::string_view text) {
    const std::string_view whole = withoutBlankEnds(text);
    const auto bounds = Text::clusterBoundaries(whole);
    Parsed parsed;
    bool plus = false;
    std::size_t keyAt = 0;
    for (std::size_t i = 1; i < bounds.size(); ++i) {
        const std::string_view cluster = whole.substr(bounds[i - 1], bounds[i] - bounds[i - 1]);
        if (const auto modifier = modifierOf(cluster)) {
            parsed.modifiers.insert(*modifier);
            // A symbol uses up the "+" before it: "⌃+" has the key "+", but "⌃+⌘" has none.
            plus = false;
        } else if (parsed.modifiers.empty() || !(isBlank(cluster) || cluster == "+")) {
            break;
        } else {
            plus = plus || cluster == "+";
        }
        // In "⌘ + 4" this ends at 6, past the three-byte symbol and " + ".
        keyAt = bounds[i];
    }
    parsed.key = std::string(withoutBlankEnds(whole.substr(keyAt)));
    if (parsed.key.empty() && plus) parsed.key = "+";
    if (parsed.key.empty()) return std::nullopt;
    // A key that opens on a mark (after a tab, which nothing joins) would
    // join the symbols shown before it: no key.
    if (!parsed.modifiers.empty()) {
        const std::string shown = parsed.modifiers.glyphs() + parsed.key;
        // Counting the key's clusters back from the end must land where the key starts: "⌃4" has
        // bounds 0, 3, 4 and a key of one cluster, so the entry is 3, which equals 4 - 1.
        const auto shownBounds = Text::clusterBoundaries(shown);
        if (shownBounds.size() < 2 ||
            shownBounds[shownBounds.size() - 1 - (Text::clusterBoundaries(parsed.key).size() - 1)] !=
                shown.size() - parsed.key.size())
            return std::nullopt;
    }
    return parsed;
}

}  // namespace ToviPlatform::ShortcutText
