// libFuzzer target: the dominant language of any bytes. Whatever comes in,
// the answer is none or a short lower-case code, and the same for the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ToviPlatform/Text/Language.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto language = ToviPlatform::Text::dominantLanguage(text);
    if (language) {
        if (language->size() < 2 || language->size() > 3) std::abort();
        for (const char c : *language)
            if (c < 'a' || c > 'z') std::abort();
    }
    if (ToviPlatform::Text::dominantLanguage(text) != language) std::abort();
    return 0;
}
