#include "ToviReflex/Text/LabelWords.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviReflex::Labels {

namespace Text = ToviPlatform::Text;

namespace {

bool isWordScalar(char32_t c) { return c == U'\'' || c == U'\u2019' || Text::isLetter(c) || Text::isNumber(c); }

void pushWord(std::vector<std::string>& words, std::string& word) {
    std::size_t start = word.find_first_not_of('\'');
    if (start != std::string::npos) {
        std::size_t end = word.find_last_not_of('\'');
        words.push_back(word.substr(start, end - start + 1));
    }
    word.clear();
}

}  // namespace

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) {
        for (char c : text) {
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'') {
                word += c;
            } else if (c >= 'A' && c <= 'Z') {
                word += static_cast<char>(c - 'A' + 'a');
            } else if (!word.empty()) {
                pushWord(words, word);
            }
        }
        if (!word.empty()) pushWord(words, word);
        return words;
    }
    for (char32_t c : Text::scalars(Text::lowercased(text))) {
        if (isWordScalar(c)) {
            word += c == U'\u2019' ? std::string("'") : Text::fromScalar(c);
        } else if (!word.empty() && Text::isMark(c)) {
            word += Text::fromScalar(c);  // a combining mark belongs to the character before it
        } else if (!word.empty()) {
            pushWord(words, word);
        }
    }
    if (!word.empty()) pushWord(words, word);
    return words;
}

bool is(std::string_view text, const std::vector<std::string>& expected) { return words(text) == expected; }

bool hasWords(std::string_view text) { return !words(text).empty(); }

}  // namespace ToviReflex::Labels
