#include "ToviPlatform/Text/DesktopWords.h"

#include <array>
#include <utility>

#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform {

std::string_view rawValue(DesktopKind kind) {
    switch (kind) {
        case DesktopKind::practice:
            return "practice";
        case DesktopKind::thisComputer:
            return "this";
    }
    return "practice";
}

std::optional<DesktopKind> desktopKindFromRaw(std::string_view raw) {
    for (const auto kind : {DesktopKind::practice, DesktopKind::thisComputer})
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

namespace DesktopWords {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> computerWords{{
    {"this Mac", "this computer"},
    {"This Mac", "This computer"},
    {"your Mac", "your computer"},
    {"Your Mac", "Your computer"},
}};

// In modifierOrder's order: Control, Option, Shift, Command (Command on the
// Super keys, as this desktop's hot keys take it).
constexpr std::array<std::string_view, 4> keyNames{"Ctrl", "Alt", "Shift", "Super"};

}  // namespace

std::string worded(std::string_view text, DesktopKind kind) {
    std::string out(text);
    if (kind == DesktopKind::practice) return out;
    for (const auto& [mac, computer] : computerWords) out = Text::replacingAll(out, mac, computer);
    return out;
}

std::string_view modifierShown(ShortcutText::Modifier modifier, DesktopKind kind) {
    if (kind == DesktopKind::practice) return ShortcutText::glyph(modifier);
    return keyNames[static_cast<std::size_t>(modifier)];
}

std::string shortcutShown(std::string_view text, DesktopKind kind) {
    if (kind == DesktopKind::practice) return std::string(text);
    const auto parsed = ShortcutText::parse(text);
    if (!parsed || parsed->modifiers.empty()) return std::string(text);
    std::string out;
    for (const auto modifier : ShortcutText::modifierOrder)
        if (parsed->modifiers.contains(modifier)) out.append(modifierShown(modifier, kind)).append("+");
    return out + parsed->key;
}

}  // namespace DesktopWords
}  // namespace ToviPlatform
