/*
 * Supplies the model defaults and decides whether a server address lies on this machine or on a
 * private network. isPrivateHost takes the host out of a URL and leaves the decision to
 * isPrivateHostName, which looks only at the spelling and resolves no names. The back-end defined
 * here throws its stored error from each makeSession call.
 */
#include "ToviModels/ModelBackends.h"

#include <vector>

#include "ToviPlatform/Http.h"
#include "ToviPlatform/Text.h"

namespace ToviModels {

using ToviCore::ProviderKind;
namespace Text = ToviPlatform::Text;

std::shared_ptr<ToviCore::ModelSession> UnavailableBackend::makeSession(const ToviCore::SessionConfig&,
                                                                        const std::shared_ptr<ToviCore::CancelToken>&) {
    throw error_;
}

namespace ModelBackends {

const char* const localDefaultURL = "http://localhost:11434/v1";

std::string defaultModel(ProviderKind provider) {
    switch (provider) {
        case ProviderKind::chatGPTPlan:
        case ProviderKind::openAI: return "gpt-6.2-sol";
        case ProviderKind::anthropic: return "claude-haiku-5-5";
        case ProviderKind::gemini: return "gemini-3-flash";
        case ProviderKind::openRouter: return "anthropic/claude-haiku-5.5";
        case ProviderKind::local: return "qwen3-vl";
    }
    return "";
}

bool isPrivateHostName(std::string_view hostName) {
    std::string host = Text::lowercased(hostName);
    while (!host.empty() && host.front() == '[') host.erase(0, 1);
    while (!host.empty() && host.back() == ']') host.pop_back();
    // Also reached by input made of brackets alone, such as "[]".
    if (host.empty()) return false;
    auto endsWith = [&](std::string_view end) {
        return host.size() >= end.size() && host.compare(host.size() - end.size(), end.size(), end) == 0;
    };
    if (host == "localhost" || host == "::1" || endsWith(".local") || endsWith(".localhost")) return true;
    std::vector<int> numbers;
    std::size_t start = 0;
    while (start <= host.size()) {
        std::size_t dot = host.find('.', start);
        std::string piece = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!piece.empty()) {
            // The limit of three digits keeps std::stoi within range. One piece with other
            // characters rules out an IPv4 address, so "10.example.com" ends here.
            if (piece.size() > 3 || piece.find_first_not_of("0123456789") != std::string::npos) return false;
            numbers.push_back(std::stoi(piece));
        }
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (numbers.size() != 4) return false;
    for (int n : numbers)
        if (n > 255) return false;
    int a = numbers[0], b = numbers[1];
    return a == 10 || a == 127 || (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

bool isPrivateHost(std::string_view url) {
    if (url.find("://") == std::string_view::npos) return false;
    return isPrivateHostName(ToviPlatform::Http::splitURL(url).host);
}

}  // namespace ModelBackends

}  // namespace ToviModels
