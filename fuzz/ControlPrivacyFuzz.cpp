// libFuzzer target: any bytes as a control's label and value, put to the
// privacy tests and the mask, and as a request whose stated secrets and card
// numbers are hidden.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ToviAgent/Privacy/ControlPrivacy.h"
#include "ToviPlatform/Text/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace ControlPrivacy = ToviAgent::ControlPrivacy;
    if (size > 2048) return 0;
    const std::string text =
        ToviPlatform::Text::sanitizeUTF8(std::string_view(reinterpret_cast<const char*>(data), size));
    const bool sensitive = ControlPrivacy::isSensitive(text);
    if (ControlPrivacy::isSensitive(text) != sensitive) std::abort();
    if (text.size() > ControlPrivacy::maxBytes && !sensitive) std::abort();
    const std::string shown = ControlPrivacy::masked(text, "\u2022");
    if (text.size() <= ControlPrivacy::maxBytes && !sensitive && shown != ToviPlatform::Text::nfkc(text)) std::abort();
    const std::size_t half = text.size() / 2;
    (void)ControlPrivacy::repeatsValue(text.substr(0, half), text.substr(half));
    // A request that states no secret comes back as it is.
    const std::string without = ControlPrivacy::withoutStatedSecrets(text, "\u2022");
    if (ControlPrivacy::statedSecrets(text).empty() && without != text) std::abort();
    // A text without twelve digits keeps its card numbers' mask away.
    const std::string cards = ControlPrivacy::withCardNumbersMasked(text, "\u2022");
    std::size_t digits = 0;
    for (char c : text) digits += c >= '0' && c <= '9';
    if (digits < 12 && cards != text) std::abort();
    return 0;
}
