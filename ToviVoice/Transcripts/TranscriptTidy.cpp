/*
 * Removes fillers and stutters from an English transcript while leaving dictated text untouched.
 * The text is split at spaces into tokens, each cut into lead, core and trail and paired with a
 * lower-case key for the table lookups. protectedStart then divides the tokens into a head, which
 * may be changed, and a tail, which is kept apart from a possible capital on its first word.
 * Fillers leave the head before repeats are collapsed, so copies that a filler had separated can
 * still meet. If neither step changes anything, the original string is returned, spacing included.
 */
#include "ToviVoice/Transcripts/TranscriptTidy.h"

#include <algorithm>
#include <optional>

#include "ToviPlatform/Text/Text.h"
#include "ToviVoice/Transcripts/TranscriptTables.h"

namespace ToviVoice::TranscriptTidy {
namespace {

namespace Text = ToviPlatform::Text;
namespace Tables = ToviVoice::TranscriptTables;

// Counts non-empty pieces: 300 are still tidied, and a 301st sends the whole text back unchanged.
constexpr std::size_t maxTokens = 300;

bool isWordScalar(char32_t c) { return Text::isLetter(c) || Text::isDecimalDigit(c); }

bool hasAny(std::string_view s, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(), [&](std::string_view p) { return Text::contains(s, p); });
}

bool sentenceEnd(std::string_view trail) { return hasAny(trail, {".", "?", "!"}); }

bool hasDigit(std::string_view s) {
    for (char32_t c : Text::scalars(s))
        if (Text::isDecimalDigit(c)) return true;
    return false;
}

bool startsUppercase(std::string_view core) {
    const auto scalars = Text::scalars(core);
    return !scalars.empty() && Text::isUppercase(scalars.front());
}

// Needs two characters, so a lone capital such as "I" does not count. Any character that is not
// upper-case, even an apostrophe, makes it false.
bool inCapitals(std::string_view core) {
    const auto scalars = Text::scalars(core);
    return scalars.size() >= 2 && std::all_of(scalars.begin(), scalars.end(), Text::isUppercase);
}

// A token with its key worked out once. Capitalising the core later leaves the key valid, as the
// key is lower-case anyway.
struct Keyed {
    Tok tok;
    std::string key;
};

// Index of the first token that must stay as spoken, or the size when there is none. A dictation
// word or an opening quotation mark protects its own token too, but a colon only what follows:
// "remark: the the plan" gives 1. A colon inside a core, as in "3:30", does not count.
std::size_t protectedStart(const std::vector<Keyed>& toks) {
    for (std::size_t i = 0; i < toks.size(); ++i) {
        if (Tables::dictationHeads().contains(toks[i].key)) return i;
        if (hasAny(toks[i].tok.lead, {"\"", "\u201C", "\u2018", "'", "\u00AB"})) return i;
        if (Text::contains(toks[i].tok.trail, ":")) return i + 1;
    }
    return toks.size();
}

// capitalizeNext is set when every token was dropped and a capital is still owed to the word that
// follows the head.
struct FillerReport {
    bool changed = false;
    bool capitalizeNext = false;
};

// Neighbours are read from the untouched input, so the verdict on one filler does not depend on
// whether the one before it was dropped.
FillerReport dropFillers(std::vector<Keyed>& toks) {
    std::vector<Keyed> kept;
    FillerReport report;
    bool pending = false;
    for (std::size_t i = 0; i < toks.size(); ++i) {
        const Keyed& t = toks[i];
        bool keep = true;
        if (Tables::fillers().contains(t.key)) {
            const Keyed* previous = i > 0 ? &toks[i - 1] : nullptr;
            const Keyed* next = i + 1 < toks.size() ? &toks[i + 1] : nullptr;
            // A comma on the word before is enough: "well, um then" becomes "well, then", while
            // "open um settings" has no punctuation and stays.
            const bool punctuated =
                hasAny(t.tok.trail, {",", ".", "?", "!"}) || (previous && Text::contains(previous->tok.trail, ","));
            if (!t.tok.lead.empty() || inCapitals(t.tok.core) || !punctuated)
                keep = true;
            else if ((previous && Tables::fillerPairs().contains(previous->key + " " + t.key)) ||
                     (next && Tables::fillerPairs().contains(t.key + " " + next->key)))
                keep = true;
            else if (previous && (Tables::numberWords().contains(previous->key) || hasDigit(previous->tok.core) ||
                                  previous->tok.trail.ends_with(".")))
                keep = true;
            else
                keep = false;
        }
        if (keep) {
            Keyed k = t;
            // The first word kept inherits the capital of a dropped opening filler: "Um, open"
            // becomes "Open".
            if (pending && kept.empty()) {
                k.tok.capitalizeFirst();
                pending = false;
            }
            kept.push_back(std::move(k));
            continue;
        }
        report.changed = true;
        if (!kept.empty()) {
            // The dropped filler's punctuation moves to the last kept word if that has none, or if
            // it replaces a lone comma with a sentence end: "Sure, um." becomes "Sure."
            std::string& trail = kept.back().tok.trail;
            if (trail.empty())
                trail = t.tok.trail;
            else if (trail == "," && sentenceEnd(t.tok.trail))
                trail = t.tok.trail;
        } else if (startsUppercase(t.tok.core)) {
            pending = true;
        }
    }
    report.capitalizeNext = pending;
    toks = std::move(kept);
    return report;
}

bool isSingleLetterWord(const std::string& key) { return Text::scalars(key).size() == 1 && key != "i" && key != "a"; }

// Tells whether the n tokens at i are repeated by the next n and the repeat carries no meaning.
// The caller must have checked that i + 2 * n does not exceed the size, as the tokens are read
// without a bounds check.
bool isStutter(const std::vector<Keyed>& toks, std::size_t i, std::size_t n, bool followedByMore) {
    for (std::size_t j = 0; j < n; ++j)
        if (toks[i + j].tok.core.empty() || toks[i + j].key != toks[i + n + j].key) return false;
    // A sentence end in the first copy, or an opening mark on the second, separates the copies:
    // "Hello. Hello there" stays.
    for (std::size_t j = 0; j < n; ++j)
        if (sentenceEnd(toks[i + j].tok.trail) || !toks[i + n + j].tok.lead.empty()) return false;
    // A capital on the second copy suggests a name or a new sentence; "I" is always written so and
    // proves nothing.
    if (startsUppercase(toks[i + n].tok.core) && toks[i + n].key != "i") return false;
    bool allMeaningful = true, allSingle = true, allFunction = true;
    std::string phrase;
    for (std::size_t j = 0; j < n; ++j) {
        const std::string& k = toks[i + j].key;
        if (Tables::numberWords().contains(k) || hasDigit(k) || Tables::commandWords().contains(k)) return false;
        allMeaningful = allMeaningful && Tables::meaningfulRepeats().contains(k);
        allSingle = allSingle && isSingleLetterWord(k);
        allFunction = allFunction && Tables::functionWords().contains(k);
        phrase += (j ? " " : "") + k;
    }
    if (allMeaningful || allSingle) return false;
    if (i + 2 * n >= toks.size() && !followedByMore) return false;
    // A comma between the copies marks a restart, whatever the words: "open, open the door" loses
    // one "open". A comma in the second copy too looks like a list, so "cats, cats, dogs" stays.
    if (Text::contains(toks[i + n - 1].tok.trail, ",")) {
        for (std::size_t j = 0; j < n; ++j)
            if (Text::contains(toks[i + n + j].tok.trail, ",")) return false;
        return true;
    }
    return allFunction || Tables::functionPhrases().contains(phrase);
}

// Tries the longest repeat first. After a removal i stays put, so the remaining copy is compared
// again and "the the the end" shrinks to "the end".
bool collapseRepeats(std::vector<Keyed>& toks, bool followedByMore) {
    bool changed = false;
    std::size_t i = 0;
    while (i < toks.size()) {
        bool applied = false;
        for (std::size_t n : {3u, 2u, 1u}) {
            if (i + 2 * n > toks.size() || !isStutter(toks, i, n, followedByMore)) continue;
            // The second copy is erased, so its closing punctuation has to move to the first: "can
            // you, can you help" becomes "can you help".
            toks[i + n - 1].tok.trail = toks[i + 2 * n - 1].tok.trail;
            toks.erase(toks.begin() + static_cast<std::ptrdiff_t>(i + n),
                       toks.begin() + static_cast<std::ptrdiff_t>(i + 2 * n));
            changed = applied = true;
            break;
        }
        if (!applied) ++i;
    }
    return changed;
}

// "en-US" gives "en". Without a separator the whole string is taken, and an empty result counts as
// English in tidy.
std::string language(std::string_view locale) {
    const auto end = locale.find_first_of("-_@.");
    return Text::asciiLowercased(locale.substr(0, end));
}

}  // namespace

// Cuts by the byte length of the original first character, since its upper-case form may take a
// different number of bytes.
void Tok::capitalizeFirst() {
    const auto scalars = Text::scalars(core);
    if (scalars.empty() || !Text::isLowercase(scalars.front())) return;
    const std::string first = Text::fromScalar(scalars.front());
    core = Text::uppercased(first) + core.substr(first.size());
}

Tok token(std::string_view piece) {
    const auto scalars = Text::scalars(piece);
    // first starts past the end and so doubles as the sign that no letter or digit was found.
    std::size_t first = scalars.size(), last = 0;
    for (std::size_t i = 0; i < scalars.size(); ++i)
        if (isWordScalar(scalars[i])) {
            first = std::min(first, i);
            last = i;
        }
    if (first == scalars.size()) return Tok{.lead = Text::fromScalars(scalars)};
    auto part = [&](std::size_t from, std::size_t to) {
        return Text::fromScalars(std::vector<char32_t>(scalars.begin() + static_cast<std::ptrdiff_t>(from),
                                                       scalars.begin() + static_cast<std::ptrdiff_t>(to)));
    };
    return Tok{.lead = part(0, first), .core = part(first, last + 1), .trail = part(last + 1, scalars.size())};
}

std::string key(const Tok& tok) { return Text::replacingAll(Text::lowercased(tok.core), "\u2019", "'"); }

std::string tidy(std::string_view text, std::string_view locale) {
    const std::string lang = language(locale);
    if (!lang.empty() && lang != "en") return std::string(text);
    std::vector<Keyed> toks;
    for (const auto& piece : Text::components(text, " ")) {
        // Runs of spaces yield empty pieces. Skipping them means that a changed text comes back
        // with single spaces: "open  the the  mail" becomes "open the mail".
        if (piece.empty()) continue;
        if (toks.size() == maxTokens) return std::string(text);
        Tok t = token(piece);
        std::string k = key(t);
        toks.push_back({std::move(t), std::move(k)});
    }
    if (toks.empty()) return std::string(text);
    const std::size_t p = protectedStart(toks);
    std::vector<Keyed> head(toks.begin(), toks.begin() + static_cast<std::ptrdiff_t>(p));
    std::vector<Keyed> tail(toks.begin() + static_cast<std::ptrdiff_t>(p), toks.end());
    const auto fillers = dropFillers(head);
    // The only change made to the protected part: with the whole head dropped, its capital passes
    // to the tail.
    if (fillers.capitalizeNext && head.empty() && !tail.empty()) tail.front().tok.capitalizeFirst();
    const bool collapsed = collapseRepeats(head, !tail.empty());
    if (!fillers.changed && !collapsed) return std::string(text);
    head.insert(head.end(), tail.begin(), tail.end());
    // Fillers may have been all there was, as in "Um."; the original is better than a text without
    // a word.
    if (std::none_of(head.begin(), head.end(), [](const Keyed& k) { return !k.tok.core.empty(); }))
        return std::string(text);
    std::vector<std::string> parts;
    parts.reserve(head.size());
    for (const auto& k : head) parts.push_back(k.tok.lead + k.tok.core + k.tok.trail);
    return Text::joined(parts, " ");
}

}  // namespace ToviVoice::TranscriptTidy
