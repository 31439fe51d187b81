#pragma once
// Where the live model would stream the screen to. The settings record and
// test the person's agreement against it, so it sits with them; the rest of
// the live choice is in LiveModels/LiveBackends.h.
#include <optional>
#include <string>
#include <string_view>

namespace ToviKit {

struct ToviSettings;

namespace LiveBackends {

// An address with a scheme and a host.
struct Address {
    std::string url;     // as given
    std::string scheme;  // lower-cased
    std::string host;    // as written, without an IPv6 literal's brackets
};

// `text` trimmed as an address: a scheme, "://" and a host; nothing when a
// part is missing or it holds a character no address may (white space,
// control characters, a backslash, quotes, angle brackets, braces, ...).
[[nodiscard]] std::optional<Address> address(std::string_view text);
// The duplex server's address: `liveURL` when it is a ws or wss address.
[[nodiscard]] std::optional<Address> omniURL(const ToviSettings& settings);
// The lower-cased host the screen would stream to: the hosted service's for
// "gemini", the duplex address's for "omni"; nothing for any other live model.
[[nodiscard]] std::optional<std::string> destination(const ToviSettings& settings);

}  // namespace LiveBackends
}  // namespace ToviKit
