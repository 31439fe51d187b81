#pragma once
// The companion host's wire: one JSON object a line each way, every value a
// string. Reading takes only such objects; the dashboard the host asks to
// open must be its loopback page.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ToviKit::CompanionWire {

using Message = std::map<std::string, std::string>;

// The longest line the app takes from the host; a longer one ends the session.
inline constexpr std::size_t maxLine = std::size_t{1} << 20;

// The object of one line (its line feed taken off); nothing when the line
// is not UTF-8 JSON for an object whose values are all strings.
[[nodiscard]] std::optional<Message> decode(std::string_view line);
// One compact line, the line feed added.
[[nodiscard]] std::string encode(const Message& message);
// The dashboard rule: "http" exactly, no user or password, host
// "127.0.0.1" exactly with any port, path "/tovi" or "/tovi/" exactly, and a
// fragment that begins with "desk.".
[[nodiscard]] bool isDashboard(std::string_view url);

}  // namespace ToviKit::CompanionWire
