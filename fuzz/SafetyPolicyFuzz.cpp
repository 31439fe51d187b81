// libFuzzer target: any bytes as a terminal's text and as a control's label.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Policy/SafetyPolicy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ToviReflex::SafetyPolicy;
    const std::string text = ToviPlatform::Text::sanitizeUTF8(std::string_view(reinterpret_cast<const char*>(data), size));

    const ToviReflex::TerminalText t = SafetyPolicy::terminalText(text);
    if (!t.lines.empty() && t.start >= t.lines.size()) std::abort();
    for (std::size_t other : t.otherStarts)
        if (other >= t.lines.size()) std::abort();
    (void)t.window();
    ToviCore::UIElementInfo e;
    e.id = 1;
    e.role = "textarea";
    e.label = text;
    e.value = text;
    e.frame = ToviCore::Rect{0, 0, 100, 100};
    const auto readings = SafetyPolicy::promptReadings(&e);
    if (readings.empty() || readings.size() > 24) std::abort();
    (void)SafetyPolicy::promptLine(e, text);
    (void)SafetyPolicy::readsAsShellPrompt(&e);
    (void)SafetyPolicy::namesTerminalLike(e);

    for (const std::string& word : SafetyPolicy::labelWords(text)) {
        if (word.empty() || word.front() == '\'' || word.back() == '\'') std::abort();
    }
    (void)SafetyPolicy::isPowerLabel(text);
    (void)SafetyPolicy::clip(text, 4);
    (void)SafetyPolicy::normalizedOpenTarget(text);
    (void)SafetyPolicy::parsedURL(text);
    (void)SafetyPolicy::isVBAEditorTitle(text);
    (void)SafetyPolicy::titleFolder(text);
    if (SafetyPolicy::unifyLineBreaks(SafetyPolicy::unifyLineBreaks(text)) != SafetyPolicy::unifyLineBreaks(text)) std::abort();
    return 0;
}
