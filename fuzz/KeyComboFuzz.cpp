// libFuzzer target: key text from the model through the key-combination
// and held-keys readers. An accepted combo has a one-character or named key
// that is no control character, and its canonical text reads back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "ToviCore/Actions/KeyCombo.h"
#include "ToviPlatform/Text/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto combo = ToviCore::KeyCombo::parse(text)) {
        if (ToviCore::KeyCombo::parse(combo->canonical()) != combo) std::abort();
        if (combo->key.empty()) std::abort();
        for (char32_t c : ToviPlatform::Text::scalars(combo->key))
            if (ToviPlatform::Text::isControl(c)) std::abort();
    }
    auto held = ToviCore::HeldKeys::parse(text);
    if (auto* keys = std::get_if<ToviCore::HeldKeys>(&held)) {
        if (keys->keys.empty()) std::abort();
        (void)keys->names();
    }
    (void)ToviCore::HeldKeys::together(text);
    return 0;
}
