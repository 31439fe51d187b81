/*
 * Turns a reply's text into a list of maps that QML can read, one for each parsed line and in the
 * same order. The type held in a line's variant decides its `kind` and which fields the map gets.
 */
#include "ToviUI/Views/CardLineMaps.h"

#include <QVariantMap>
#include <type_traits>

#include "ToviUI/Text/CardText.h"
#include "ToviUI/Views/SymbolGlyphs.h"

namespace ToviUI {

namespace {

QVariantMap lineMap(const CardLine& line) {
    QVariantMap map;
    std::visit(
        [&map](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            // The branch is picked at compile time, so `marker` is read only from the type that
            // has it.
            if constexpr (std::is_same_v<T, CardLine::Title>) {
                map = {{"kind", "title"}, {"text", qtext(value.text)}};
            } else if constexpr (std::is_same_v<T, CardLine::Item>) {
                map = {{"kind", "item"}, {"marker", qtext(value.marker)}, {"text", qtext(value.text)}};
            } else if constexpr (std::is_same_v<T, CardLine::Text>) {
                map = {{"kind", "text"}, {"text", qtext(value.text)}};
            } else if constexpr (std::is_same_v<T, CardLine::Code>) {
                map = {{"kind", "code"}, {"text", qtext(value.text)}};
            } else {
                // Every alternative not named above ends here, so a new line type would draw as an
                // empty gap until it gets a branch.
                map = {{"kind", "gap"}, {"text", QString()}};
            }
        },
        line.value);
    return map;
}

}  // namespace

QVariantList cardLineMaps(std::string_view text) {
    QVariantList out;
    for (const CardLine& line : CardText::cachedLines(text)) out.push_back(lineMap(line));
    return out;
}

}  // namespace ToviUI
