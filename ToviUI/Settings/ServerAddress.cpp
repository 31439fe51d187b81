/*
 * Turns typed text into URL parts, or nullopt when it is no usable address.
 */
#include "ToviUI/Settings/ServerAddress.h"

#include <algorithm>
#include <string>

#include "ToviPlatform/Text/Text.h"

namespace ToviUI {

std::optional<ToviPlatform::Http::URLParts> parseServerAddress(std::string_view address) {
    const std::string text = ToviPlatform::Text::trimmed(address);
    if (text.find("://") == std::string::npos) return std::nullopt;
    // Rejects control characters as well as spaces; the unsigned parameter keeps UTF-8 bytes above
    // 127 from comparing as negative.
    if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' '; })) return std::nullopt;
    auto parts = ToviPlatform::Http::splitURL(text);
    if (parts.host.empty() || parts.scheme.value_or("").empty()) return std::nullopt;
    return parts;
}

}  // namespace ToviUI
