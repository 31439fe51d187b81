/*
 * Turns raw app names into a short list of distinct phrases. Each name goes through clean, and
 * build then drops ordinary words and repeats by their lowercased form while keeping the spelling
 * met first. Earlier lists win: once the limit is reached, later names are ignored.
 */
#include "ToviVoice/Listener/VoiceVocabulary.h"

#include <algorithm>
#include <set>

#include "ToviPlatform/Text/Text.h"

namespace ToviVoice::VoiceVocabulary {

namespace Text = ToviPlatform::Text;

namespace {

constexpr std::size_t maxWords = 3;
constexpr std::size_t maxCharacters = 32;

// Compares the whole phrase, so "notes" is ordinary but "notes plus" is not. The argument must
// already be lowercased.
[[nodiscard]] bool isOrdinary(std::string_view lower) {
    return std::find(ordinaryWords.begin(), ordinaryWords.end(), lower) != ordinaryWords.end();
}

}  // namespace

std::optional<std::string> clean(std::string_view candidate) {
    std::vector<std::string> pieces;
    std::string piece;
    bool hasLetter = false;
    for (char32_t c : Text::scalars(candidate)) {
        if (Text::inSet(c, Text::CharSet::whitespacesAndNewlines)) {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // A moved-from string has unspecified content, so it is emptied before the next word.
            piece.clear();
            continue;
        }
        hasLetter = hasLetter || Text::isLetter(c);
        piece += Text::fromScalar(c);
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (pieces.empty() || pieces.size() > maxWords) return std::nullopt;
    std::string joined = Text::joined(pieces, " ");
    // The single spaces added by the join count towards the 32.
    if (Text::clusterCount(joined) > maxCharacters || !hasLetter) return std::nullopt;
    if (Text::contains(joined, "@") || Text::contains(joined, "/")) return std::nullopt;
    if (Text::lowercased(joined).starts_with("http")) return std::nullopt;
    return joined;
}

std::vector<std::string> build(const std::vector<std::string>& running, const std::vector<std::string>& installed,
                               std::size_t limit) {
    std::vector<std::string> words;
    std::set<std::string, std::less<>> seen;
    auto take = [&](std::string_view candidate) {
        if (words.size() >= limit) return;
        auto word = clean(candidate);
        if (!word) return;
        std::string lower = Text::lowercased(*word);
        // The insert both tests and records: after "Slack", a running "SLACK" lowercases to
        // "slack" and is dropped.
        if (isOrdinary(lower) || !seen.insert(std::move(lower)).second) return;
        words.push_back(std::move(*word));
    };
    for (std::string_view name : productNames) take(name);
    for (const auto& name : running) take(name);
    for (const auto& name : installed) take(name);
    return words;
}

}  // namespace ToviVoice::VoiceVocabulary
