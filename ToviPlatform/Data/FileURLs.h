#pragma once
// File URLs, the percent-encoding they use, and the scheme every URL starts with.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ToviPlatform::FileURLs {

// `text` with every byte outside the unreserved set (letters, digits, "-._~")
// and `kept` percent-encoded with upper-case hex digits.
[[nodiscard]] std::string percentEncoded(std::string_view text, std::string_view kept = {});
// `text` with every "%XX" escape decoded; absent when an escape is broken.
[[nodiscard]] std::optional<std::string> percentDecoded(std::string_view text);
// The file URL of an absolute path: "file://" and the path encoded, "/" kept.
[[nodiscard]] std::string fileURL(std::string_view path);
// The decoded path of a file URL ("file://host/path", the host often empty),
// query and fragment dropped; absent when it is not one or an escape is broken.
[[nodiscard]] std::optional<std::string> path(std::string_view url);
// Whether `text` is a URL scheme: a letter, then letters, digits, "+", "-" or ".".
[[nodiscard]] bool isScheme(std::string_view text);
// The length of the scheme before the text's first ":", when it is one.
[[nodiscard]] std::optional<std::size_t> schemeLength(std::string_view text);

}  // namespace ToviPlatform::FileURLs
