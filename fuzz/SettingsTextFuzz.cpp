// libFuzzer target: the settings screens' readings of stored text, a
// shortcut's text form and a server address. A parsed shortcut must show
// itself in a form that parses back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ToviUI/Settings/ModelServerPresentation.h"
#include "ToviUI/Settings/ModelSettingsForm.h"
#include "ToviUI/Settings/ShortcutFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto parsed = ToviUI::ShortcutFormat::parse(text)) {
        if (ToviUI::ShortcutFormat::parse(ToviUI::ShortcutFormat::display(parsed->modifiers, parsed->key)) != parsed)
            std::abort();
        (void)ToviUI::ShortcutFormat::allowsNoModifiers(parsed->key);
    }
    (void)ToviUI::ShortcutFormat::spoken(text);
    (void)ToviUI::ModelServerPresentation::hostPort(text);
    (void)ToviUI::ModelServerPresentation::isCapacityWait(text);
    ToviUI::UIModelSettings settings{.baseURL = std::string(text), .decisionURL = std::string(text)};
    for (const bool tunnel : {false, true}) (void)ToviUI::ModelProviders::screenDestinations(settings, tunnel);
    return 0;
}
