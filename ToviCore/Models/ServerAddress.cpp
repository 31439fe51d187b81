/*
 * Decides whether a request's headers may go to an address. Requests without a key header pass at
 * once; the others need an encrypted scheme or a loopback host, and otherwise get a sentence that
 * names the place and the scheme to use.
 */
#include "ToviCore/Models/ServerAddress.h"

#include <algorithm>
#include <string>

#include "ToviPlatform/Text/Text.h"

namespace ToviCore::ServerAddress {
namespace Text = ToviPlatform::Text;

namespace {

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    auto pieces = Text::components(host, ".");
    if (pieces.size() != 4 || pieces[0] != "127") return false;
    return std::all_of(pieces.begin(), pieces.end(), [](const std::string& p) {
        // The length and digit tests must come before std::stoi, which throws on an empty or
        // non-numeric piece and on one too large for an int.
        return !p.empty() && p.size() <= 3 &&
               std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }) && std::stoi(p) <= 255;
    });
}

// Whether the address is secure (`secure` schemes) or, over `plain`, local.
bool secureOrLocal(std::string_view address, std::string_view secure, std::string_view plain) {
    auto parts = ToviPlatform::Http::splitURL(Text::trimmed(address));
    if (!parts.scheme || parts.host.empty()) return false;
    const std::string scheme = Text::lowercased(*parts.scheme);
    if (scheme == secure) return true;
    return scheme == plain && isLoopbackHost(Text::lowercased(parts.host));
}

}  // namespace

// Covers only the https and http pair, so a wss address gives false here; keyRefusal tests the
// socket pair itself.
bool secureOrLocal(std::string_view address) { return secureOrLocal(address, "https", "http"); }

bool carriesKey(const ToviPlatform::Http::Headers& headers) {
    return std::any_of(headers.begin(), headers.end(), [](const auto& field) {
        const std::string name = Text::asciiLowercased(Text::trimmed(field.first));
        return name == "authorization" || name == "x-api-key" || name == "api-key" || name == "x-goog-api-key";
    });
}

std::optional<std::string> keyRefusal(std::string_view address, const ToviPlatform::Http::Headers& headers) {
    if (!carriesKey(headers)) return std::nullopt;
    if (secureOrLocal(address, "https", "http") || secureOrLocal(address, "wss", "ws")) return std::nullopt;
    const auto parts = ToviPlatform::Http::splitURL(Text::trimmed(address));
    // Picks the advice by scheme: ws and wss addresses are told to use wss, anything else, even
    // one without a scheme, https.
    const bool socket = parts.scheme && Text::lowercased(*parts.scheme).rfind("ws", 0) == 0;
    std::string place = parts.host.empty() ? std::string("that address") : parts.host;
    // The port is named only after a real host, so host "box" with port 8080 reads "box:8080".
    if (!parts.host.empty() && parts.port) place += ":" + std::to_string(*parts.port);
    return std::string("The key was not sent because ") + place +
           " is another computer reached without encryption; use " + (socket ? "a wss://" : "an https://") +
           " address for it, or remove its key.";
}

}  // namespace ToviCore::ServerAddress
