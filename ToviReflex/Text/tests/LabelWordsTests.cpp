/*
 * Checks how label text is cut into words, from curly apostrophes to labels with no words at all.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Text/LabelWords.h"

using namespace ToviReflex;
using Words = std::vector<std::string>;

// Both spellings of é survive as written: the combining mark stays on its letter and is not merged
// into one character.
TEST(Labels, WordsAreLettersDigitsAndApostrophes) {
    struct Case {
        std::string text;
        Words words;
    } cases[] = {
        {"Don\u2019t Save", {"don't", "save"}},
        {"Shut Down\u2026", {"shut", "down"}},
        {"---", {}},
        {"'quoted' words", {"quoted", "words"}},
        {"Caf\u00C9 2nd-Floor", {"caf\u00E9", "2nd", "floor"}},
        {"e\u0301t\u00E9", {"e\u0301t\u00E9"}},
        {"Send \u2192 Now", {"send", "now"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Labels::words(c.text), c.words) << c.text;
}
