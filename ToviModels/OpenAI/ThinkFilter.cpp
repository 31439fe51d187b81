#include "ToviModels/OpenAI/ThinkFilter.h"

#include <algorithm>

#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

namespace {

constexpr std::string_view openTag = "<think>";
constexpr std::string_view closeTag = "</think>";

// Length of the longest ending of text (shorter than the tag) that begins the tag.
std::size_t partialTagAtEnd(std::string_view text, std::string_view tag) {
    for (std::size_t n = std::min(text.size(), tag.size() - 1); n > 0; --n)
        if (text.substr(text.size() - n) == tag.substr(0, n)) return n;
    return 0;
}

// Bytes of white space and line breaks at the start of text, read one
// scalar at a time so that only the space itself is looked at.
std::size_t leadingSpace(std::string_view text) {
    namespace Text = ToviPlatform::Text;
    std::size_t bytes = 0;
    while (bytes < text.size()) {
        const auto lead = static_cast<unsigned char>(text[bytes]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (bytes + length > text.size()) break;
        const std::string_view one = text.substr(bytes, length);
        const auto scalars = Text::scalars(one);
        if (scalars.size() != 1 || Text::fromScalar(scalars[0]) != one ||
            !Text::inSet(scalars[0], Text::CharSet::whitespacesAndNewlines))
            break;
        bytes += length;
    }
    return bytes;
}

}  // namespace

std::string ThinkFilter::feed(std::string_view chunk) {
    pending.append(chunk);
    std::string result;
    // Read from `at` on; what lies before it is decided and dropped once, at the end.
    std::size_t at = 0;
    auto keepFrom = [&](std::size_t from) {
        pending.erase(0, from);
        return result;
    };
    while (true) {
        const std::string_view rest = std::string_view(pending).substr(at);
        if (inThink) {
            const auto close = rest.find(closeTag);
            if (close == std::string_view::npos) return keepFrom(pending.size() - partialTagAtEnd(rest, closeTag));
            at += close + closeTag.size();
            inThink = false;
            trimLeading = true;
            continue;
        }
        if (trimLeading) {
            at += leadingSpace(rest);
            if (at == pending.size()) return keepFrom(at);
            trimLeading = false;
            continue;
        }
        const auto open = rest.find(openTag);
        if (open == std::string_view::npos) {
            const std::size_t keep = partialTagAtEnd(rest, openTag);
            result.append(rest.substr(0, rest.size() - keep));
            return keepFrom(pending.size() - keep);
        }
        result.append(rest.substr(0, open));
        at += open + openTag.size();
        inThink = true;
    }
}
std::string ThinkFilter::drain() {
    std::string out = inThink ? std::string() : std::move(pending);
    pending.clear();
    return out;
}

}  // namespace ToviModels
