/*
 * Builds the two kinds of result, filling in what the caller did not give with zero or none.
 */
#include "ToviCore/Actions/ActionResult.h"

namespace ToviCore {

ActionResult ActionResult::success(std::string message, std::string via, std::optional<std::string> output,
                                   std::optional<Point> point) {
    // Values go by field order, where via precedes message, the reverse of the parameters; both
    // are strings, so a swap would still compile.
    return ActionResult{true, std::move(via), std::move(message), std::move(output), point,
                        0,    std::nullopt,   std::nullopt};
}

ActionResult ActionResult::failure(std::string message, std::string via) {
    return ActionResult{false, std::move(via), std::move(message), std::nullopt, std::nullopt,
                        0,     std::nullopt,   std::nullopt};
}

}  // namespace ToviCore
