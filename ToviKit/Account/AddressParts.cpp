/*
 * Splits an address into its parts and a query into names and values. split() first checks every
 * character and escape, then cuts off fragment, query, scheme and authority in that order, and
 * what is left is the path. The order matters: a "?" after "#" belongs to the fragment, and a ":"
 * after "?" to the query. queryItems() cuts before it decodes, so an escaped "&" or "=" stays
 * inside its item.
 */
#include "ToviKit/Account/AddressParts.h"

#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit::AddressParts {

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The characters of RFC 3986 (unreserved, reserved and "%").
bool allowed(char c) {
    if (isAlpha(c) || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

bool isScheme(std::string_view text) {
    if (text.empty() || !isAlpha(text.front())) return false;
    for (char c : text)
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    return true;
}

std::optional<std::string> decoded(std::string_view text) {
    auto out = ToviPlatform::FileURLs::percentDecoded(text);
    // Well-formed escapes can still spell bytes that are not UTF-8, such as %FF, so this check
    // follows the decoding.
    if (!out || !ToviPlatform::Text::isValidUTF8(*out)) return std::nullopt;
    return out;
}

}  // namespace

std::optional<Parts> split(std::string_view address) {
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (!allowed(address[i])) return std::nullopt;
        // In "a%4" the size is 3 and i is 1, so 3 >= 3 refuses the cut-off escape before its
        // digits are read.
        if (address[i] == '%' && (i + 2 >= address.size() || !isHex(address[i + 1]) || !isHex(address[i + 2])))
            return std::nullopt;
    }
    Parts parts;
    std::string_view rest = address;
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        parts.fragment = std::string(rest.substr(hash + 1));
        if (parts.fragment->find('#') != std::string::npos) return std::nullopt;
        rest = rest.substr(0, hash);
    }
    if (const auto mark = rest.find('?'); mark != std::string_view::npos) {
        parts.query = std::string(rest.substr(mark + 1));
        rest = rest.substr(0, mark);
    }
    if (const auto colon = rest.find(':'); colon != std::string_view::npos) {
        const std::string_view before = rest.substr(0, colon);
        // A colon after a slash is part of the path, so "/a:b" has no scheme. In "1a:b" no slash
        // comes first and "1a" is not a scheme, so the whole address is refused.
        if (before.find('/') == std::string_view::npos) {
            if (!isScheme(before)) return std::nullopt;
            parts.scheme = std::string(before);
            rest = rest.substr(colon + 1);
        }
    }
    if (rest.starts_with("//")) {
        rest = rest.substr(2);
        const auto slash = rest.find('/');
        // Without a slash the authority takes all that is left: "//host" gives "host" and an empty
        // path.
        parts.authority = std::string(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    parts.path = std::string(rest);
    return parts;
}

std::vector<QueryItem> queryItems(std::string_view query) {
    std::vector<QueryItem> items;
    std::size_t start = 0;
    // Empty items are kept: "a&&b" gives three, and an empty query gives one.
    while (true) {
        const auto end = query.find('&', start);
        const std::string_view item = query.substr(start, end == std::string_view::npos ? end : end - start);
        const auto equals = item.find('=');
        QueryItem out;
        out.name = decoded(item.substr(0, equals));
        // "a=" has an empty value, while "a" has none.
        if (equals != std::string_view::npos) out.value = decoded(item.substr(equals + 1));
        items.push_back(std::move(out));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return items;
}

}  // namespace ToviKit::AddressParts
