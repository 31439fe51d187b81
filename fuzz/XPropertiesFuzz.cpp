// libFuzzer target: the bytes other X clients keep in properties, as a
// damaged or hostile client may write them: 32-bit lists, titles and
// classes, struts, the resource database's numbers, XSETTINGS values and
// the keyboard rules' names. Each reader gives well-formed text, never
// reads past its input and keeps its own bounds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ToviPlatform/Linux/XKeyboardLayouts.h"
#include "ToviPlatform/Linux/XProperties.h"
#include "ToviPlatform/Text/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ToviPlatform::Linux;
    namespace P = XProperties;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto items = P::items32({.type = 6, .format = 32, .bytes = std::string(bytes)});
    if (items.size() != size / 4) std::abort();
    if (const auto s = P::strut(items); s && items.size() != 4 && items.size() != 12) std::abort();
    for (const auto& text : {P::utf8Text(bytes), P::latin1Text(bytes)})
        if (!ToviPlatform::Text::isValidUTF8(text)) std::abort();
    const auto names = P::windowClass(bytes);
    if (!ToviPlatform::Text::isValidUTF8(names.instance) || !ToviPlatform::Text::isValidUTF8(names.className))
        std::abort();
    if (const auto dpi = P::resourceNumber(bytes, "Xft.dpi"); dpi && !std::isfinite(*dpi)) std::abort();
    (void)P::xsettingsInteger(bytes, "Net/DoubleClickTime");
    for (std::uint32_t index : {0u, 1u, 7u})
        if (const auto id = xkbSourceID(bytes, index); id && !ToviPlatform::Text::isValidUTF8(*id)) std::abort();
    return 0;
}
