#pragma once
// How the element reader marks a text input's value it could not keep
// whole: its head, the ellipsis and this marker, then its tail. A reader of
// values finds a cut one by it.
#include <string_view>

namespace ToviCore {

// A line feed, U+10FFFD, "[… cut …]", U+10FFFD, a line feed.
inline constexpr std::string_view valueCutMarker =
    "\n\xF4\x8F\xBF\xBD[\xE2\x80\xA6 cut \xE2\x80\xA6]\xF4\x8F\xBF\xBD\n";

}  // namespace ToviCore
