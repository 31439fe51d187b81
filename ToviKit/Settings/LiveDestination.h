#pragma once
// Where the live model would stream the screen to, and what it is called.
#include <optional>
#include <string>

namespace ToviKit {

struct ToviSettings;

namespace LiveBackends {

// The lower-cased host the screen would stream to: the hosted service's for
// "gemini", the duplex address's (ws or wss with a host) for "omni"; nothing
// for any other live model.
[[nodiscard]] std::optional<std::string> destination(const ToviSettings& settings);
// `liveModelName` trimmed, or the dialect's default model when it is blank.
[[nodiscard]] std::string modelName(const ToviSettings& settings);
// "Live · MODEL", with where the screen streams when that is outside this
// machine and the private network: "· the screen streams to Google", or to
// the duplex server's host.
[[nodiscard]] std::string label(const ToviSettings& settings);

}  // namespace LiveBackends
}  // namespace ToviKit
