/*
 * Pins down what splitWords returns by comparing whole word lists with literal ones. optionSets()
 * holds ten option sets, each run over the same sixteen texts, so the effect of an option shows as
 * the difference between two expectations for one text. The first test walks that table. The
 * others use small texts that isolate single rules: a run of characters is gathered, then trimmed,
 * then cut at the breaks, and case is kept on request. kBetweenSpaces serves both the table and
 * the trimming test, so a change to it can move expectations in both.
 */
#include "ToviPlatform/Text/Words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ToviPlatform::Text;
using Words = std::vector<std::string>;

// Pieces between spaces, their edge punctuation trimmed, cut at the marks
// that end a clause inside them; both single quotation marks read as U+0027.
constexpr WordSplit kBetweenSpaces{
    .characters = WordCharacters::allButSpaces,
    .apostrophes = Apostrophes::keep,
    .apostropheForms = ApostropheForms::straightAndBoth,
    .trimmed = U",.!?;:\"'()[]{}\u2026\u201C\u201D\u00AB\u00BB*_`",
    .breaks = U"!?;\"\u201C\u201D()\u2026,",
};

// One text and the words expected from it, in order. The lists are compared as a whole, so a
// missing, extra or swapped word fails. An empty list means that no word comes out, which differs
// from a list holding one empty string.
struct Case {
    // A std::string takes any bytes, so a text can be ill-formed UTF-8. That text is written as
    // two adjacent literals because a hex escape swallows every hex digit after it: with the b
    // joined on, the escape would read as ffb, which does not fit in a char.
    std::string text;
    Words words;
};

// One way of splitting with all the texts it is tried on. The texts are repeated in each set, so a
// new text needs its own expected words under every set if the sets are to stay comparable.
struct OptionSet {
    std::string name;
    // Fields left out keep their defaults, so empty braces test the default split. Designated
    // initialisers must follow the order in which WordSplit declares its fields: with .apostrophes
    // put before .characters the table would not compile.
    WordSplit options;
    // The word Don't shows the apostrophe choices: don and t where they separate, dont where they
    // are dropped, don't where they are kept. Keeping them at the edges as well leaves 'tis' with
    // both its quotes and makes '' a word of its own, while the sets that keep only inner ones
    // return tis and nothing for ''.
    std::vector<Case> cases;
};

// Every option set the readers of the tree use, over the same tricky texts:
// both apostrophes, hyphens, digits of several scripts, precomposed and
// combining accents, emoji, the empty text, punctuation only, full case
// mapping of the whole text (İ, final sigma) and ill-formed bytes.
const std::vector<OptionSet>& optionSets() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Several expectations hold only if the whole text is lowercased before it is split. İ
    // becomes i plus a combining dot, so lowercasing sets that leave marks out return i and
    // stanbul, and those that take marks return one word. The last Σ in ΟΔΟΣ.Α becomes σ because a
    // letter follows beyond the dot; lowercasing ΟΔΟΣ by itself would end it in ς, as ΣΟΣ does.
    static const std::vector<OptionSet> sets{
        {"letters and numbers, apostrophes separate",
         {},
         {
             {"Don't STOP", {"don", "t", "stop"}},
             {"don’t ‘quoted’", {"don", "t", "quoted"}},
             {"'tis' ''", {"tis"}},
             {"rock-n-roll e-mail", {"rock", "n", "roll", "e", "mail"}},
             {"R2D2 3rd 42 ٣½", {"r2d2", "3rd", "42", "٣½"}},
             {"Café Über naïve", {"café", "über", "naïve"}},
             {"Café ́abc", {"cafe", "abc"}},
             {"İstanbul", {"i", "stanbul"}},
             {"hi 👋🏽 there 👩‍💻", {"hi", "there"}},
             {"", {}},
             {"?!... — ,,", {}},
             {"$5 off", {"5", "off"}},
             {"(Hello, world!) \"OK?\" a.b", {"hello", "world", "ok", "a", "b"}},
             {"Straße ΣΟΣ", {"straße", "σος"}},
             {"ΟΔΟΣ.Α ΟΔΟΣ'Α", {"οδοσ", "α", "οδοσ", "α"}},
             {"a\xff"
              "b",
              {"a", "b"}},
         }},
        {"letters, numbers and marks, apostrophes dropped",
         {.characters = WordCharacters::lettersNumbersAndMarks, .apostrophes = Apostrophes::drop},
         {
             {"Don't STOP", {"dont", "stop"}},
             {"don’t ‘quoted’", {"dont", "quoted"}},
             {"'tis' ''", {"tis"}},
             {"rock-n-roll e-mail", {"rock", "n", "roll", "e", "mail"}},
             {"R2D2 3rd 42 ٣½", {"r2d2", "3rd", "42", "٣½"}},
             {"Café Über naïve", {"café", "über", "naïve"}},
             {"Café ́abc", {"café", "́abc"}},
             {"İstanbul", {"i̇stanbul"}},
             {"hi 👋🏽 there 👩‍💻", {"hi", "there"}},
             {"", {}},
             {"?!... — ,,", {}},
             {"$5 off", {"5", "off"}},
             {"(Hello, world!) \"OK?\" a.b", {"hello", "world", "ok", "a", "b"}},
             {"Straße ΣΟΣ", {"straße", "σος"}},
             {"ΟΔΟΣ.Α ΟΔΟΣ'Α", {"οδοσ", "α", "οδοσα"}},
             {"a\xff"
              "b",
              {"a", "b"}},
         }},
        {"inner straight apostrophes only",
         {.apostrophes = Apostrophes::keepInner, .apostropheForms = ApostropheForms::straight},
         {
             {"Don't STOP", {"don't", "stop"}},
             {"don’t ‘quoted’", {"don", "t", "quoted"}},
             {"'tis' ''", {"tis"}},
             {"rock-n-roll e-mail", {"rock", "n", "roll", "e", "mail"}},
             {"R2D2 3rd 42 ٣½", {"r2d2", "3rd", "42", "٣½"}},
             {"Café Über naïve", {"café", "über", "naïve"}},
             {"Café ́abc", {"cafe", "abc"}},
             {"İstanbul", {"i", "stanbul"}},
             {"hi 👋🏽 there 👩‍💻", {"hi", "there"}},
             {"", {}},
             {"?!... — ,,", {}},
             {"$5 off", {"5", "off"}},
             {"(Hello, world!) \"OK?\" a.b", {"hello", "world", "ok", "a", "b"}},
             {"Straße ΣΟΣ", {"straße", "σος"}},
             {"ΟΔΟΣ.Α ΟΔΟΣ'Α", {"οδοσ", "α", "οδοσ'α"}},
             {"a\xff"
              "b",
              {"a", "b"}},
         }},
        {"ASCII letters, apostrophes dropped",
         {.characters = WordCharacters::asciiLetters, .apostrophes = Apostrophes::drop},
         {
             {"Don't STOP", {"dont", "stop"}},
             {"don’t ‘quoted’", {"dont", "quoted"}},
             {"'tis' ''", {"tis"}},
             {"rock-n-roll e-mail", {"rock", "n", "roll", "e", "mail"}},
             {"R2D2 3rd 42 ٣½", {"r", "d", "rd"}},
             {"Café Über naïve", {"caf", "ber", "na", "ve"}},
             {"Café ́abc", {"cafe", "abc"}},
             {"İstanbul", {"i", "stanbul"}},
             {"hi 👋🏽 there 👩‍💻", {"hi", "there"}},
             {"", {}},
             {"?!... — ,,", {}},
             {"$5 off", {"off"}},
             {"(Hello, world!) \"OK?\" a.b", {"hello", "world", "ok", "a", "b"}},
             {"Straße ΣΟΣ", {"stra", "e"}},
             {"ΟΔΟΣ.Α ΟΔΟΣ'Α", {}},
             {"a\xff"
              "b",
              {"a", "b"}},
         }},
        {"letters and numbers, apostrophes kept",
         {.apostrophes = Apostrophes::keep},
         {
             {"Don't STOP", {"don't", "stop"}},
             {"don’t ‘quoted’", {"don't", "quoted'"}},
             {"'tis' ''", {"'tis'", "''"}},
             {"rock-n-roll e-mail", {"rock", "n", "roll", "e", "mail"}},
             {"R2D2 3rd 42 ٣½", {"r2d2", "3rd", "42", "٣½"}},
             {"Café Über naïve", {"café", "über", "naïve"}},
             {"Café ́abc", {"cafe", "abc"}},
             {"İstanbul", {"i", "stanbul"}},
             {"hi 👋🏽 there 👩‍💻", {"hi", "there"}},
             {"", {}},
             {"?!... — ,,", {}},
             {"$5 off", {"5", "off"}},
             {"(Hello, world!) \"OK?\" a.b", {"hello", "world", "ok", "a", "b"}},
             {"Straße ΣΟΣ", {"straße", "σος"}},
             {"ΟΔΟΣ.Α ΟΔΟΣ'Α", {"οδοσ", "α", "οδοσ'α"}},
             {"a\xff"
              "b",
              {"a", "b"}},
         }},
        {"letters, apostrophes kept",
         {.characters = WordCharacters::letters, .apostrophes = Apostrophes::keep},
         {
             {"Don't STOP", {"don't", "stop"}},
             {"don’t ‘quoted’", {"don't", "quoted'"}},
             {"'tis' ''", {"'tis'", "''"}},
             {"rock-n-roll e-mail", {"rock", "n", "roll", "e", "mail"}},
             {"R2D2 3rd 42 ٣½", {"r", "d", "rd"}},
             {"Café Über naïve", {"café", "über", "naïve"}},
             {"Café ́abc", {"cafe", "abc"}},
             {"İstanbul", {"i", "stanbul"}},
             {"hi 👋🏽 there 👩‍💻", {"hi", "there"}},
             {"", {}},
             {"?!... — ,,", {}},
             {"$5 off", {"off"}},
             {"(Hello, world!) \"OK?\" a.b", {"hello", "world", "ok", "a", "b"}},
             {"Straße ΣΟΣ", {"straße", "σος"}},
             {"ΟΔΟΣ.Α ΟΔΟΣ'Α", {"οδοσ", "α", "οδοσ'α"}},
             {"a\xff"
              "b",
              {"a", "b"}},
         }},
        {"amounts, marks, apostrophes kept",
         {.characters = WordCharacters::lettersNumbersAndMarks, .alsoInWords = U"$", .apostrophes = Apostrophes::keep},
         {
             {"Don't STOP", {"don't", "stop"}},
             {"don’t ‘quoted’", {"don't", "quoted'"}},
             {"'tis' ''", {"'tis'", "''"}},
             {"rock-n-roll e-mail", {"rock", "n", "roll", "e", "mail"}},
             {"R2D2 3rd 42 ٣½", {"r2d2", "3rd", "42", "٣½"}},
             {"Café Über naïve", {"café", "über", "naïve"}},
             {"Café ́abc", {"café", "́abc"}},
             {"İstanbul", {"i̇stanbul"}},
             {"hi 👋🏽 there 👩‍💻", {"hi", "there"}},
             {"", {}},
             {"?!... — ,,", {}},
             {"$5 off", {"$5", "off"}},
             {"(Hello, world!) \"OK?\" a.b", {"hello", "world", "ok", "a", "b"}},
             {"Straße ΣΟΣ", {"straße", "σος"}},
             {"ΟΔΟΣ.Α ΟΔΟΣ'Α", {"οδοσ", "α", "οδοσ'α"}},
             {"a\xff"
              "b",
              {"a", "b"}},
         }},
        {"marks continue words, inner apostrophes",
         {.marksContinueWords = true, .apostrophes = Apostrophes::keepInner},
         {
             {"Don't STOP", {"don't", "stop"}},
             {"don’t ‘quoted’", {"don't", "quoted"}},
             {"'tis' ''", {"tis"}},
             {"rock-n-roll e-mail", {"rock", "n", "roll", "e", "mail"}},
             {"R2D2 3rd 42 ٣½", {"r2d2", "3rd", "42", "٣½"}},
             {"Café Über naïve", {"café", "über", "naïve"}},
             {"Café ́abc", {"café", "abc"}},
             {"İstanbul", {"i̇stanbul"}},
             {"hi 👋🏽 there 👩‍💻", {"hi", "there"}},
             {"", {}},
             {"?!... — ,,", {}},
             {"$5 off", {"5", "off"}},
             {"(Hello, world!) \"OK?\" a.b", {"hello", "world", "ok", "a", "b"}},
             {"Straße ΣΟΣ", {"straße", "σος"}},
             {"ΟΔΟΣ.Α ΟΔΟΣ'Α", {"οδοσ", "α", "οδοσ'α"}},
             {"a\xff"
              "b",
              {"a", "b"}},
         }},
        {"between spaces, edge punctuation trimmed",
         kBetweenSpaces,
         {
             {"Don't STOP", {"don't", "stop"}},
             {"don’t ‘quoted’", {"don't", "quoted"}},
             {"'tis' ''", {"tis"}},
             {"rock-n-roll e-mail", {"rock-n-roll", "e-mail"}},
             {"R2D2 3rd 42 ٣½", {"r2d2", "3rd", "42", "٣½"}},
             {"Café Über naïve", {"café", "über", "naïve"}},
             {"Café ́abc", {"café", "́abc"}},
             {"İstanbul", {"i̇stanbul"}},
             {"hi 👋🏽 there 👩‍💻", {"hi", "👋🏽", "there", "👩‍💻"}},
             {"", {}},
             {"?!... — ,,", {"—"}},
             {"$5 off", {"$5", "off"}},
             {"(Hello, world!) \"OK?\" a.b", {"hello", "world", "ok", "a.b"}},
             {"Straße ΣΟΣ", {"straße", "σος"}},
             {"ΟΔΟΣ.Α ΟΔΟΣ'Α", {"οδοσ.α", "οδοσ'α"}},
             {"a\xff"
              "b",
              {"a�b"}},
         }},
        {"between spaces as written",
         {.lowercase = false, .characters = WordCharacters::allButSpaces, .apostropheForms = ApostropheForms::none},
         {
             {"Don't STOP", {"Don't", "STOP"}},
             {"don’t ‘quoted’", {"don’t", "‘quoted’"}},
             {"'tis' ''", {"'tis'", "''"}},
             {"rock-n-roll e-mail", {"rock-n-roll", "e-mail"}},
             {"R2D2 3rd 42 ٣½", {"R2D2", "3rd", "42", "٣½"}},
             {"Café Über naïve", {"Café", "Über", "naïve"}},
             {"Café ́abc", {"Café", "́abc"}},
             {"İstanbul", {"İstanbul"}},
             {"hi 👋🏽 there 👩‍💻", {"hi", "👋🏽", "there", "👩‍💻"}},
             {"", {}},
             {"?!... — ,,", {"?!...", "—", ",,"}},
             {"$5 off", {"$5", "off"}},
             {"(Hello, world!) \"OK?\" a.b", {"(Hello,", "world!)", "\"OK?\"", "a.b"}},
             {"Straße ΣΟΣ", {"Straße", "ΣΟΣ"}},
             {"ΟΔΟΣ.Α ΟΔΟΣ'Α", {"ΟΔΟΣ.Α", "ΟΔΟΣ'Α"}},
             {"a\xff"
              "b",
              {"a�b"}},
         }},
    };
    return sets;
}

// Where e and its accent are stored apart, sets without marks return cafe. Counting marks as word
// characters returns café, and also a second word that begins with an accent; marksContinueWords
// returns café and abc, since a mark cannot start a run there. The byte xff parts a from b, except
// in the two sets that take all but spaces, where it stays inside the word as U+FFFD.
TEST(WordsTest, EachOptionSetSplitsTheTrickyTextsExactly) {
    for (const auto& set : optionSets()) {
        for (const auto& c : set.cases) {
            // All the table's checks share one source line, so without this trace a failure would
            // not tell which set and which text it came from.
            SCOPED_TRACE(set.name + ": " + c.text);
            // EXPECT rather than ASSERT lets the loops go on after a mismatch, so one run lists
            // every pair that differs.
            EXPECT_EQ(splitWords(c.text, set.options), c.words);
        }
    }
}

// Trimming works on the whole run and only then do the breaks cut it, so
// punctuation between two breaks stays a word.
TEST(WordsTest, TrimsTheRunBeforeCuttingItAtTheBreaks) {
    // The first run loses its brackets and becomes a,.,b, which the commas cut into a, a lone dot
    // and b. The dot is among the trimmed characters but not among the breaks, so trimming each
    // piece after the cut would lose it. The second run, ,.a, has its marks at the edge and comes
    // out as a.
    EXPECT_EQ(splitWords("(a,.,b) ,.a", kBetweenSpaces), (Words{"a", ".", "b", "a"}));
    // With the default characters a dot is no part of a word, so the run is x already and trimming
    // finds nothing to remove.
    EXPECT_EQ(splitWords("..x..", {.trimmed = U"."}), (Words{"x"}));
    // Here the run is the whole ..x.. and trimming must take off both dots at each end, not just
    // the outermost one.
    EXPECT_EQ(splitWords("..x..", {.characters = WordCharacters::allButSpaces, .trimmed = U"."}), (Words{"x"}));
    // Breaks work without any trimming set, and the hyphens themselves are dropped from the
    // result.
    EXPECT_EQ(splitWords("a-b-c", {.characters = WordCharacters::allButSpaces, .breaks = U"-"}),
              (Words{"a", "b", "c"}));
}

// A mark continues any run already begun, one of kept apostrophes too,
// before the apostrophes are trimmed off its ends.
TEST(WordsTest, AMarkContinuesARunOfApostrophes) {
    const WordSplit options{.marksContinueWords = true, .apostrophes = Apostrophes::keepInner};
    // The first apostrophe opens a run, the mark joins it, and trimming the apostrophe leaves the
    // mark alone as a word. The mark after the space has no run to continue and yields nothing,
    // hence one word and not two.
    EXPECT_EQ(splitWords("'\u0301 \u0301", options), (Words{"\u0301"}));
    // The mark does not end the run, so b still belongs to it and the apostrophe counts as an
    // inner one, which is kept.
    EXPECT_EQ(splitWords("a'\u0301b", options), (Words{"a'\u0301b"}));
}

TEST(WordsTest, WithoutLowercasingTheCaseStays) {
    EXPECT_EQ(splitWords("Don't STOP", {.lowercase = false, .apostrophes = Apostrophes::keep}),
              (Words{"Don't", "STOP"}));
    // Capitals must count as ASCII letters in their own right. A test for a to z alone would pass
    // on lowercased text but return no word here.
    EXPECT_EQ(splitWords("ABC", {.lowercase = false, .characters = WordCharacters::asciiLetters}), (Words{"ABC"}));
}

}  // namespace
