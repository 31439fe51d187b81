#pragma once
// The simulated Terminal's shell: a command line typed after the prompt runs
// for real (zsh, else sh) and its output goes to the scrollback.
#include <string>

namespace ToviSim::TerminalShell {

struct Limits {
    double seconds = 10;              // real time before the command is killed
    std::size_t outputBytes = 65536;  // output beyond this is cut
};

// The command typed after the last prompt ("… % ") of the scrollback; empty
// when the last line holds no prompt.
[[nodiscard]] std::string typedCommand(const std::string& scrollback);
// The prompt the last line starts with ("sam@Mac ~ % "); empty without one.
[[nodiscard]] std::string prompt(const std::string& scrollback);

// Runs the line with `shell -c line` in the temporary folder, standard input
// empty, standard output and error together. Gives the output (cut at the
// limit, "[killed after N s]" after a time-out, the shell's message when it
// cannot start).
[[nodiscard]] std::string run(const std::string& line, const Limits& limits = {});

}  // namespace ToviSim::TerminalShell
