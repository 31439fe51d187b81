#pragma once
// The sentence that ends a task whose action kept failing, using a clause of
// the failure message only when it reads as a plain explanation for a person.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Actions/Action.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent::EndingSentence {

[[nodiscard]] bool isClean(std::string_view sentence);
// Split at semicolons outside straight and curly quotes; never empty.
[[nodiscard]] std::vector<std::string> clauses(std::string_view text);
std::optional<std::string> reason(std::string_view message);
[[nodiscard]] std::string make(const ToviCore::Action& action, std::string_view message,
                               const ToviCore::Observation* observation);

}  // namespace ToviAgent::EndingSentence
