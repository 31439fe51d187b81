#pragma once
// Where the live model would stream the screen to.
#include <optional>
#include <string>

namespace ToviKit {

struct ToviSettings;

namespace LiveBackends {

// The lower-cased host the screen would stream to: the hosted service's for
// "gemini", the duplex address's (ws or wss with a host) for "omni"; nothing
// for any other live model.
[[nodiscard]] std::optional<std::string> destination(const ToviSettings& settings);

}  // namespace LiveBackends
}  // namespace ToviKit
