/*
 * Works out which host the live model would stream to, from the live model's name and address in
 * the settings. Both the hosted and the typed address pass through one strict parser, and anything
 * it refuses ends as no destination.
 */
#include "ToviKit/Settings/LiveDestination.h"

#include <algorithm>

#include "ToviKit/Settings/ToviSettings.h"
#include "ToviModels/Live/LiveBackend.h"
#include "ToviPlatform/Net/HttpTransfer.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit::LiveBackends {

namespace {

namespace Text = ToviPlatform::Text;

// Characters that never stand in an address unescaped; a reader of another
// kind could take a backslash or a space for the end of the host.
bool unfit(unsigned char c) {
    // Taken as unsigned, bytes from 0x80 up pass; as negative chars they would fall under the 0x20
    // test.
    return c <= 0x20 || c == 0x7f ||
           std::string_view("\\\"<>^`{|}").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::optional<Address> address(std::string_view text) {
    std::string url = Text::trimmed(text);
    if (url.find("://") == std::string::npos ||
        std::any_of(url.begin(), url.end(), [](char c) { return unfit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    auto parts = ToviPlatform::Http::splitURL(url);
    std::string host = parts.host;
    // "[::1]" becomes "::1", and "[]" becomes empty, which the next check refuses.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (!parts.scheme || parts.scheme->empty() || host.empty()) return std::nullopt;
    return Address{.url = std::move(url), .scheme = Text::asciiLowercased(*parts.scheme), .host = std::move(host)};
}

std::optional<Address> omniURL(const ToviSettings& settings) {
    auto url = address(settings.liveURL);
    if (!url || (url->scheme != "ws" && url->scheme != "wss")) return std::nullopt;
    return url;
}

std::optional<std::string> destination(const ToviSettings& settings) {
    const std::string kind = Text::lowercased(settings.liveModel);
    if (kind == "gemini") {
        auto hosted = address(ToviModels::LiveBackend::geminiURL());
        // Address keeps the host as written, so it is lowered here to make hosts comparable
        // whatever their case.
        return hosted ? std::optional(Text::lowercased(hosted->host)) : std::nullopt;
    }
    if (kind != "omni") return std::nullopt;
    auto url = omniURL(settings);
    return url ? std::optional(Text::lowercased(url->host)) : std::nullopt;
}

}  // namespace ToviKit::LiveBackends
