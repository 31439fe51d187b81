// libFuzzer target: bytes of a document and of a field read as text, the
// way the text verbs take them: a window's text against its file's, the
// shrink guard and line-ending count, backup file names read back, and a
// field's selection replaced at UTF-16 offsets that may not fit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ToviAct/Text/DocumentFiles.h"
#include "ToviAct/Text/DocumentWriter.h"
#include "ToviAct/Text/TypingDecisions.h"
#include "ToviPlatform/Text/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const auto cut = static_cast<std::size_t>(data[0]) % size;
    const std::string_view first = all.substr(1, cut > 0 ? cut - 1 : 0);
    const std::string_view second = all.substr(cut > 0 ? cut : 1);
    const std::string a = ToviPlatform::Text::sanitizeUTF8(first);
    const std::string b = ToviPlatform::Text::sanitizeUTF8(second);

    (void)ToviAct::DocumentReads::decide(a, b);
    (void)ToviAct::DocumentWriter::removesMost(a, b);
    (void)ToviAct::DocumentWriter::usesCRLF(all);
    if (auto doc = ToviAct::DocumentWriter::documentOf(all)) {
        if (doc->find('|') == std::string::npos) std::abort();
    }
    (void)ToviAct::DocumentWriter::dateInName(all);

    const ToviAct::FieldReading reading{
        .value = a, .selStart = static_cast<std::int8_t>(data[1]), .selLength = static_cast<std::int64_t>(data[0] % 7)};
    if (auto replaced = ToviAct::TypeReadBack::replacingSelection(a, reading, b)) {
        if (!ToviPlatform::Text::isValidUTF8(*replaced) && ToviPlatform::Text::isValidUTF8(a)) std::abort();
    }
    (void)ToviAct::TypeReadBack::judge(b, reading, ToviAct::FieldReading{.value = b, .count = 3});
    return 0;
}
