#pragma once
#include <cstdint>

namespace ToviCore::ToviInput {

// Carried in the user-data field of every synthetic event the app posts, so
// the input monitor never takes the agent's own input for the person's.
inline constexpr std::int64_t eventTag = 0x546F7669;  // "Tovi"

}  // namespace ToviCore::ToviInput
