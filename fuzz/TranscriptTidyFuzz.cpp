// libFuzzer target: recogniser text as any recogniser may write it, tidied
// and split into words. What tidying keeps is never more pieces than given,
// and the words are never empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ToviPlatform/Text/Text.h"
#include "ToviVoice/Transcripts/TranscriptTidy.h"

namespace {

std::size_t pieces(const std::string& text) {
    std::size_t n = 0;
    for (const auto& piece : ToviPlatform::Text::components(text, " ")) n += piece.empty() ? 0 : 1;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text =
        ToviPlatform::Text::sanitizeUTF8(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string tidied = ToviVoice::TranscriptTidy::tidy(text, "en-US");
    if (pieces(tidied) > pieces(text)) std::abort();
    for (const auto& word : ToviVoice::TranscriptWords::words(text))
        if (word.empty()) std::abort();
    return 0;
}
