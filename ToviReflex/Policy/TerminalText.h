#pragma once
// A terminal's text as the accessibility value shows it (scrollback, prompts,
// continuation prompts, output, possibly cut in the middle), read as shell
// lines: where the last command starts and how far it can be read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ToviReflex {

struct TerminalText {
    // How far the command line can be read, in this order.
    enum class Reading { headCut, unknownCut, tooManyLines, unfinished, openQuote, softWrap, readable };

    std::vector<std::string> lines;
    std::size_t start = 0;  // first line of the last command
    bool cut = false;       // the middle of the value was cut out
    bool midLine = false;   // the cut fell inside a line
    std::vector<std::size_t> otherStarts;
    Reading reading = Reading::readable;

    // The lines from the last prompt above `start` to the end, joined once or
    // twice (guessed continuation prompts kept, then stripped), and whether
    // the window is anchored at that prompt.
    struct Window {
        std::vector<std::string> text;
        bool anchored = false;
        bool operator==(const Window&) const = default;
    };
    [[nodiscard]] std::optional<Window> window() const;

    bool operator==(const TerminalText&) const = default;
};

}  // namespace ToviReflex
