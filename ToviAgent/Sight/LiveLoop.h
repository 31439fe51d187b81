#pragma once
// Live actions: finding the area a live action watches, and the sentence
// for the model once a loop of looks, questions and acts has ended.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ToviAgent/Sight/LiveHost.h"
#include "ToviCore/Actions/Action.h"

namespace ToviAgent::LiveLoop {

using Region = std::pair<std::optional<ToviCore::Rect>, std::optional<std::string>>;

// The area (fractions of the picture) the words name in a fresh look, or
// why there is none.
[[nodiscard]] Region findRegion(std::string_view words, const LiveHost& host);
// The same in the given picture.
[[nodiscard]] Region findRegion(std::string_view words, const std::string& jpeg, const LiveHost& host);
// Whether the loop went as asked, and its sentence for the model.
[[nodiscard]] std::pair<bool, std::string> outcome(const ToviCore::EachSpec& spec, const LiveReport& report);

}  // namespace ToviAgent::LiveLoop
