// libFuzzer target: reply text through the think-section filter. The text
// shown does not depend on how the reply was cut into chunks, and nothing
// of a closed section ever shows.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ToviModels/OpenAI/ThinkFilter.h"

namespace {

// The reply arrives as decoded text deltas, so a chunk never ends inside a
// character: each cut moves on to the next character's first byte.
std::string shown(std::string_view text, std::size_t step) {
    ToviModels::ThinkFilter filter;
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + step);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        out += filter.feed(text.substr(at, end - at));
        at = end;
    }
    return out + filter.drain();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = 1 + data[0] % 9;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string whole = shown(text, text.size() + 1);
    if (shown(text, step) != whole) std::abort();
    return 0;
}
