#include "ToviUI/Values/UISettings.h"

#include "ToviPlatform/Net/HttpTransfer.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviUI {

UIModelSettings UIModelSettings::sharedModel() {
    return {.provider = UIProvider::selfHosted,
            .baseURL = std::string(sharedModelURL),
            .model = "lanternfly-fast",
            .tier = "",
            .hasKey = false,
            .decisionURL = "",
            .decisionModel = "",
            .effort = "none",
            .thinkingEffort = "off"};
}

UIModelSettings UIModelSettings::ownServer() {
    return {.provider = UIProvider::selfHosted,
            .baseURL = std::string(toviServerURL),
            .model = std::string(toviServerModel),
            .tier = "",
            .hasKey = false,
            .decisionURL = std::string(toviDecisionURL),
            .decisionModel = "",
            .effort = "none",
            .thinkingEffort = "low"};
}

bool UIModelSettings::isToviServer(std::string_view baseURL) {
    const std::string text = ToviPlatform::Text::trimmed(baseURL, ToviPlatform::Text::CharSet::whitespaces);
    if (text.find("://") == std::string::npos) return false;
    const auto parts = ToviPlatform::Http::splitURL(text);
    if (!parts.port || *parts.port != 18000) return false;
    const std::string host = ToviPlatform::Text::asciiLowercased(parts.host);
    return host == "127.0.0.1" || host == "localhost";
}

}  // namespace ToviUI
