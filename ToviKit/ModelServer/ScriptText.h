#pragma once
// The models script's output as text: its bytes cut into lines, secrets cut
// out of every line, and a line made fit to show (no links, machine or
// security-group ids, addresses or paths; at most 120 characters). Each
// runs in time linear in its input.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ToviKit::ScriptText {

// The longest line kept: a line with no line end is delivered at this size.
inline constexpr std::size_t maxLineBytes = 64 * 1024;
// The longest shown text, in characters (grapheme clusters).
inline constexpr std::size_t maxShownCharacters = 120;
// What a cut secret becomes.
inline constexpr std::string_view secretMark = "***";

// The text without links, machine ids ("i-…"), security-group ids
// ("sg-…"), IPv4 addresses and ranges, file paths and the empty quotes they
// leave, runs of white space as one space, trimmed, and at most 120
// characters: a longer text ends at its last space before the 120th
// character, trimmed of white space and punctuation, followed by "…".
// Runs of characters shaped like a key (as cutSecrets finds them) are cut
// first.
[[nodiscard]] std::string clean(std::string_view text);

// The text with every occurrence of each of `values` (those of at least 4
// bytes) and everything shaped like a key replaced by "***": what
// ToviPlatform::redactSecrets masks, Runpod ("rpa_…") and AWS ("AKIA…")
// keys, and runs of 32 or more letters, digits and "+/=_-" holding both a
// letter and a digit (random tokens, key files' lines).
[[nodiscard]] std::string cutSecrets(std::string_view text, const std::vector<std::string>& values = {});

// Cuts one stream's bytes into lines: a line ends at a carriage return or a
// line feed (so CR LF gives a line and an empty one), ill-formed UTF-8
// reads as U+FFFD, a line blank but for spaces and tabs is dropped, and a
// line still without an end at 64 KiB is delivered at that size (cut on a
// character boundary). finish() delivers the last line when it had no end.
class LineSplitter {
public:
    using Deliver = std::function<void(std::string line)>;
    explicit LineSplitter(Deliver deliver) : deliver_(std::move(deliver)) {}

    void feed(std::string_view bytes);
    void finish();

private:
    void emit(std::string_view bytes);
    Deliver deliver_;
    std::string pending_;
};

}  // namespace ToviKit::ScriptText
