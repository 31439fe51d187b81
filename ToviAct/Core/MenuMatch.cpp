/*
 * Finds the menu title that a wanted name refers to, comparing normalized text instead of raw
 * strings. Both sides pass through the same normalization, so case, spacing, ampersands and
 * trailing marks don't decide a match. An exact match wins; a few wanted names then get a looser
 * rule that accepts a sole candidate.
 */
#include "ToviAct/Core/MenuMatch.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviAct::MenuMatch {

namespace {

namespace Text = ToviPlatform::Text;

std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
    return Text::joined(Text::components(text, from), to);
}

// Split at White_Space characters, empty pieces dropped, joined with one space.
std::string singleSpaced(std::string_view text) {
    std::string out;
    std::string word;
    for (const auto& character : Text::clusters(text)) {
        const auto scalars = Text::scalars(character);
        // The first scalar decides for the whole cluster, so a CR LF pair counts as one separator.
        if (!scalars.empty() && Text::isWhiteSpace(scalars.front())) {
            if (!word.empty()) out += (out.empty() ? "" : " ") + word;
            word.clear();
        } else {
            word += character;
        }
    }
    if (!word.empty()) out += (out.empty() ? "" : " ") + word;
    return out;
}

// Each of the marks is one whole character, so a character is one of them
// exactly when its bytes occur in the list.
bool isTrailing(std::string_view character) {
    // find would report an empty string at position 0, hence the emptiness test.
    return !character.empty() && trailing.find(character) != std::string_view::npos;
}

}  // namespace

std::string normalize(std::string_view title) {
    std::string out = replaced(title, "...", "\u2026");
    out = Text::lowercased(out);
    // The padding makes "Cut&Paste" and "Cut & Paste" both end as "cut and paste"; singleSpaced
    // must run afterwards to collapse the doubled spaces.
    out = replaced(out, "&", " and ");
    out = singleSpaced(out);
    while (!out.empty()) {
        const auto characters = Text::clusterCount(out);
        const std::string last = Text::suffix(out, 1);
        if (!isTrailing(last)) break;
        // Trimming exposes a mark that stood before a space. A title made only of marks ends up
        // empty, which index rejects as a wanted name.
        out = Text::trimmed(Text::prefix(out, characters - 1));
    }
    return out;
}

std::optional<std::size_t> index(std::string_view wanted, const std::vector<std::string>& titles) {
    const std::string want = normalize(wanted);
    if (want.empty()) return std::nullopt;
    std::vector<std::string> normal;
    normal.reserve(titles.size());
    for (const auto& title : titles) normal.push_back(normalize(title));
    // With duplicate titles the first one wins here, unlike in the looser rules below.
    for (std::size_t i = 0; i < normal.size(); ++i)
        if (normal[i] == want) return i;
    // The only candidate, never a guess between several.
    const auto only = [&](const auto& matches) -> std::optional<std::size_t> {
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < normal.size(); ++i) {
            if (!matches(normal[i])) continue;
            if (found) return std::nullopt;
            found = i;
        }
        return found;
    };
    // The added space lets "undo" match "undo typing" but not "undone".
    if (want == "undo" || want == "redo") return only([&](const std::string& t) { return t.starts_with(want + " "); });
    if (want == "full screen")
        return only([](const std::string& t) { return t == "enter full screen" || t == "exit full screen"; });
    return std::nullopt;
}

bool isAppleMenu(std::string_view title) {
    const std::string words = singleSpaced(Text::lowercased(title));
    return words == "apple" || words == "apple menu" || words == "\uF8FF";
}

}  // namespace ToviAct::MenuMatch
