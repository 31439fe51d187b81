#pragma once
// The level of a buffer: the root mean square of its first channel, on a
// linear scale (full scale 1.0). Samples that are no number count as 0.
#include "ToviVoice/Audio/PCMBuffer.h"

namespace ToviVoice::Level {

[[nodiscard]] float rms(const PCMBuffer& buffer);

}  // namespace ToviVoice::Level
