#include "ToviKit/Settings/LiveDestination.h"

#include "ToviKit/Settings/ToviSettings.h"
#include "ToviModels/Live/LiveBackend.h"
#include "ToviModels/Transport/HTTP.h"
#include "ToviPlatform/Net/HttpTransfer.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit::LiveBackends {

namespace {

namespace Text = ToviPlatform::Text;

// The host of an address, without the brackets of an IPv6 literal.
std::string hostOf(const std::string& url) {
    std::string host = ToviPlatform::Http::splitURL(url).host;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

}  // namespace

std::optional<std::string> destination(const ToviSettings& settings) {
    const std::string kind = Text::lowercased(settings.liveModel);
    if (kind == "gemini") return Text::lowercased(hostOf(ToviModels::LiveBackend::geminiURL()));
    if (kind != "omni") return std::nullopt;
    const std::string url = Text::trimmed(settings.liveURL);
    const auto parts = ToviPlatform::Http::splitURL(url);
    if (!parts.scheme) return std::nullopt;
    const std::string scheme = Text::asciiLowercased(*parts.scheme);
    if (scheme != "ws" && scheme != "wss") return std::nullopt;
    const std::string host = hostOf(url);
    if (host.empty()) return std::nullopt;
    return Text::lowercased(host);
}

std::string modelName(const ToviSettings& settings) {
    std::string name = Text::trimmed(settings.liveModelName, Text::CharSet::whitespaces);
    if (!name.empty()) return name;
    return Text::lowercased(settings.liveModel) == "gemini" ? "gemini-live-1" : "openbmb/MiniCPM-o-4_5";
}

std::string label(const ToviSettings& settings) {
    const std::string kind = Text::lowercased(settings.liveModel);
    if (kind == "gemini") return "Live · " + modelName(settings) + " · the screen streams to Google";
    if (kind != "omni") return "Live · " + settings.liveModel;
    const std::string live = "Live · " + modelName(settings);
    auto host = destination(settings);
    if (!host || ToviModels::HTTP::isPrivateHostName(*host)) return live;
    return live + " · the screen streams to " + *host;
}

}  // namespace ToviKit::LiveBackends
