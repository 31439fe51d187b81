#pragma once
// What X clients keep in properties, read from the bytes the server hands
// over: 32-bit lists (EWMH), titles, WM_CLASS, struts, the resource
// database's numbers (Xft.dpi) and the XSETTINGS manager's integers. Every
// value is another program's and read as untrusted: input that is short,
// long or malformed reads as absent, in one pass, never past its end.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ToviPlatform::Linux::XProperties {

// A property's value as the server gave it: its type, its format (8, 16 or
// 32 bits an item) and its bytes, items in this machine's byte order.
struct Value {
    std::uint32_t type = 0;
    std::uint8_t format = 0;
    std::string bytes;
    bool operator==(const Value&) const = default;
};

// The 32-bit items of a format-32 value; none for another format. A
// trailing part of an item is left out.
[[nodiscard]] std::vector<std::uint32_t> items32(const Value& value);

// Text of a UTF8_STRING property: every ill-formed sequence made U+FFFD,
// and the NUL that some clients end it with left out.
[[nodiscard]] std::string utf8Text(std::string_view bytes);
// Text of a STRING property (ISO 8859-1) as UTF-8.
[[nodiscard]] std::string latin1Text(std::string_view bytes);

// WM_CLASS: the instance and the class names, each NUL-ended (ICCCM).
struct WindowClass {
    std::string instance;
    std::string className;
    bool operator==(const WindowClass&) const = default;
};
[[nodiscard]] WindowClass windowClass(std::string_view bytes);

// A dock's reserved edges (_NET_WM_STRUT_PARTIAL, or _NET_WM_STRUT for the
// whole length of each edge), in root pixels from the root's edges.
struct Strut {
    std::uint32_t left = 0, right = 0, top = 0, bottom = 0;
    // The stretch of each edge reserved (inclusive), along the other axis.
    std::uint32_t leftStartY = 0, leftEndY = UINT32_MAX, rightStartY = 0, rightEndY = UINT32_MAX;
    std::uint32_t topStartX = 0, topEndX = UINT32_MAX, bottomStartX = 0, bottomEndX = UINT32_MAX;
    bool operator==(const Strut&) const = default;
};
// 12 items (partial) or 4 (whole edges); none for any other count.
[[nodiscard]] std::optional<Strut> strut(std::span<const std::uint32_t> items);

// The number a resource database (RESOURCE_MANAGER's "name:\tvalue" lines)
// gives `name`, the first line that names it; none when none does or its
// value is no finite number.
[[nodiscard]] std::optional<double> resourceNumber(std::string_view database, std::string_view name);

// The integer setting `name` of an XSETTINGS manager's _XSETTINGS_SETTINGS
// value; none when it has none, or the value does not decode.
[[nodiscard]] std::optional<std::int32_t> xsettingsInteger(std::string_view blob, std::string_view name);

}  // namespace ToviPlatform::Linux::XProperties
