/*
 * Guesses the language of a text as a two-letter code, or gives nothing when the evidence is thin
 * or evenly split. Letters are first counted by script, and one script must hold more than half of
 * them. That script then settles the answer by itself, except that Cyrillic is divided by a few
 * telling letters and Latin goes on to a count of common words. The word table is built on first
 * use and only read afterwards.
 */
#include "ToviPlatform/Text/Language.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/Words.h"

namespace ToviPlatform::Text {

namespace {

// Words common in one language and rare in the others of the table.
struct CommonWords {
    const char* language;
    WordSet words;
};

const std::vector<CommonWords>& commonWords() {
    // A word may stand under several languages, as "die" does under German and Dutch, and then
    // counts for each; the other words of the text have to tell them apart.
    static const std::vector<CommonWords> table = {
        {"en",
         {"the", "and", "is",   "are",  "was", "of", "to",   "that", "it",   "with", "for", "you",  "this", "have",
          "be",  "not", "your", "from", "my",  "we", "they", "has",  "will", "can",  "an",  "what", "which"}},
        {"de",
         {"der", "die", "das", "und", "ist",  "nicht", "ich", "sie",   "es",   "ein",  "eine", "mit",  "den", "dem",
          "zu",  "auf", "für", "von", "sich", "auch",  "wir", "haben", "sind", "wird", "dass", "oder", "aber"}},
        {"fr", {"le", "la", "les",  "et",   "est", "un", "une",  "des",  "du",   "que", "qui", "pas",  "pour", "dans",
                "ce", "il", "elle", "avec", "sur", "au", "nous", "vous", "sont", "je",  "ne",  "mais", "ou"}},
        {"es", {"el",   "los", "las", "y",  "es", "una", "del",     "por", "para", "con",  "está", "son", "pero",
                "como", "más", "su",  "lo", "al", "muy", "también", "hay", "este", "esta", "qué",  "yo"}},
        {"it",
         {"il",  "gli",    "è",     "di",     "della",  "delle", "degli", "nel",  "sono", "anche", "questo", "questa",
          "più", "perché", "molto", "ancora", "essere", "hanno", "alla",  "alle", "che",  "non",   "per"}},
        {"pt", {"os",   "não", "um",  "do",   "da", "dos",   "das",    "em",  "na",  "você", "são",
                "isso", "ele", "ela", "mais", "é",  "muito", "também", "com", "uma", "foi",  "tem"}},
        {"nl", {"de", "het", "een", "en",   "van", "niet", "dat",  "die", "met",   "op",    "voor",   "zijn",
                "ik", "je",  "ook", "maar", "te",  "er",   "naar", "dit", "wordt", "heeft", "hebben", "wij"}},
        {"sv", {"och",  "att", "det", "är",  "som", "på",  "inte", "för", "med", "har",   "jag",
                "till", "av",  "om",  "den", "vi",  "ett", "var",  "så",  "men", "eller", "från"}},
    };
    return table;
}

// The language a script's letters stand for, when one language owns it.
std::optional<std::string> scriptLanguage(UScriptCode script) {
    // Latin, Cyrillic and kana are dealt with by dominantLanguage before this is asked, and Han
    // gets here only when the text has no kana.
    switch (script) {
        case USCRIPT_HANGUL:
            return "ko";
        case USCRIPT_HAN:
            return "zh";
        case USCRIPT_GREEK:
            return "el";
        case USCRIPT_HEBREW:
            return "he";
        case USCRIPT_ARABIC:
            return "ar";
        case USCRIPT_THAI:
            return "th";
        case USCRIPT_DEVANAGARI:
            return "hi";
        case USCRIPT_BENGALI:
            return "bn";
        case USCRIPT_TAMIL:
            return "ta";
        case USCRIPT_ARMENIAN:
            return "hy";
        case USCRIPT_GEORGIAN:
            return "ka";
        default:
            return std::nullopt;
    }
}

std::optional<std::string> latinLanguage(std::string_view text) {
    const auto words = splitWords(text, {.characters = WordCharacters::letters});
    std::vector<std::size_t> hits(commonWords().size(), 0);
    // Every occurrence counts, repeats included. For the words "die", "frau", "ist" German gets 2
    // and Dutch 1, so the answer is "de"; "die" alone gives each of them 1, which is too few.
    for (const auto& word : words)
        for (std::size_t i = 0; i < hits.size(); ++i)
            if (commonWords()[i].words.contains(word)) ++hits[i];
    std::size_t best = 0;
    // On equal counts the earlier entry stays best, but the tie check below then rejects it, so
    // the order of the table never decides the language.
    for (std::size_t i = 1; i < hits.size(); ++i)
        if (hits[i] > hits[best]) best = i;
    const std::size_t top = hits[best];
    const bool tied = std::count(hits.begin(), hits.end(), top) > 1;  // two languages as likely: unsure
    // One common word is too weak a sign, and this also covers a text with no hits, where every
    // count is 0.
    if (top < 2 || tied) return std::nullopt;
    return commonWords()[best].language;
}

}  // namespace

std::optional<std::string> dominantLanguage(std::string_view text) {
    std::map<UScriptCode, std::size_t> letters;
    std::size_t total = 0;
    bool ukrainian = false;
    for (const char32_t c : scalars(text)) {
        const auto scalar = static_cast<UChar32>(c);
        // Digits, spaces and punctuation stay out of both counts, so a short sentence full of
        // numbers is still judged by its letters alone.
        if (!u_isalpha(scalar)) continue;
        UErrorCode error = U_ZERO_ERROR;
        auto script = uscript_getScript(scalar, &error);
        if (U_FAILURE(error)) continue;
        // Kana and the Han characters written with them are Japanese.
        if (script == USCRIPT_KATAKANA) script = USCRIPT_HIRAGANA;
        // One of these letters anywhere is enough: Russian does not use them, so they separate the
        // two languages that Cyrillic can give here.
        if (c == U'і' || c == U'ї' || c == U'є' || c == U'ґ' || c == U'І' || c == U'Ї' || c == U'Є' || c == U'Ґ')
            ukrainian = true;
        ++letters[script];
        ++total;
    }
    // Past this point the map has at least one entry, which the dereference of the largest one
    // below relies on.
    if (total == 0) return std::nullopt;
    if (const auto kana = letters.find(USCRIPT_HIRAGANA); kana != letters.end()) {
        // Japanese mixes both scripts, often with more Han than kana. With 4 kana and 6 Han
        // letters the merged count is 10 of 10 and gives "ja"; unmerged, Han would win with 6 and
        // give "zh". The total stays right because the letters only move from one entry to the
        // other.
        letters[USCRIPT_HIRAGANA] += letters[USCRIPT_HAN];
        letters.erase(USCRIPT_HAN);
    }
    const auto top = std::max_element(letters.begin(), letters.end(),
                                      [](const auto& a, const auto& b) { return a.second < b.second; });
    // No script holds most of the letters: unsure.
    if (top->second * 2 <= total) return std::nullopt;
    switch (top->first) {
        case USCRIPT_LATIN:
            return latinLanguage(text);
        case USCRIPT_HIRAGANA:
            return "ja";
        case USCRIPT_CYRILLIC:
            return ukrainian ? "uk" : "ru";
        default:
            return scriptLanguage(top->first);
    }
}

}  // namespace ToviPlatform::Text
