#pragma once
// The readers behind the recipient checks.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Screen/Observation.h"

namespace ToviReflex::Recipients {

// A clean list of lower-case addresses, or empty when the text is not one.
[[nodiscard]] std::vector<std::string> addresses(std::string_view text);
// The lower-case addresses the request asks for (blind copies only when `blind`).
[[nodiscard]] std::set<std::string> requestedAddresses(std::string_view task, bool blind);
// The field holds an address the request's last line with an address did not ask for.
[[nodiscard]] bool outsideRequest(std::string_view value, std::string_view task, bool blind);

}  // namespace ToviReflex::Recipients
