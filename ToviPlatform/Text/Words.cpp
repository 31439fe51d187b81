/*
 * Splits text into words in one pass over its scalars. splitWords gathers word characters and kept
 * apostrophes in a run; a scalar that ends the word hands the run to finishRun, which trims it,
 * cuts it and appends the pieces to the output. The run is the only state carried between words,
 * and finishRun empties it for the next one.
 */
#include "ToviPlatform/Text/Words.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::Text {

namespace {

bool isApostrophe(char32_t c, ApostropheForms forms) {
    switch (forms) {
        case ApostropheForms::none:
            return false;
        case ApostropheForms::straight:
            return c == U'\'';
        case ApostropheForms::straightAndRight:
            return c == U'\'' || c == U'\u2019';
        case ApostropheForms::straightAndBoth:
            return c == U'\'' || c == U'\u2019' || c == U'\u2018';
    }
    return false;
}

bool isWordCharacter(char32_t c, const WordSplit& options) {
    // Checked before the class, so it can only widen it: with U"$", "$5" stays one word under
    // lettersAndNumbers.
    if (options.alsoInWords.find(c) != std::u32string_view::npos) return true;
    switch (options.characters) {
        case WordCharacters::asciiLetters:
            return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
        case WordCharacters::letters:
            return isLetter(c);
        case WordCharacters::lettersAndNumbers:
            return isLetter(c) || isNumber(c);
        case WordCharacters::lettersNumbersAndMarks:
            return isLetter(c) || isNumber(c) || isMark(c);
        case WordCharacters::allButSpaces:
            return c != U' ' && c != U'\t' && c != U'\n' && c != U'\r';
    }
    return false;
}

bool among(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

// Trims the run, cuts it at the breaks and keeps the non-empty pieces.
void finishRun(std::u32string& run, const WordSplit& options, std::vector<std::string>& out) {
    // Testing U+0027 alone is enough, since splitWords stores every kept apostrophe form as that
    // scalar.
    auto trims = [&](char32_t c) {
        return among(options.trimmed, c) || (options.apostrophes == Apostrophes::keepInner && c == U'\'');
    };
    std::size_t begin = 0, end = run.size();
    while (begin < end && trims(run[begin])) ++begin;
    while (end > begin && trims(run[end - 1])) --end;
    std::vector<char32_t> word;
    // Goes one step past the last scalar so that i == end flushes the final piece; i < end is
    // tested first, which keeps run[end] from being read. With U"-" as breaks, "a--b" gives a and
    // b, as the empty piece is skipped.
    for (std::size_t i = begin; i <= end; ++i) {
        if (i < end && !among(options.breaks, run[i])) {
            word.push_back(run[i]);
        } else if (!word.empty()) {
            out.push_back(fromScalars(word));
            word.clear();
        }
    }
    run.clear();
}

}  // namespace

std::vector<std::string> splitWords(std::string_view text, const WordSplit& options) {
    std::vector<std::string> out;
    std::u32string run;
    const std::string lowered = options.lowercase ? lowercased(text) : std::string();
    for (char32_t c : scalars(options.lowercase ? std::string_view(lowered) : text)) {
        if (isApostrophe(c, options.apostropheForms)) {
            if (options.apostrophes == Apostrophes::drop) continue;
            // With separate, control falls to finishRun even if alsoInWords or the class would
            // accept the apostrophe.
            if (options.apostrophes != Apostrophes::separate) {
                run.push_back(U'\'');
                continue;
            }
        } else if (isWordCharacter(c, options) || (options.marksContinueWords && !run.empty() && isMark(c))) {
            run.push_back(c);
            continue;
        }
        finishRun(run, options, out);
    }
    // Text that ends inside a word has no scalar after it to close the run.
    finishRun(run, options, out);
    return out;
}

}  // namespace ToviPlatform::Text
