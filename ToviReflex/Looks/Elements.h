#pragma once
// Readers of a look's elements: their roles and the focused one.
#include "ToviCore/Screen/Observation.h"
#include "ToviReflex/Text/LabelWords.h"

namespace ToviReflex::Elements {

// The element's role in lower case.
[[nodiscard]] std::string lowerRole(const ToviCore::UIElementInfo& element);
// A button, link or menu item, any role ending in "button", or an element
// without a telling role that can be pressed.
[[nodiscard]] bool isCommitRole(const ToviCore::UIElementInfo& element);
// A field that takes typed text: a text role, or a role naming "text" but not "static".
[[nodiscard]] bool isTextEntry(const ToviCore::UIElementInfo& element);
// The focused element: the look's focused id, else the first element marked focused.
[[nodiscard]] const ToviCore::UIElementInfo* focused(const ToviCore::Observation* observation);

// The lower-case roles of text fields and areas.
const WordSet& textRoles();

}  // namespace ToviReflex::Elements
