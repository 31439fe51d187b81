#pragma once
// Words of a text: one splitter for every reader of requests, labels and
// replies, each choosing how it treats case, apostrophes and marks.
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ToviPlatform::Text {

// A set of words; finds a std::string_view without making a string.
using WordSet = std::set<std::string, std::less<>>;

// The scalars words are made of.
enum class WordCharacters {
    asciiLetters,            // a–z, A–Z
    letters,                 // L*
    lettersAndNumbers,       // L*, N*
    lettersNumbersAndMarks,  // L*, N*, M*
    allButSpaces,            // everything but U+0020, tab, line feed and carriage return
};

// What an apostrophe does in a word.
enum class Apostrophes {
    separate,   // ends the word like other punctuation: "don't" gives don, t
    drop,       // left out, the word goes on: dont
    keep,       // kept as U+0027 wherever it stands: "'tis'" gives 'tis'
    keepInner,  // kept as U+0027 inside a word, trimmed off its ends: "'tis'" gives tis
};

// Which scalars are apostrophes; the others are ordinary scalars.
enum class ApostropheForms {
    none,              // no apostrophes: U+0027 is punctuation like any other
    straight,          // U+0027
    straightAndRight,  // U+0027 and U+2019 ’
    straightAndBoth,   // U+0027, U+2019 ’ and U+2018 ‘
};

struct WordSplit {
    // Full Unicode lower-casing of the whole text before it is split.
    bool lowercase = true;
    WordCharacters characters = WordCharacters::lettersAndNumbers;
    // Scalars that belong to words besides `characters` (U"$" keeps amounts whole).
    std::u32string_view alsoInWords = U"";
    // A combining mark (M*) continues a word already begun but never starts one.
    bool marksContinueWords = false;
    Apostrophes apostrophes = Apostrophes::separate;
    ApostropheForms apostropheForms = ApostropheForms::straightAndRight;
    // Scalars trimmed off both ends of every run of word characters.
    std::u32string_view trimmed = U"";
    // Scalars that cut a run, once trimmed, into several words; they are left out.
    std::u32string_view breaks = U"";
};

// The words of `text`, in order, none empty. A word is a run of word
// characters (kept apostrophes count as word characters), trimmed, then cut
// at `breaks`; every other scalar ends it. Ill-formed bytes read as U+FFFD.
[[nodiscard]] std::vector<std::string> splitWords(std::string_view text, const WordSplit& options = {});

}  // namespace ToviPlatform::Text
