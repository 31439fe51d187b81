// libFuzzer target: shortcut text from the settings and the stored JSON
// form. Whatever parses must show itself in a form that parses back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ToviControl/Shortcut/Shortcut.h"
#include "ToviPlatform/Data/JsonCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto shortcut = ToviControl::Shortcut::parse(text)) {
        if (ToviControl::Shortcut::parse(shortcut->display()) != shortcut) std::abort();
        (void)shortcut->words();
        if (!shortcut->keyCombo()) std::abort();
    }
    if (auto json = ToviPlatform::JsonCoding::parse(text)) {
        try {
            auto decoded = ToviControl::Shortcut::fromJson(*json);
            auto again = ToviControl::Shortcut::fromJson(decoded.toJson());
            if (!(again == decoded)) std::abort();
            (void)decoded.display();
        } catch (const ToviPlatform::JsonDecodeError&) {}
    }
    return 0;
}
