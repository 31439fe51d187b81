/*
 * Turns text written for the simulated Mac into what the person reads on the chosen desktop. The
 * kind decides the path: for the practice desktop text and symbols come back as they are, while
 * for this computer the Mac phrases and modifier symbols are replaced. A stored shortcut and a
 * whole sentence are rewritten by separate functions, but both take their key names from
 * modifierShown, so they agree. No state is kept between calls.
 */
#include "ToviPlatform/Text/DesktopWords.h"

#include <array>
#include <optional>
#include <vector>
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
    // Compares against rawValue itself, so the two directions cannot drift apart; a new kind must
    // join this list or its word is not recognised.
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
    // The enumerator's own value is the index, so the values must run from 0 to 3 in the order of
    // keyNames.
    return keyNames[static_cast<std::size_t>(modifier)];
}

std::string shortcutShown(std::string_view text, DesktopKind kind) {
    if (kind == DesktopKind::practice) return std::string(text);
    const auto parsed = ShortcutText::parse(text);
    if (!parsed || parsed->modifiers.empty()) return std::string(text);
    std::string out;
    // Keys come out in modifierOrder, whatever order the text had them in.
    for (const auto modifier : ShortcutText::modifierOrder)
        if (parsed->modifiers.contains(modifier)) out.append(modifierShown(modifier, kind)).append("+");
    return out + parsed->key;
}

std::string glyphsNamed(std::string_view text, DesktopKind kind) {
    if (kind == DesktopKind::practice) return std::string(text);
    // The modifier whose symbol starts `text` at `at`, with the symbol's length.
    const auto symbolAt = [&](std::size_t at) -> std::optional<std::pair<ShortcutText::Modifier, std::size_t>> {
        for (const auto modifier : ShortcutText::modifierOrder) {
            const auto glyph = ShortcutText::glyph(modifier);
            if (text.substr(at, glyph.size()) == glyph) return std::pair{modifier, glyph.size()};
        }
        return std::nullopt;
    };
    const auto isSpace = [&](std::size_t at) { return at >= text.size() || text[at] == ' ' || text[at] == '\n'; };
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::vector<std::string_view> run;
        std::size_t end = at;
        while (const auto symbol = symbolAt(end)) {
            run.push_back(modifierShown(symbol->first, kind));
            end += symbol->second;
        }
        if (run.empty()) {
            // Copied a byte at a time, so a multi-byte character that is no modifier symbol passes
            // through whole over several turns.
            out += text[at++];
            continue;
        }
        // A key follows the run: a letter or a name, or a mark ending the
        // run of two or more (⌃⌥.); else the symbols stand alone.
        const bool ends = end >= text.size() || text[end] == ',' || isSpace(end) ||
                          (run.size() == 1 && text[end] == '.' && isSpace(end + 1));
        // In "⌃⌥." the run has two symbols, so the full stop is the key: "Ctrl+Alt+" goes out and
        // the stop is copied on the next turn. In "⌘." at the end of a sentence the run has one,
        // so just "Super" goes out.
        for (std::size_t i = 0; i < run.size(); ++i) out.append(i ? (ends ? " " : "+") : "").append(run[i]);
        if (!ends) out += "+";
        at = end;
    }
    return out;
}

}  // namespace DesktopWords
}  // namespace ToviPlatform
