/*
 * Cleans text for the terminal and orders it around an open question. A non-empty cue_ is what
 * marks a question open: ask() sets it, write() then adds to kept_, and answered() clears it and
 * prints what was kept. Cleaning uses no shared state and mostly runs before lock_ is taken.
 */
#include "tools/lanternfly/Console.h"

#include "ToviPlatform/Text/Text.h"

namespace Lanternfly {

namespace {

namespace Text = ToviPlatform::Text;

constexpr char32_t replacement = 0xFFFD;

}  // namespace

std::string Console::shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Goes by whole characters, so "\x1b[2J" becomes U+FFFD and a harmless "[2J".
    for (char32_t c : Text::scalars(text))
        out += Text::fromScalar(Text::isControl(c) && c != U'\n' && c != U'\t' ? replacement : c);
    return out;
}

void Console::write(std::string_view text) {
    const std::string safe = shown(text);
    std::lock_guard guard(lock_);
    if (!cue_.empty()) {
        kept_ += safe;
        return;
    }
    out_ << safe << std::flush;
}

void Console::ask(std::string_view question, std::string_view cue) {
    std::lock_guard guard(lock_);
    cue_ = shown(cue);
    out_ << shown(question) << cue_ << std::flush;
}

void Console::reask(std::string_view text) {
    const std::string safe = shown(text);
    std::lock_guard guard(lock_);
    // Below the open cue; then the cue again on a line of its own.
    if (!safe.empty() && safe.front() != '\n') out_ << '\n';
    out_ << safe;
    if (!safe.empty() && safe.back() != '\n') out_ << '\n';
    out_ << cue_ << std::flush;
}

void Console::answered(std::string_view closing) {
    const std::string safe = shown(closing);
    std::lock_guard guard(lock_);
    // Cleared under the same lock that prints kept_, so a write() from another thread can't get
    // ahead of older text.
    cue_.clear();
    out_ << safe << kept_ << std::flush;
    kept_.clear();
}

void Console::interject(std::string_view text) {
    const std::string safe = shown(text);
    std::lock_guard guard(lock_);
    out_ << safe << std::flush;
}

}  // namespace Lanternfly
