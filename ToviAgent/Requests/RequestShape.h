#pragma once
// Whether an utterance was said to someone else (a greeting by name, a
// story) or only acknowledges, rather than asking the computer for something.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ToviAgent::RequestShape {

[[nodiscard]] bool saidToSomeone(std::string_view text);
[[nodiscard]] bool aimedAtComputer(std::string_view text);
[[nodiscard]] bool isBackchannel(std::string_view text);

// The steps of the three above.
[[nodiscard]] std::vector<std::vector<std::string>> clauses(std::string_view text);
[[nodiscard]] std::optional<std::string> greetedName(std::string_view text);
[[nodiscard]] bool calledByName(std::string_view text);
[[nodiscard]] std::optional<std::size_t> politeLead(const std::vector<std::string>& clause);
[[nodiscard]] bool narration(std::string_view text);

}  // namespace ToviAgent::RequestShape
