#pragma once
// A reply's light-Markdown lines as the maps `CardBody.qml` draws: each a
// kind ("title", "item", "text", "code", "gap") with its text, and an
// item's marker.
#include <QVariantList>
#include <string_view>

namespace ToviUI {

// The lines of `text`, read through the shared cache of parsed replies.
[[nodiscard]] QVariantList cardLineMaps(std::string_view text);

}  // namespace ToviUI
