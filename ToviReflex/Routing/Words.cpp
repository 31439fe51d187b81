/*
 * Turns spoken or typed text into tokens, strips polite and hesitant words from them, and reads
 * small numbers and repeat counts. tokenize comes first and gives each token a norm for comparison
 * and the text it came from; stripFillers then works on the norms, and norms, join and key turn
 * the result into plain words or a lookup string. number and times take such words and return
 * nullopt for what they cannot read. The word and phrase tables are function-local statics, built
 * on first use and then only read.
 */
#include "ToviReflex/Routing/Words.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/Words.h"

namespace ToviReflex::Words {
namespace Text = ToviPlatform::Text;

namespace {

using Phrases = std::vector<std::vector<std::string_view>>;

// The non-empty pieces between every `separator`.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
    // The results are views into `text`, so its storage must outlive them. The phrase tables meet
    // this by passing string literals.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // The bound includes text.size() so that the last piece needs no separate step; `start` then
    // moves past the size and ends the loop. Empty pieces are skipped, so doubled separators do no
    // harm.
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

Phrases phrases(std::initializer_list<std::string_view> texts) {
    Phrases out;
    for (auto text : texts) out.push_back(pieces(text, ' '));
    return out;
}

// Besides the plain words this holds sound-alikes such as "to" for 2 and "for" for 4. number
// filters them through isHomophone, so a new sound-alike must be added there as well.
const std::unordered_map<std::string_view, std::int64_t>& units() {
    static const std::unordered_map<std::string_view, std::int64_t> table{
        {"zero", 0},      {"one", 1},       {"two", 2},       {"three", 3},    {"four", 4},     {"five", 5},
        {"six", 6},       {"seven", 7},     {"eight", 8},     {"nine", 9},     {"ten", 10},     {"eleven", 11},
        {"twelve", 12},   {"thirteen", 13}, {"fourteen", 14}, {"fifteen", 15}, {"sixteen", 16}, {"seventeen", 17},
        {"eighteen", 18}, {"nineteen", 19}, {"a", 1},         {"once", 1},     {"twice", 2},    {"thrice", 3},
        {"to", 2},        {"too", 2},       {"for", 4}};
    return table;
}

const std::unordered_map<std::string_view, std::int64_t>& tens() {
    static const std::unordered_map<std::string_view, std::int64_t> table{
        {"twenty", 20}, {"thirty", 30},  {"forty", 40},  {"fifty", 50},
        {"sixty", 60},  {"seventy", 70}, {"eighty", 80}, {"ninety", 90}};
    return table;
}

bool isHomophone(std::string_view w) {
    return w == "a" || w == "to" || w == "too" || w == "for" || w == "once" || w == "twice" || w == "thrice";
}

// Accepts an optional sign followed by ASCII digits and nothing else: "+5" gives 5, while "-",
// "5a" and an empty string give nullopt.
std::optional<std::int64_t> decimal(std::string_view w) {
    std::string_view digits = w;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // Parsed with the sign so that the most negative value fits.
    std::string text = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    // from_chars does not accept a leading plus, which is why only a minus is put back above. A
    // value outside the 64-bit range sets `ec` and gives nullopt instead of wrapping.
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// An empty phrase would match everything, here and in endsWith, and the loops in stripFillers
// would then repeat without removing anything. Phrase tables must not hold an empty entry.
bool startsWith(std::span<const Token> tokens, const std::vector<std::string_view>& phrase) {
    if (phrase.size() > tokens.size()) return false;
    for (std::size_t i = 0; i < phrase.size(); ++i)
        if (tokens[i].norm != phrase[i]) return false;
    return true;
}

bool endsWith(std::span<const Token> tokens, const std::vector<std::string_view>& phrase) {
    if (phrase.size() > tokens.size()) return false;
    std::size_t off = tokens.size() - phrase.size();
    for (std::size_t i = 0; i < phrase.size(); ++i)
        if (tokens[off + i].norm != phrase[i]) return false;
    return true;
}

}  // namespace

// Hesitation sounds that stripFillers removes at any position before the first payload head, not
// just at the edges.
const WordSet& fillers() {
    static const WordSet set{"um", "umm", "uh", "uhh", "uhm", "er", "erm", "hmm", "hm", "mm"};
    return set;
}
// Words after which the rest of the line may be text to enter or look up. From the first of them
// on, stripFillers is more careful about what it removes.
const WordSet& payloadHeads() {
    static const WordSet set{"type", "search", "google", "look", "wikipedia"};
    return set;
}
const WordSet& articles() {
    static const WordSet set{"the", "a", "an"};
    return set;
}
// Wider than articles(), which key() uses. Since key() leaves "my" and "this" in place, "my tab"
// and "tab" have different keys.
const WordSet& targetArticles() {
    static const WordSet set{"the", "a", "an", "my", "this", "current", "that"};
    return set;
}
// The first match in list order wins, so a longer phrase must stand before its own beginning. If
// "would you" came before "would you mind", the word "mind" would be left over.
const Phrases& leadingFillers() {
    static const Phrases list = phrases({"i would like you to",
                                         "i'd like you to",
                                         "i want you to",
                                         "i need you to",
                                         "would you please",
                                         "could you please",
                                         "can you please",
                                         "would you mind",
                                         "go ahead and",
                                         "can you",
                                         "could you",
                                         "would you",
                                         "will you",
                                         "can u",
                                         "all right",
                                         "please",
                                         "hello",
                                         "hi",
                                         "hey",
                                         "ok",
                                         "okay",
                                         "so",
                                         "just",
                                         "kindly",
                                         "yo",
                                         "alright",
                                         "oh",
                                         "well",
                                         "quickly",
                                         "quick",
                                         "and"});
    return list;
}
// Order matters here too: "right now" stands before "now", or "stop right now" would end as "stop
// right".
const Phrases& trailingFillers() {
    static const Phrases list = phrases({"for me please", "right now", "for me", "thank you", "real quick", "please",
                                         "now", "thanks", "ok", "okay", "quickly", "asap", "thx"});
    return list;
}
// Leaves out words such as "now" and "quickly", which could belong to the text being searched for:
// "search cats now" keeps its last word.
const Phrases& payloadTrailingFillers() {
    static const Phrases list = phrases({"for me please", "for me", "thank you", "please", "thanks"});
    return list;
}

std::string join(std::span<const std::string> words, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) out += separator;
        out += words[i];
    }
    return out;
}

std::vector<std::string> norms(std::span<const Token> tokens) {
    std::vector<std::string> out;
    out.reserve(tokens.size());
    for (const auto& t : tokens) out.push_back(t.norm);
    return out;
}

// Splits at four ASCII whitespace characters first and lets splitWords divide each piece further.
// A piece from which splitWords returns nothing leaves no token.
std::vector<Token> tokenize(std::string_view text) {
    // Pieces between spaces, their edge punctuation trimmed, cut at the marks
    // that end a clause inside them; both single quotation marks read as U+0027.
    static constexpr Text::WordSplit kTokens{
        .characters = Text::WordCharacters::allButSpaces,
        .apostrophes = Text::Apostrophes::keep,
        .apostropheForms = Text::ApostropheForms::straightAndBoth,
        .trimmed = U",.!?;:\"'()[]{}\u2026\u201C\u201D\u00AB\u00BB*_`",
        .breaks = U"!?;\"\u201C\u201D()\u2026,",
    };
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\t' || text[i] == '\r')) ++i;
        std::size_t start = i;
        while (i < text.size() && !(text[i] == ' ' || text[i] == '\n' || text[i] == '\t' || text[i] == '\r')) ++i;
        if (i == start) break;
        const std::string_view piece = text.substr(start, i - start);
        bool first = true;
        // Only the first token of a piece carries the source text; the others carry an empty
        // string. "stop,wait" gives two norms, with the whole piece on the first, so source texts
        // put together again do not repeat it.
        for (std::string& norm : Text::splitWords(piece, kTokens)) {
            out.push_back(Token{std::move(norm), first ? std::string(piece) : std::string()});
            first = false;
        }
    }
    return out;
}

// Works in order: hesitation sounds, leading phrases, then the tail, with the rules for the tail
// chosen by the payload words left in the line. "can you please search cats for me" becomes
// "search cats". A line made only of leading fillers comes back empty.
std::vector<Token> stripFillers(std::vector<Token> tokens) {
    // Stays at tokens.size() when there is no payload head, so hesitation sounds are then removed
    // throughout.
    std::size_t payloadStart = tokens.size();
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (payloadHeads().contains(tokens[i].norm)) {
            payloadStart = i;
            break;
        }
    std::vector<Token> kept;
    kept.reserve(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (i >= payloadStart || !fillers().contains(tokens[i].norm)) kept.push_back(std::move(tokens[i]));

    std::size_t front = 0;
    // Starts again from the top of the list after each match, because fillers come in chains:
    // "okay so can you" takes three rounds. `front` only advances, and the tokens are erased once
    // at the end.
    for (bool again = true; again && front < kept.size();) {
        again = false;
        for (const auto& phrase : leadingFillers()) {
            if (startsWith(std::span<const Token>(kept).subspan(front), phrase)) {
                front += phrase.size();
                again = true;
                break;
            }
        }
    }
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(front));

    // Text to be typed may itself end in "thanks" or "please", so a line containing "type" returns
    // before any tail is cut: "type thank you" stays whole.
    for (const auto& t : kept)
        if (t.norm == "type") return kept;

    // Without a payload "please" is dropped wherever it stands. With one, it goes only from the
    // end, since a "please" in the middle may be part of the query.
    bool payload =
        std::any_of(kept.begin(), kept.end(), [](const Token& t) { return payloadHeads().contains(t.norm); });
    if (!payload)
        kept.erase(std::remove_if(kept.begin(), kept.end(), [](const Token& t) { return t.norm == "please"; }),
                   kept.end());
    const Phrases& tails = payload ? payloadTrailingFillers() : trailingFillers();
    for (bool again = true; again;) {
        again = false;
        for (const auto& phrase : tails) {
            // The strict comparison keeps at least one token, so a line that is just "thanks" or
            // "now" is not emptied here.
            if (phrase.size() < kept.size() && endsWith(kept, phrase)) {
                kept.resize(kept.size() - phrase.size());
                again = true;
                break;
            }
        }
    }
    return kept;
}

// Makes wordings that differ only in articles equal: "open the door" and "open door" both give
// "open door". Words that are all articles give an empty key.
std::string key(std::span<const std::string> words) {
    std::string out;
    for (const auto& w : words) {
        if (articles().contains(w)) continue;
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

// Reads one or two words, after an optional trailing percent word: "fifty percent" gives 50.
// Longer wordings such as "one hundred five" give nullopt. Digits are not limited to a range, so
// negative and very large values can come back and the caller must check them.
std::optional<std::int64_t> number(std::span<const std::string> words, bool allowHomophones) {
    if (!words.empty() && (words.back() == "percent" || words.back() == "%")) words = words.first(words.size() - 1);
    if (words.size() == 1) {
        std::string_view w = words[0];
        if (w.ends_with('%')) w.remove_suffix(1);
        // Digits are tried before the hyphen split below, so "-5" is read as a negative number and
        // not as a compound.
        if (auto v = decimal(w)) return v;
        if (w == "hundred") return 100;
        if (auto it = tens().find(w); it != tens().end()) return it->second;
        // With allowHomophones false, "to" or "a" alone is not a number, which keeps ordinary
        // sentence words from being read as values.
        if (auto it = units().find(w); it != units().end() && (allowHomophones || !isHomophone(w))) return it->second;
        // Hyphenated compounds need a tens word and a unit below ten: "twenty-five" gives 20 + 5 =
        // 25, while "twenty-ten" gives nullopt.
        if (w.find('-') != std::string_view::npos) {
            auto parts = pieces(w, '-');
            if (parts.size() == 2) {
                auto t = tens().find(parts[0]);
                auto u = units().find(parts[1]);
                if (t != tens().end() && u != units().end() && u->second >= 0 && u->second <= 9)
                    return t->second + u->second;
            }
        }
        return std::nullopt;
    }
    if (words.size() == 2) {
        auto t = tens().find(words[0]);
        auto u = units().find(words[1]);
        // "twenty five" gives 25. The sound-alikes named here are refused even with
        // allowHomophones set, so "twenty to" is not read as 22.
        if (t != tens().end() && u != units().end() && u->second >= 1 && u->second <= 9 && words[1] != "a" &&
            words[1] != "to" && words[1] != "too" && words[1] != "for")
            return t->second + u->second;
        if ((words[0] == "a" || words[0] == "one") && words[1] == "hundred") return 100;
    }
    return std::nullopt;
}

// Reads a repeat count and needs a word that marks it as one: "twice" gives 2 and "three times"
// gives 3, but a bare "three" gives nullopt, as does "times" alone.
std::optional<std::int64_t> times(std::span<const std::string> words) {
    if (words.empty()) return std::nullopt;
    if (words.size() == 1) {
        if (words[0] == "once") return 1;
        if (words[0] == "twice") return 2;
        if (words[0] == "thrice") return 3;
        return std::nullopt;
    }
    // Before "times" a number is expected, so sound-alikes are allowed: "for times" gives 4. Zero
    // and negative counts pass through unchanged.
    if (words.back() == "times" || words.back() == "time") return number(words.first(words.size() - 1), true);
    return std::nullopt;
}

}  // namespace ToviReflex::Words
