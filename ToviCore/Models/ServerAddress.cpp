#include "ToviCore/Models/ServerAddress.h"

#include <algorithm>
#include <string>

#include "ToviPlatform/Net/HttpTransfer.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviCore::ServerAddress {
namespace Text = ToviPlatform::Text;

bool secureOrLocal(std::string_view address) {
    auto parts = ToviPlatform::Http::splitURL(Text::trimmed(address));
    if (!parts.scheme || parts.host.empty()) return false;
    std::string scheme = Text::lowercased(*parts.scheme);
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    std::string host = Text::lowercased(parts.host);
    if (host == "localhost" || host == "[::1]") return true;
    auto pieces = Text::components(host, ".");
    if (pieces.size() != 4 || pieces[0] != "127") return false;
    return std::all_of(pieces.begin(), pieces.end(), [](const std::string& p) {
        return !p.empty() && p.size() <= 3 &&
               std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }) && std::stoi(p) <= 255;
    });
}

}  // namespace ToviCore::ServerAddress
