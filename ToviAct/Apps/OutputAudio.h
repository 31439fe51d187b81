#pragma once
// The default output device's volume and mute, through the desktop's audio
// facility. Volumes are fractions from 0 to 1; a missing device or property
// reads as nothing and a refused write as false, never as an error.
#include <cstdint>
#include <optional>
#include <vector>

#include "ToviPlatform/Desktop/Audio.h"

namespace ToviAct::OutputAudio {

// The virtual main volume, else the mean of the channel volumes that read.
[[nodiscard]] std::optional<double> volume();
// Clamped to 0...1 (not a number: nothing is written); the main volume,
// else every settable channel; true when any write took.
bool setVolume(double fraction);
// True when the device has a mute and the write took.
bool setMuted(bool muted);
// percent / 100 held to 0...1; not a number gives none.
[[nodiscard]] std::optional<double> fraction(double percent);
// A fraction as the whole percentage shown to the model, rounded half away
// from zero and held to 0...100.
[[nodiscard]] std::int64_t percent(double fraction);
// The per-channel volume addresses: elements 0, 1 and 2 of the output scope.
[[nodiscard]] std::vector<ToviPlatform::AudioPropertyAddress> channelAddresses();

}  // namespace ToviAct::OutputAudio
