#pragma once
// The text side of acting on a spoken request before it is finished: the
// first clause of the partial words when it is already a complete step
// (‘open Safari, and find the weather’), and whether the final words asked
// for nothing more than that step. Only opening an application by name is
// ever taken ahead. Pure; safe from any thread.
#include <optional>
#include <string>
#include <string_view>

#include "ToviCore/Actions/Action.h"
#include "ToviKit/Driving/Driving.h"

namespace ToviKit::SpeechAhead {

// The first clause as lower-case words joined by single spaces, once the
// next clause has begun with a word that does not take it back; none before.
[[nodiscard]] std::optional<std::string> leadingClause(std::string_view text);
// Whether `name` can name an application (not a path, address or file).
[[nodiscard]] bool isAppName(std::string_view name);
// The step to take ahead for the partial words, or none.
[[nodiscard]] std::optional<ToviCore::Action> firstStep(std::string_view text, const Routing& router,
                                                        const ToviReflex::ReflexContext& context);
// Whether the final words ask for exactly `step` and nothing else.
[[nodiscard]] bool covers(std::string_view final, const ToviCore::Action& step, const Routing& router);

}  // namespace ToviKit::SpeechAhead
