// The verbs whose implementations are still to come: each answers, without
// acting, that it is not available yet. A verb that lands replaces its line
// here with its own file.
#include <string>
#include <string_view>

#include "ToviAct/Core/MacActuator.h"

namespace ToviAct {

namespace {

ToviCore::ActionResult notAvailableYet(std::string_view verb) {
    return ToviCore::ActionResult::failure(
        "the " + std::string(verb) + " action is not available yet, so nothing was done; use another action", "none");
}

}  // namespace

using R = ToviCore::ActionResult;
using A = ToviCore::Action;

R MacActuator::drag(const A::Drag&, const Acting&) { return notAvailableYet("drag"); }

}  // namespace ToviAct
