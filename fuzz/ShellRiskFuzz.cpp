// libFuzzer target: any bytes as a shell command and as an AppleScript, put
// to the never-lists and the plain-command whitelist.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Commands/AppleScriptRisk.h"
#include "ToviReflex/Commands/ShellPlain.h"
#include "ToviReflex/Commands/ShellRisk.h"

// Sanitized input goes through denyReason, first as it stands and then in each normalized form,
// and after that through the AppleScript and plain-command readers. Verdicts themselves are not
// judged; what is checked is that they repeat, that a reason has words and that segments hold no
// empty word.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace ShellRisk = ToviReflex::ShellRisk;
    // The limit counts raw bytes, before sanitizing, and keeps each run short, as the text is read
    // many times below.
    if (size > 4096) return 0;
    const std::string text =
        ToviPlatform::Text::sanitizeUTF8(std::string_view(reinterpret_cast<const char*>(data), size));

    const auto answer = ShellRisk::denyReason(text, "lanternfly");
    // The same command must get the same answer twice, so no state may carry over between calls.
    if (ShellRisk::denyReason(text, "lanternfly") != answer) std::abort();
    if (answer && answer->empty()) std::abort();
    for (bool breaks : {false, true})
        for (bool spaces : {false, true}) {
            // Runs for all four pairs of the two flags; the overload below gets both the
            // normalized text and the original.
            const auto reading = ShellRisk::normalizeNoting(text, breaks, spaces);
            (void)ShellRisk::denyReason(reading.text, text, "lanternfly", 0);
            for (const auto& seg : ShellRisk::segments(reading.text))
                for (const auto& word : seg.words)
                    if (word.empty()) std::abort();
        }
    (void)ToviReflex::AppleScriptRisk::scriptDeny(text, "lanternfly");
    (void)ToviReflex::ShellPlain::isPlain(text, ToviReflex::ShellPlain::Tier::standard);
    (void)ToviReflex::ShellPlain::isPlain(text, ToviReflex::ShellPlain::Tier::namesOnly);
    return 0;
}
