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

// Bytes of white space and line breaks at the start of text.
std::size_t leadingSpace(std::string_view text) {
    namespace Text = ToviPlatform::Text;
    std::size_t bytes = 0;
    for (char32_t c : Text::scalars(text)) {
        if (!Text::inSet(c, Text::CharSet::whitespacesAndNewlines)) break;
        bytes += Text::fromScalar(c).size();
    }
    return bytes;
}

}  // namespace

std::string ThinkFilter::feed(std::string_view chunk) {
    pending.append(chunk);
    std::string result;
    while (true) {
        if (inThink) {
            auto at = pending.find(closeTag);
            if (at == std::string::npos) {
                pending.erase(0, pending.size() - partialTagAtEnd(pending, closeTag));
                return result;
            }
            pending.erase(0, at + closeTag.size());
            inThink = false;
            trimLeading = true;
        }
        if (trimLeading) {
            pending.erase(0, leadingSpace(pending));
            if (pending.empty()) return result;
            trimLeading = false;
        }
        auto at = pending.find(openTag);
        if (at == std::string::npos) {
            std::size_t keep = partialTagAtEnd(pending, openTag);
            result += pending.substr(0, pending.size() - keep);
            pending.erase(0, pending.size() - keep);
            return result;
        }
        result += pending.substr(0, at);
        pending.erase(0, at + openTag.size());
        inThink = true;
    }
}

std::string ThinkFilter::drain() {
    std::string out = inThink ? std::string() : std::move(pending);
    pending.clear();
    return out;
}

}  // namespace ToviModels
