#pragma once
// What the command readers use of the safety policy: line-break handling
// shared with the gate, and the terminal applications it knows.
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace ToviReflex {

class SafetyPolicy {
public:
    using WordSet = std::set<std::string, std::less<>>;

    // Stands for a line feed inside an open quote after continued lines are joined.
    static constexpr char32_t kQuotedBreak = U'\U0010FFFC';
    // The same mark as UTF-8.
    static constexpr std::string_view kQuotedBreakUTF8 = "\xF4\x8F\xBF\xBC";

    // Every line-break form (VT, FF, CR, NEL, LS, PS) becomes a line feed; a
    // line feed directly after a carriage return is dropped, so CR LF counts once.
    [[nodiscard]] static std::string unifyLineBreaks(std::string_view text);

    // Joins backslash-continued lines as a shell reads them and writes
    // kQuotedBreak for every line feed inside an open quote. A text without a
    // line feed, or without any backslash or quote character, is returned as is.
    [[nodiscard]] static std::string joinContinuations(std::string_view text);

    // Whether the text ends in an odd number of backslashes.
    [[nodiscard]] static bool endsInContinuation(std::string_view text);

    // 13 lower-case terminal application names ("terminal", "iterm2", …).
    static const WordSet& terminalNames();
    // 14 lower-case bundle identifiers of terminal applications ("com.apple.terminal", …).
    static const WordSet& terminalBundles();
};

}  // namespace ToviReflex
