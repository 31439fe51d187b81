#include "tools/lanternfly/Console.h"

namespace Lanternfly {

void Console::write(std::string_view text) {
    std::lock_guard guard(lock_);
    if (cue_.empty()) {
        out_ << text << std::flush;
        return;
    }
    // Below the open cue; then the cue again on a line of its own.
    if (!text.empty() && text.front() != '\n') out_ << '\n';
    out_ << text;
    if (!text.empty() && text.back() != '\n') out_ << '\n';
    out_ << cue_ << std::flush;
}

void Console::ask(std::string_view question, std::string_view cue) {
    std::lock_guard guard(lock_);
    out_ << question << cue << std::flush;
    cue_ = cue;
}

void Console::answered() {
    std::lock_guard guard(lock_);
    cue_.clear();
}

}  // namespace Lanternfly
