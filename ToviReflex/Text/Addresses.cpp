/*
 * Reads the target of an open step and splits web addresses into their parts, working on the text
 * alone. normalizedOpenTarget removes spaces and quotes and passes paths on to standardizedPath.
 * parsedURL cuts the address down piece by piece, and each cut relies on the earlier ones having
 * removed their part.
 */
#include "ToviReflex/Text/Addresses.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviReflex::Addresses {

namespace Text = ToviPlatform::Text;

// Keeps the parts as a stack, so ".." removes the part before it and does nothing at the root:
// "/../a" becomes "/a". Symbolic links are not followed. The result starts with a slash even for a
// relative input, so callers pass absolute paths.
std::string standardizedPath(std::string_view path) {
    std::vector<std::string> kept;
    for (const std::string& part : Text::components(path, "/")) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string out;
    for (const std::string& part : kept) out += "/" + part;
    return out.empty() ? "/" : out;
}

std::string normalizedOpenTarget(std::string_view text) {
    std::string t = Text::trimmed(text);
    const std::pair<std::string_view, std::string_view> pairs[] = {{"'", "'"}, {"\"", "\""}, {"\u201C", "\u201D"}};
    // Each pair is tried once, in this order, on what the previous one left. Single quotes around
    // double quotes both come off, but double quotes around single ones lose just the outer pair.
    for (const auto& [open, close] : pairs) {
        // A lone quote both starts and ends the text; the length checks keep it whole and stop the
        // subtraction below from wrapping.
        if (Text::clusterCount(t) >= 2 && t.starts_with(open) && t.ends_with(close) &&
            t.size() >= open.size() + close.size()) {
            t = Text::trimmed(t.substr(open.size(), t.size() - open.size() - close.size()));
        }
    }
    if (t.starts_with("~") || t.starts_with("/")) {
        std::string path = t;
        if (path.starts_with("~") && (path.size() == 1 || path[1] == '/'))
            path = ToviPlatform::Files::folder(ToviPlatform::Files::Folder::home).string() + path.substr(1);
        if (!path.starts_with("/")) return path;  // ~user stays as written
        return standardizedPath(path);
    }
    return t;
}

std::optional<URL> parsedURL(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = Text::trimmed(*text, Text::CharSet::whitespaces);
    if (t.empty()) return std::nullopt;
    if (!Text::contains(t, "://")) t = "https://" + t;
    for (char c : t) {
        // Without the unsigned cast, UTF-8 bytes could be negative where char is signed and would
        // be refused as control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}')
            return std::nullopt;
    }
    URL url;
    const auto colon = ToviPlatform::FileURLs::schemeLength(t);
    if (!colon) return std::nullopt;
    url.scheme = ToviPlatform::Text::lowercased(t.substr(0, *colon));
    std::string rest = t.substr(*colon + 1);
    // The fragment goes first because a "?" after "#" belongs to it: "a#b?c" has the fragment
    // "b?c" and no query.
    if (std::size_t hash = rest.find('#'); hash != std::string::npos) {
        url.fragment = rest.substr(hash + 1);
        rest.resize(hash);
    }
    if (std::size_t q = rest.find('?'); q != std::string::npos) {
        url.query = rest.substr(q + 1);
        rest.resize(q);
    }
    if (rest.starts_with("//")) {
        rest = rest.substr(2);
        std::size_t slash = rest.find('/');
        std::string authority = rest.substr(0, slash);
        url.path = slash == std::string::npos ? "" : rest.substr(slash);
        // The last "@" ends the user part, and a password after the colon is dropped: "me:pw"
        // gives the user "me".
        if (std::size_t at = authority.rfind('@'); at != std::string::npos) {
            std::string info = authority.substr(0, at);
            url.user = info.substr(0, info.find(':'));
            authority = authority.substr(at + 1);
        }
        if (authority.starts_with("[")) {
            // An IPv6 host holds colons of its own, so it is cut at the bracket, and only a port
            // may follow.
            std::size_t close = authority.find(']');
            if (close == std::string::npos) return std::nullopt;
            url.host = authority.substr(0, close + 1);
            authority = authority.substr(close + 1);
            if (!authority.empty() && authority[0] != ':') return std::nullopt;
        } else {
            std::size_t c = authority.find(':');
            url.host = authority.substr(0, c);
            authority = c == std::string::npos ? "" : authority.substr(c);
        }
        if (authority.starts_with(":")) {
            std::string port = authority.substr(1);
            if (!port.empty()) {
                // At most five characters, all digits, so stoi cannot throw or overflow.
                if (port.size() > 5 ||
                    !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    return std::nullopt;
                url.port = std::stoi(port);
            }
        }
    } else {
        // Without "//" there is no host, and what remains after the scheme is the path.
        url.path = rest;
    }
    return url;
}

}  // namespace ToviReflex::Addresses
