#pragma once
// Fillers (um, uh) and stutters (the the, can you can you) taken out of an
// English transcript before it is acted on, leaving alone what the person
// dictates (after type, search, an opening quotation mark or a colon) and
// repeats that carry meaning (no no, bye bye, tab tab, one one).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ToviVoice {

namespace TranscriptTidy {

// One space-separated piece: what comes before its first letter or digit,
// from there to its last letter or digit, and what follows. A piece with no
// letter or digit is all lead.
struct Tok {
    std::string lead;
    std::string core;
    std::string trail;
    // Upper-cases the first character of the core when it is lower-case.
    void capitalizeFirst();
    bool operator==(const Tok&) const = default;
};

[[nodiscard]] Tok token(std::string_view piece);
// The core lower-cased, with ’ as '.
[[nodiscard]] std::string key(const Tok& tok);

// The transcript tidied; other languages (by the locale identifier's
// language, "en" when it has none), empty texts and texts of more than 300
// pieces come back as they are.
[[nodiscard]] std::string tidy(std::string_view text, std::string_view locale);

}  // namespace TranscriptTidy

namespace TranscriptWords {

// Plain lower-case words, numbers spelled out, for comparing texts word by word.
[[nodiscard]] std::vector<std::string> words(std::string_view text);
// A number in words ("one", "hundred", "five"); beyond the millions, digit by digit.
[[nodiscard]] std::vector<std::string> numberWords(std::int64_t n);

}  // namespace TranscriptWords

}  // namespace ToviVoice
