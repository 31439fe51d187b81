/*
 * Shortens text in two ways, cap keeping both ends and capReading only the beginning. Both return
 * a text within the limit unchanged.
 */
#include "ToviAct/Core/TextCap.h"

#include <algorithm>
#include <cstddef>

#include "ToviPlatform/Text/Text.h"

namespace ToviAct::TextCap {

namespace T = ToviPlatform::Text;

std::string cap(std::string_view text, std::int64_t limit) {
    const std::size_t bound = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
    const std::size_t count = T::clusterCount(text);
    if (count <= bound) return std::string(text);
    const std::string marker = "\n\u2026 [" + std::to_string(count - bound) + " characters cut] \u2026\n";
    const std::size_t markerLength = T::clusterCount(marker);
    // For 1000 characters and a limit of 100 the marker takes 26, leaving 74: 37 for the start and
    // 37 for the end. The comparison keeps the unsigned subtraction from wrapping.
    const std::size_t room = bound > markerLength ? bound - markerLength : 0;
    const std::size_t head = room / 2;
    std::string start = T::prefix(text, head);
    // A start ending in "\r" makes one character with the marker's "\n":
    // the end keeps one more to stay at the limit.
    const std::size_t tail = room - head + (!start.empty() && start.back() == '\r' ? 1 : 0);
    return start + marker + (tail > 0 ? T::suffix(text, tail) : std::string());
}

std::string capReading(std::string_view text, std::int64_t limit) {
    const std::size_t bound = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
    const std::size_t count = T::clusterCount(text);
    if (count <= bound) return std::string(text);
    // The note is added on top of the limit, so the result is longer than `bound`.
    return T::prefix(text, bound) + "\n\u2026 [cut: " + std::to_string(count - bound) + " more characters]";
}

}  // namespace ToviAct::TextCap
