#pragma once
// Words of a request that sound like a name shown on the screen but are
// spelled otherwise (smyth for Smith, a spelled letter for a letter), and
// the note that tells the model which shown names they may mean.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Text/Words.h"

namespace ToviAgent::SoundAlike {

struct Name {
    std::string text;      // as shown
    std::string place;     // where it is shown, written by the caller
    bool byWords = false;  // single words and neighbouring pairs rather than the whole name
    bool operator==(const Name&) const = default;
};

struct Match {
    std::string heard;
    std::string name;
    std::string place;
    bool operator==(const Match&) const = default;
};

const ToviPlatform::Text::WordSet& common();

[[nodiscard]] std::vector<Match> find(std::string_view request, const std::vector<Name>& names, std::size_t limit);
[[nodiscard]] std::optional<std::string> noteLine(const std::vector<Match>& matches);

// The steps of find.
[[nodiscard]] std::vector<std::string> words(std::string_view text);
void appendKey(std::string_view word, std::string& key);
// The sound key of words in order, runs of one symbol collapsed; with
// letter names, a lone letter is keyed by its spoken name.
[[nodiscard]] std::string key(const std::vector<std::string>& words, bool letterNames);
[[nodiscard]] bool sounds(std::string_view keyA, std::string_view lettersA, std::string_view keyB,
                          std::string_view lettersB, bool loose);
[[nodiscard]] std::size_t levenshtein(std::string_view a, std::string_view b);

}  // namespace ToviAgent::SoundAlike
