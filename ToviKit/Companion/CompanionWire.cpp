#include "ToviKit/Companion/CompanionWire.h"

#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviKit::CompanionWire {

namespace JsonCoding = ToviPlatform::JsonCoding;

std::optional<Message> decode(std::string_view line) {
    const auto parsed = JsonCoding::parse(line);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    Message message;
    for (const auto& [key, value] : parsed->items()) {
        if (!value.is_string()) return std::nullopt;
        message.emplace(key, value.get<std::string>());
    }
    return message;
}

std::string encode(const Message& message) {
    ToviPlatform::Json object = ToviPlatform::Json::object();
    for (const auto& [key, value] : message) object[key] = value;
    return JsonCoding::encode(object) + "\n";
}

bool isDashboard(std::string_view url) {
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
    constexpr std::string_view scheme = "http://";
    if (url.substr(0, scheme.size()) != scheme) return false;
    std::string_view rest = url.substr(scheme.size());
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authorityEnd);
    if (authority.find('@') != std::string_view::npos) return false;
    constexpr std::string_view loopback = "127.0.0.1";
    if (authority.substr(0, loopback.size()) != loopback) return false;
    if (const std::string_view port = authority.substr(loopback.size()); !port.empty()) {
        if (port.front() != ':' || port.size() > 6) return false;
        long number = 0;
        for (const char c : port.substr(1)) {
            if (c < '0' || c > '9') return false;
            number = number * 10 + (c - '0');
        }
        if (port.size() > 1 && (number < 1 || number > 65535)) return false;
    }
    if (authorityEnd == std::string_view::npos) return false;
    rest = rest.substr(authorityEnd);
    const std::size_t hash = rest.find('#');
    if (hash == std::string_view::npos) return false;
    std::string_view path = rest.substr(0, hash);
    path = path.substr(0, path.find('?'));
    if (path != "/tovi" && path != "/tovi/") return false;
    return rest.substr(hash + 1).substr(0, 5) == "desk.";
}

}  // namespace ToviKit::CompanionWire
