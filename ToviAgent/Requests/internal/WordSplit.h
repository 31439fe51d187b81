#pragma once
// The one word splitter behind the request readers: lower-cases the text
// and keeps runs of the characters `keep` accepts.
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::WordSplit {

enum class Apostrophes {
    split,  // end the word (unless `keep` takes them)
    drop,   // left out without ending the word ("don't" gives dont)
    keep,   // kept, the right single quotation mark written as U+0027
};

template <class Keep>
std::vector<std::string> split(std::string_view text, Keep keep, Apostrophes apostrophes = Apostrophes::split) {
    namespace Text = ToviPlatform::Text;
    std::vector<std::string> out;
    std::string current;
    for (char32_t c : Text::scalars(Text::lowercased(text))) {
        bool apostrophe = c == U'\'' || c == U'\u2019';
        if (apostrophe && apostrophes == Apostrophes::drop) continue;
        if (apostrophe && apostrophes == Apostrophes::keep) {
            current += '\'';
        } else if (keep(c)) {
            current += Text::fromScalar(c);
        } else if (!current.empty()) {
            out.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

inline bool letterOrNumber(char32_t c) { return ToviPlatform::Text::isLetter(c) || ToviPlatform::Text::isNumber(c); }

}  // namespace ToviAgent::WordSplit
