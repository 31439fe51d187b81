/*
 * Turns text into plain lower-case words so that two texts can be compared word by word, with
 * "1,200" and "one thousand two hundred" coming out alike. words strips punctuation from each
 * piece and sends the numeric ones through spellDigits to spell, which numberWords also uses for
 * integers. The words are appended to one output list in spoken order.
 */
#include <algorithm>
#include <cstdint>

#include "ToviPlatform/Text/Text.h"
#include "ToviVoice/Transcripts/TranscriptTables.h"
#include "ToviVoice/Transcripts/TranscriptTidy.h"

namespace ToviVoice::TranscriptWords {
namespace {

namespace Text = ToviPlatform::Text;
namespace Tables = ToviVoice::TranscriptTables;

// Splits off the largest unit and recurses on both sides: 2500 gives spell(2), "thousand",
// spell(500). A zero remainder is skipped, so "zero" appears only for 0 itself or in the
// digit-by-digit branch from a thousand million up.
void spell(std::uint64_t n, std::vector<std::string>& out) {
    const auto& ones = Tables::ones();
    if (n < 20) {
        out.push_back(ones[n]);
    } else if (n < 100) {
        out.push_back(Tables::tens()[n / 10]);
        if (n % 10) out.push_back(ones[n % 10]);
    } else if (n < 1000) {
        out.push_back(ones[n / 100]);
        out.emplace_back("hundred");
        if (n % 100) spell(n % 100, out);
    } else if (n < 1000000) {
        spell(n / 1000, out);
        out.emplace_back("thousand");
        if (n % 1000) spell(n % 1000, out);
    } else if (n < 1000000000) {
        spell(n / 1000000, out);
        out.emplace_back("million");
        if (n % 1000000) spell(n % 1000000, out);
    } else {
        for (char digit : std::to_string(n)) out.push_back(ones[static_cast<std::size_t>(digit - '0')]);
    }
}

// Whole digits (no leading "-") of any length, in words.
void spellDigits(std::string_view digits, std::vector<std::string>& out) {
    if (digits.size() > 18) {  // beyond what a number holds: digit by digit, as for any large number
        for (char digit : digits) out.push_back(Tables::ones()[static_cast<std::size_t>(digit - '0')]);
        return;
    }
    // Eighteen digits fit in 64 bits, so this cannot overflow. Leading zeros vanish here: "007"
    // becomes "seven".
    std::uint64_t n = 0;
    for (char digit : digits) n = n * 10 + static_cast<std::uint64_t>(digit - '0');
    spell(n, out);
}

bool trimmedAway(char c) { return std::string_view(".,;:!?\"'()[]").find(c) != std::string_view::npos; }

}  // namespace

std::vector<std::string> numberWords(std::int64_t n) {
    std::vector<std::string> out;
    if (n < 0) {
        out.emplace_back("minus");
        // Negating the lowest value directly would overflow, so one is added before the negation
        // and again after it, unsigned: -3 gives 2, then 3.
        spell(static_cast<std::uint64_t>(-(n + 1)) + 1, out);  // also for the lowest number
        return out;
    }
    spell(static_cast<std::uint64_t>(n), out);
    return out;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& raw : Text::components(Text::lowercased(text), " ")) {
        if (raw.empty()) continue;
        std::size_t from = 0, to = raw.size();
        while (from < to && trimmedAway(raw[from])) ++from;
        while (to > from && trimmedAway(raw[to - 1])) --to;
        std::string piece;
        // These marks go from inside the piece as well, so "$1,200" becomes "1200" and counts as a
        // number.
        for (char c : std::string_view(raw).substr(from, to - from))
            if (c != ',' && c != '$' && c != '%') piece.push_back(c);
        if (piece.empty()) continue;
        // Must start with a digit and hold at most one dot; "1.2.3" therefore stays a single word.
        const bool numeric =
            piece[0] >= '0' && piece[0] <= '9' &&
            std::all_of(piece.begin(), piece.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
            std::count(piece.begin(), piece.end(), '.') <= 1;
        if (!numeric) {
            out.push_back(std::move(piece));
            continue;
        }
        const auto dot = piece.find('.');
        spellDigits(std::string_view(piece).substr(0, dot), out);
        // A dot with nothing after it adds no "point": "5.%" gives "five percent". Decimals are
        // read singly, so 3.25 ends in "two", "five".
        if (dot != std::string::npos && dot + 1 < piece.size()) {
            out.emplace_back("point");
            for (char digit : piece.substr(dot + 1))
                out.push_back(Tables::ones()[static_cast<std::size_t>(digit - '0')]);
        }
        // Looks in raw, because the sign has already been taken out of piece.
        if (Text::contains(raw, "%")) out.emplace_back("percent");
    }
    return out;
}

}  // namespace ToviVoice::TranscriptWords
