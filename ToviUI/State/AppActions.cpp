/*
 * Passes typed text to one of two callbacks in the table; the caller, not this code, knows whether
 * a question is open.
 */
#include "ToviUI/State/AppActions.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviUI {

void AppActions::send(const std::string& typed, bool questionOpen) const {
    const std::string text = ToviPlatform::Text::trimmed(typed, ToviPlatform::Text::CharSet::whitespacesAndNewlines);
    if (text.empty()) return;
    if (questionOpen)
        answerQuestion(text);
    else
        submit(text);
}

}  // namespace ToviUI
