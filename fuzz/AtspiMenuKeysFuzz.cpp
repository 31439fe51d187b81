// libFuzzer target: a menu item's key binding and name as an app of its
// own mind may serve them over AT-SPI, and the GetActions reply that holds
// the bindings. A key equivalent is one valid UTF-8 character with a mask
// of the menu's four bits; every binding read is valid UTF-8; nothing
// crashes, and each reader is linear in its input.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ToviPlatform/Linux/AtspiMenus.h"

namespace {

bool valid(const std::string& text) { return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ToviPlatform::Linux;
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        const auto named = menuItemName(text);
        if (named.title.size() + named.shortcut.size() > text.size()) std::abort();
        for (std::string_view binding : {text, named.shortcut})
            if (auto key = keyEquivalentOf(binding))
                if (!valid(key->character) || key->character.empty() || key->character.size() > 4 ||
                    key->modifiers < 0 || key->modifiers > 15)
                    std::abort();
        return 0;
    }
    GBytes* bytes = g_bytes_new(data + 1, size - 1);
    GVariant* reply = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(a(sss))"), bytes, FALSE));
    g_bytes_unref(bytes);
    for (const auto& binding : Atspi::readActionKeyBindings(reply)) {
        if (!valid(binding)) std::abort();
        (void)keyEquivalentOf(binding);
    }
    g_variant_unref(reply);
    return 0;
}
