#pragma once
// The decisions behind setting a control to a value the model gives as
// text: the kind of control, on/off words and values read as a state,
// whether a toggle needs a press, whether a number read back was reached,
// and how many steps bring a stepped control to its target.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ToviPlatform/Desktop/AXTypes.h"

namespace ToviAct {

enum class SetValueKind { text, toggle, numeric, choice, disclosure, other };

[[nodiscard]] std::string rawValue(SetValueKind kind);
[[nodiscard]] std::optional<SetValueKind> setValueKind(std::string_view raw);

namespace SetValueLogic {

// By role (exact), else a switch or toggle subrole; otherwise other.
[[nodiscard]] SetValueKind kind(const std::string& role, const std::optional<std::string>& subrole);
// Whole on/off words after trimming spaces and tabs and lower-casing.
[[nodiscard]] std::optional<bool> parseBool(std::string_view text);
// A number (a Boolean included) by its integer part, a text by its words.
[[nodiscard]] std::optional<bool> currentState(const std::optional<ToviPlatform::AttributeValue>& value);
// False only when the state is known and already the wanted one.
[[nodiscard]] bool shouldPress(std::optional<bool> current, bool wanted);
// Within half a percent of the range, else 1 % of the value (at least 0.5).
[[nodiscard]] bool closeEnough(double got, double wanted, std::optional<double> min, std::optional<double> max);
// Signed increments (positive) or decrements, at most `cap` either way
// (a negative cap counts as 0); 0 for a step that is not positive.
[[nodiscard]] std::int64_t steps(double current, double target, double step, std::int64_t cap);

}  // namespace SetValueLogic
}  // namespace ToviAct
