// libFuzzer target: what a child program writes, as the runner keeps it
// and the verbs read it. The kept text is well-formed UTF-8 and bounded,
// the names read from it are trimmed and never empty, and the wording for
// the model stays within its cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ToviAct/Apps/Subprocess.h"
#include "ToviAct/Core/ActivationRules.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviPlatform/Text/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte cuts the rest into blocks of that many bytes (at least 1).
    const std::size_t block = data[0] == 0 ? 1 : data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    ToviAct::OutputCollector collected;
    for (std::size_t at = 0; at < bytes.size(); at += block) collected.append(bytes.substr(at, block));
    const std::string text = collected.text();
    if (!ToviPlatform::Text::isValidUTF8(text)) std::abort();
    // Each ill-formed byte may grow to three; the marker adds a little.
    if (text.size() > 3 * 2 * ToviAct::OutputCollector::keep + 64) std::abort();

    const auto names = ToviAct::Subprocess::outputLines(text);
    for (const auto& name : names)
        if (name.empty() || name.front() == ' ' || name.front() == '\t' || name.back() == ' ' || name.back() == '\t' ||
            name.find('\n') != std::string::npos)
            std::abort();
    for (bool on : {true, false}) (void)ToviAct::FocusShortcut::pick(names, on);

    const auto worded = ToviAct::MacActuator::result({.status = 1, .output = text}, "shell", 20);
    if (!worded.output || ToviPlatform::Text::clusterCount(*worded.output) > ToviAct::MacActuator::shellOutputCap)
        std::abort();
    return 0;
}
