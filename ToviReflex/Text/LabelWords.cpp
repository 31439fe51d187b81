/*
 * Splits labels into words with the platform's splitter and compares word lists by position.
 */
#include "ToviReflex/Text/LabelWords.h"

namespace ToviReflex::Labels {

namespace Text = ToviPlatform::Text;

std::vector<std::string> words(std::string_view text) {
    static constexpr Text::WordSplit kLabelWords{.marksContinueWords = true,
                                                 .apostrophes = Text::Apostrophes::keepInner};
    return Text::splitWords(text, kLabelWords);
}

bool beginsWith(const std::vector<std::string>& words, const std::vector<std::string>& head, std::size_t from) {
    // Checking from first keeps the unsigned subtraction from wrapping; an empty head matches at
    // any position up to the end.
    if (from > words.size() || words.size() - from < head.size()) return false;
    for (std::size_t i = 0; i < head.size(); ++i)
        if (words[from + i] != head[i]) return false;
    return true;
}

}  // namespace ToviReflex::Labels
