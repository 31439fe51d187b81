#pragma once
// The facts typing needs of another app's field, read through the
// accessibility interface and never changing anything there: what the
// field is, what it shows now, where the keyboard focus is, and whether the
// focused element is the field that was meant. A failed read counts as an
// absent value; every element read gets the 0.25 s messaging time-out.
#include <cstdint>
#include <optional>
#include <string>

#include "ToviAct/Text/TypingDecisions.h"
#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviPlatform/Desktop/AXTypes.h"

namespace ToviAct {

struct FieldInfo {
    std::optional<ToviPlatform::Element> element;
    std::optional<std::string> role;
    bool secure = false;         // a secure text field: its value is never read
    bool axSettable = false;     // "AXSelectedText" can be set
    bool rangeSettable = false;  // "AXSelectedTextRange" can be set
    bool isWeb = false;          // part of a web page
    std::optional<std::string> value;
    std::optional<ToviCore::Rect> frame;
};

// What the type verb wants to have the focus.
struct FocusTarget {
    std::optional<ToviPlatform::Element> wanted;
    std::optional<std::string> role;
    std::optional<ToviCore::Rect> frame;
    std::optional<ToviPlatform::Element> window;
    std::optional<ToviCore::Point> point;
};

namespace FieldFacts {

[[nodiscard]] FieldInfo fieldInfo(const std::optional<ToviPlatform::Element>& element);
// A text field: a role of the click ladder's text roles, or a settable selection.
[[nodiscard]] bool takesText(const FieldInfo& info);
[[nodiscard]] FieldReading reading(const std::optional<ToviPlatform::Element>& element, bool secure);
// The app's focused element (the system-wide one without a pid).
[[nodiscard]] std::optional<ToviPlatform::Element> focusedElement(std::optional<std::int32_t> pid);
// Equal elements, or two of the same role at the same place (within a point).
[[nodiscard]] bool isSame(const ToviPlatform::Element& a, const ToviPlatform::Element& b);
[[nodiscard]] bool selectionCovers(const ToviPlatform::Element& element, std::int64_t length);
// The element or one of its three nearest ancestors that takes text, not
// leaving a container.
[[nodiscard]] std::optional<ToviPlatform::Element> editableAncestor(
    const std::optional<ToviPlatform::Element>& element);
[[nodiscard]] FocusFacts focusFacts(const std::optional<ToviPlatform::Element>& focused, const FocusTarget& target);

}  // namespace FieldFacts
}  // namespace ToviAct
