#pragma once
// Small fixed tables and readings of a step that step execution and the
// tool-call turn share.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "ToviCore/Actions/Action.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent::StepFacts {

// Keys that only move through a page ("pagedown", "space", "up", …).
[[nodiscard]] const std::set<std::string, std::less<>>& scrollKeys();
// Keys whose press shows nothing on the screen the model must look at.
[[nodiscard]] const std::set<std::string, std::less<>>& quietKeys();
// The roles of controls ("button", "textfield", "row", …).
[[nodiscard]] const std::set<std::string, std::less<>>& controlRoles();
// The step saves or exports: a menu item or a listed element's label starting "export",
// "download", "save as" or "save a copy", or the key combination Shift-Command-S.
[[nodiscard]] bool savesOrExports(const ToviCore::Action& action, const ToviCore::Observation* observation);
// The listed elements a step touches.
[[nodiscard]] std::set<std::int64_t> touchedElements(const ToviCore::Action& action,
                                                     const ToviCore::Observation* observation);
// The verbs whose effect shows on the screen: the acting verbs, as the tried ledger counts them.
[[nodiscard]] bool showsOnScreen(const ToviCore::Action& action);

}  // namespace ToviAgent::StepFacts
