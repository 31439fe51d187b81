#pragma once
// The system symbols the views name, drawn here as characters of the
// window's font; a name without its own character draws a bullet.
#include <QString>
#include <string_view>

#include "ToviUI/ViewLogic/TaskCardLogic.h"

namespace ToviUI {

[[nodiscard]] QString symbolGlyph(std::string_view symbol);

// The colour the QML draws a badge in: "ok", "ember" or "secondary".
[[nodiscard]] QString badgeColourName(TaskCardLogic::BadgeColour colour);

// UTF-8 text as the QML shows it.
[[nodiscard]] inline QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace ToviUI
