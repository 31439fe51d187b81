/*
 * Looks up the character drawn for a symbol name by walking a fixed table, and names a badge's
 * colour for the QML. Neither lookup fails: an unlisted symbol and an unlisted colour each have a
 * fallback.
 */
#include "ToviUI/Views/SymbolGlyphs.h"

#include <array>
#include <utility>

namespace ToviUI {

namespace {
// The row count is part of the type. A row added without raising it does not compile; a count too
// high leaves rows with empty names, and an empty symbol would then match one and draw nothing
// instead of the bullet. qtext reads the characters as UTF-8, so the compiler must store them so.
constexpr std::array<std::pair<std::string_view, std::string_view>, 35> glyphs = {{
    {"checkmark", "\u2713"},
    {"checkmark.circle.fill", "\u2714"},
    {"xmark", "\u2715"},
    {"minus", "\u2212"},
    {"stop.fill", "\u25A0"},
    {"stop.circle", "\u25A3"},
    {"stop.circle.fill", "\u25A3"},
    {"exclamationmark.circle", "!"},
    {"questionmark.bubble.fill", "?"},
    {"questionmark.circle", "?"},
    {"info.circle", "\u2139"},
    {"ellipsis.bubble", "\u2026"},
    {"waveform", "\u223F"},
    {"keyboard", "\u2328"},
    {"bolt.fill", "\u26A1"},
    {"chevron.down", "\u25BE"},
    {"chevron.up", "\u25B4"},
    {"hand.raised", "\u261D"},
    {"hands.clap", "\u270C"},
    {"music.note", "\u266A"},
    {"door.left.hand.closed", "\u25AF"},
    {"ear", "\u25D6"},
    {"ear.trianglebadge.exclamationmark", "\u26A0"},
    {"trash", "\u2716"},
    {"pencil", "\u270E"},
    {"arrow.clockwise", "\u21BB"},
    {"cursorarrow.click", "\u2196"},
    {"text.bubble.fill", "\u275D"},
    {"exclamationmark.triangle.fill", "\u26A0"},
    {"ellipsis.bubble.fill", "\u2026"},
    {"info.circle.fill", "\u2139"},
    {"speaker.wave.2", "\u25C1"},
    {"mic", "\u25CE"},
    {"mic.fill", "\u25C9"},
    {"mic.slash", "\u2300"},
}};
}  // namespace

QString symbolGlyph(std::string_view symbol) {
    for (const auto& [name, glyph] : glyphs)
        if (name == symbol) return qtext(glyph);
    return QStringLiteral("\u2022");
}

QString badgeColourName(TaskCardLogic::BadgeColour colour) {
    if (colour == TaskCardLogic::BadgeColour::ok) return QStringLiteral("ok");
    if (colour == TaskCardLogic::BadgeColour::emberText) return QStringLiteral("ember");
    return QStringLiteral("secondary");
}

}  // namespace ToviUI
