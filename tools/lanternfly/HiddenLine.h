#pragma once
// One line the person types without it being shown (a key): at a terminal
// echo is off while it is read and back on however the read ends, Ctrl-C
// included; from a pipe or file it is the first line.
#include <optional>
#include <string>
#include <string_view>

namespace Lanternfly {

struct HiddenLine {
    std::optional<std::string> text;  // none: input ended before any byte, or Ctrl-C
    bool interrupted = false;         // SIGINT, SIGTERM, SIGHUP or SIGQUIT came first
};

// Reads from `input`; at a terminal, the prompt goes to `promptTo` once echo
// is off, and the line break the person types is shown. The line is given
// without its line break (nor a carriage return before it); lines longer
// than 64 KiB are cut there. The signals above are taken while it reads
// and never reach their handlers.
[[nodiscard]] HiddenLine readHiddenLine(int input, int promptTo, std::string_view prompt);

}  // namespace Lanternfly
