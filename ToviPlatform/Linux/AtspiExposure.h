#pragma once
// What of an accessible the system's words show, where AT-SPI tells more
// or elsewhere than a Mac's tree does:
//  - a hidden accessible (neither showing nor visible) shows no children
//    and is left out of its parent's children, as a Mac's tree leaves a
//    hidden view out: Chromium keeps hundreds of hidden panels and buttons
//    beside its page, which a look would otherwise read before the page.
//    Menus, lists, pop-ups and windows keep theirs, and their place: a
//    closed menu's items are still pressed and read through it;
//  - a field's name (its label, or aria-label on a page) is its
//    description when it tells none of its own, as a Mac's text field has
//    no title and tells its label as its description.
#include <cstdint>
#include <optional>
#include <string>

#include "ToviPlatform/Linux/AtspiRoles.h"

namespace ToviPlatform::Linux::Atspi {

// Whether an accessible of this row and these states shows no children,
// and is no child of its parent's.
[[nodiscard]] bool hidesItsChildren(const RoleRow& row, States states);

// The description of an accessible of this row: its own, else an untitled
// field's name; none when neither tells one.
[[nodiscard]] std::optional<std::string> descriptionOf(const RoleRow& row, const std::optional<std::string>& own,
                                                       const std::optional<std::string>& name);

}  // namespace ToviPlatform::Linux::Atspi
