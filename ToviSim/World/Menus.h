#pragma once
// The menus every app's menu bar starts with, and how a menu is laid out.
#include "ToviSim/World/Scene.h"

namespace ToviSim {

// The Apple menu, the menu bar's first item.
[[nodiscard]] NodeSpec appleMenu();
// Frames for a menu and its items (and the submenus beside them) with its
// top-left corner at `topLeft`; frames already given stay unless `replace`.
void layOutMenu(NodeSpec& menu, Point topLeft, bool replace);

}  // namespace ToviSim
