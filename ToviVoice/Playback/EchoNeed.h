#pragma once
// When echo cancellation is wanted: while something else plays, and for a
// linger time after it stopped.
#include <optional>

namespace ToviVoice::EchoNeed {

inline constexpr double lingerSeconds = 30;

// `quietSince`: when playing last stopped, on the clock of `now` (none: it
// has not stopped since last seen, or was never seen). A negative linger
// counts as 0; the comparison is strict.
[[nodiscard]] bool wanted(bool playing, std::optional<double> quietSince, double now, double linger = lingerSeconds);

}  // namespace ToviVoice::EchoNeed
