/*
 * Cuts text to a limit, then adds quotation marks outside that count.
 */
#include "ToviAct/Core/Wording.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviAct::Wording {

std::string quoted(std::string_view text, std::size_t limit) {
    return "\u201C" + ToviPlatform::Text::prefix(text, limit) + "\u201D";
}

}  // namespace ToviAct::Wording
