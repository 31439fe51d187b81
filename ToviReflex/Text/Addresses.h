#pragma once
// Web addresses and the targets of open steps, read from their text.
#include <optional>
#include <string>
#include <string_view>

namespace ToviReflex::Addresses {

// A parsed web address.
struct URL {
    std::string scheme;  // lower case
    std::optional<std::string> user;
    std::string host;  // as written
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;  // percent-encoded form
};

// The address in the text; "https://" is put in front when the trimmed text
// holds no "://". None for an empty text, a character no address holds, an
// invalid scheme or port, or an unclosed IPv6 host.
[[nodiscard]] std::optional<URL> parsedURL(const std::optional<std::string>& text);

// What an open step names: trimmed, stripped of one or more pairs of
// enclosing quotes, and a path from "/" or "~/" made absolute with "." and
// ".." resolved ("~user" stays as written).
[[nodiscard]] std::string normalizedOpenTarget(std::string_view text);

// An absolute path with "." and ".." parts resolved and repeated slashes dropped.
[[nodiscard]] std::string standardizedPath(std::string_view path);

}  // namespace ToviReflex::Addresses
