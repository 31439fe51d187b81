// libFuzzer target: desktop entries and default applications lists as any
// program (or a hostile one, in the person's own applications folder) may
// write them. Every reader reads in one pass, never past its input; what
// it gives is well-formed text, and an Exec line it lets through holds no
// character a shell would act on outside its quotes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ToviPlatform/Linux/DesktopEntry.h"
#include "ToviPlatform/Linux/MimeApps.h"
#include "ToviPlatform/Text/Text.h"

namespace {

void mustBeText(const std::string& text) {
    if (!ToviPlatform::Text::isValidUTF8(text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ToviPlatform::Linux;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto file = readKeyFile(bytes))
        for (const auto& group : file->groups)
            for (const auto& line : group.lines) {
                mustBeText(line.key);
                mustBeText(unescapedValue(line.value));
                for (const auto& item : listValue(line.value)) mustBeText(item);
            }
    if (const auto entry = readDesktopEntry(bytes, "fuzz", "/fuzz.desktop", localeVariants("de_DE.UTF-8@euro"))) {
        mustBeText(entry->name);
        for (const auto& word : entry->keywords) mustBeText(word);
        if (entry->type == "Application" && !entry->exec.empty() && entry->arguments.empty()) std::abort();
    }
    if (const auto arguments = execArguments(bytes)) {
        if (arguments->empty() || arguments->front().fieldCode) std::abort();
        for (const auto& a : *arguments)
            if (a.fieldCode && (a.text.size() != 2 || a.text[0] != '%')) std::abort();
        // Outside quotes nothing a shell reads passes: an unquoted reserved byte is refused.
        bool quoted = false;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\\' && quoted) {
                ++i;
                continue;
            }
            if (c == '"') quoted = !quoted;
            if (!quoted && std::string_view(";$`|&<>()").find(c) != std::string_view::npos) std::abort();
        }
    }
    if (const auto list = readMimeAppsList(bytes))
        for (const auto* group : {&list->defaults, &list->added, &list->removed})
            for (const auto& [type, ids] : *group)
                for (const auto& id : ids) mustBeText(id);
    for (const auto& variant : localeVariants(bytes.substr(0, 64))) (void)variant;
    if (const auto id = desktopEntryId(bytes.substr(0, 256)); id && id->empty()) std::abort();
    return 0;
}
