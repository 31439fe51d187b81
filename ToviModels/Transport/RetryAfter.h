#pragma once
// How long a failed reply asks its client to wait before trying again (its
// Retry-After header).
#include <optional>
#include <string_view>

namespace ToviModels::RetryAfter {

// The wait a reply's Retry-After value asks for, in seconds: delta-seconds
// ("120"), or an HTTP-date counted from the reply's own Date header (the
// server's clock; without a readable Date a date gives nothing). Nothing for
// an empty, negative, fractional or malformed value, or a date before the
// reply's. A huge number is given as it is, at most 1e15: the caller bounds
// the wait.
[[nodiscard]] std::optional<double> seconds(std::string_view value, std::optional<std::string_view> date);

}  // namespace ToviModels::RetryAfter
