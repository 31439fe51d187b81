/*
 * Pins down the tidying and the word splitting through their public functions. A table of inputs
 * and expected outputs covers what tidy removes and, in larger part, what it must leave alone;
 * separate tests cover the piece limit, the cutting of a token and the spelling of numbers. A
 * change to the word tables or to the order of the checks in the tidying can show up here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviVoice/Transcripts/TranscriptTidy.h"

namespace ToviVoice {
namespace {

// locale defaults to US English, so a row names one only to test another language.
struct TidyCase {
    const char* given;
    const char* tidied;
    const char* locale = "en-US";
};

TEST(TranscriptTidy, TakesOutFillersAndStuttersOnly) {
    // Many rows come in contrasting pairs that differ in one condition: "the the" goes before more
    // text but stays at the end, and "Um," passes on its capital where "UM," is kept. Rows with
    // equal strings also prove that the spacing survives when nothing is removed.
    const TidyCase cases[] = {
        {"open the the settings, please", "open the settings, please"},
        {"no no no stop", "no no no stop"},
        {"press tab tab now", "press tab tab now"},
        {"call one one two", "call one one two"},
        {"I I want it", "I want it"},
        {"Hello. Hello there", "Hello. Hello there"},
        {"type the the report", "type the the report"},
        {"add milk to to do list", "add milk to to do list"},
        {"we want want cake", "we want want cake"},
        {"can you can you help", "can you help"},
        {"I said the the", "I said the the"},
        {"the the the end", "the end"},
        {"Um, open the the settings", "Open the settings"},
        {"open um settings", "open um settings"},
        {"Sure, um.", "Sure."},
        {"two, uh, three", "two, uh, three"},
        {"Done. Um, next", "Done. Um, next"},
        {"okay, uh huh, fine", "okay, uh huh, fine"},
        {"Um.", "Um."},
        {"UM, go", "UM, go"},
        {"open  the the  mail", "open the mail"},
        {"search for the the news", "search for the the news"},
        {"note: the the plan", "note: the the plan"},
        {"Um, \"the the plan\"", "\"The the plan\""},
        {"d d go", "d d go"},
        {"open the the settings", "open the the settings", "fr-FR"},
        {"", ""},
        {"   ", "   "},
    };
    for (const auto& c : cases) EXPECT_EQ(TranscriptTidy::tidy(c.given, c.locale), c.tidied) << c.given;
}

TEST(TranscriptTidy, MoreThanThreeHundredPiecesComeBackAsTheyAre) {
    std::string text;
    // 149 rounds make 298 pieces, so adding "end" gives 299, within the limit of 300, and the
    // whole run shrinks to one "the".
    for (int i = 0; i < 149; ++i) text += "the the ";
    EXPECT_EQ(TranscriptTidy::tidy(text + "end", "en"), "the end");  // 299 pieces
    text += "the the end";                                           // 301
    EXPECT_EQ(TranscriptTidy::tidy(text, "en"), text);
}

TEST(TranscriptTidy, ATokenSplitsAtItsFirstAndLastLetterOrDigit) {
    using TranscriptTidy::Tok;
    // Only the outermost letters or digits set the cut, so several marks can gather on either side
    // of the core.
    EXPECT_EQ(TranscriptTidy::token("(\u201Chello,\u201D)"), (Tok{"(\u201C", "hello", ",\u201D)"}));
    EXPECT_EQ(TranscriptTidy::token("..."), (Tok{"...", "", ""}));
    // The curly apostrophe lies inside the core and is made straight only in the key, the form in
    // which the tables spell such words.
    EXPECT_EQ(TranscriptTidy::key(TranscriptTidy::token("It\u2019s")), "it's");
}

TEST(TranscriptWords, SpellsNumbersOut) {
    using V = std::vector<std::string>;
    // The trailing "!" is trimmed first, while the percent sign is spoken only after the decimals.
    EXPECT_EQ(TranscriptWords::words("It's 3.5%!"), (V{"it's", "three", "point", "five", "percent"}));
    EXPECT_EQ(TranscriptWords::words("$1,200"), (V{"one", "thousand", "two", "hundred"}));
    EXPECT_EQ(TranscriptWords::words("(\"Hi\")  there... 1.2.3"), (V{"hi", "there", "1.2.3"}));
    // Twenty nines exceed 64 bits, so they have to be read digit by digit, one word each.
    EXPECT_EQ(TranscriptWords::words("99999999999999999999").size(), 20u);
    EXPECT_EQ(TranscriptWords::numberWords(105), (V{"one", "hundred", "five"}));
    EXPECT_EQ(TranscriptWords::numberWords(-3), (V{"minus", "three"}));
    EXPECT_EQ(TranscriptWords::numberWords(2500), (V{"two", "thousand", "five", "hundred"}));
    // Above the millions there is no larger unit word, so each digit is named.
    EXPECT_EQ(TranscriptWords::numberWords(1234567890),
              (V{"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "zero"}));
    EXPECT_EQ(TranscriptWords::numberWords(INT64_MIN).size(), 20u);  // minus and 19 digits
}

}  // namespace
}  // namespace ToviVoice
