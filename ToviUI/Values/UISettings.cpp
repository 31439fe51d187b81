/*
 * Keeps one process-wide address for the hosted model interface behind a mutex, and builds the two
 * ready-made model choices. A candidate address is checked in full before the lock is taken and
 * the old one replaced. sharedModel copies the current address at each call, so a choice built
 * earlier keeps the address it was built with. The own-server test works on its text alone and
 * touches no shared state.
 */
#include "ToviUI/Values/UISettings.h"

#include <mutex>

#include "ToviPlatform/Net/HttpTransfer.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviUI {

namespace {

struct SharedModelAddress {
    std::mutex lock;
    std::string url{UIModelSettings::defaultSharedModelURL};
};

SharedModelAddress& sharedModelAddress() {
    // Never deleted, so the mutex and the string stay usable for code that runs during static
    // destruction.
    static auto* address = new SharedModelAddress();
    return *address;
}

}  // namespace

std::string UIModelSettings::sharedModelURL() {
    auto& address = sharedModelAddress();
    std::lock_guard guard(address.lock);
    // The copy is made while the guard is still held.
    return address.url;
}

bool UIModelSettings::useSharedModelURL(std::string_view url) {
    // Without "?" and "#" the required ending belongs to the path, and without "@" no user name
    // can stand before the host.
    if (url.find("://") == std::string_view::npos || !url.ends_with("/api/model/v1") ||
        url.find_first_of("?#@ \t\r\n") != std::string_view::npos)
        return false;
    const auto parts = ToviPlatform::Http::splitURL(url);
    const std::string host = ToviPlatform::Text::asciiLowercased(parts.host);
    const bool secure = parts.scheme == "https" && !host.empty();
    // The whole host is compared, so "127.0.0.1.example.com" does not pass for the loopback
    // address.
    const bool loopback = parts.scheme == "http" && (host == "127.0.0.1" || host == "[::1]");
    if (!secure && !loopback) return false;
    auto& address = sharedModelAddress();
    std::lock_guard guard(address.lock);
    address.url = std::string(url);
    return true;
}

UIModelSettings UIModelSettings::sharedModel() {
    return {.provider = UIProvider::selfHosted,
            .baseURL = sharedModelURL(),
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
    // A missing port is not filled in from the scheme.
    if (!parts.port || *parts.port != 18000) return false;
    const std::string host = ToviPlatform::Text::asciiLowercased(parts.host);
    return host == "127.0.0.1" || host == "localhost";
}

}  // namespace ToviUI
