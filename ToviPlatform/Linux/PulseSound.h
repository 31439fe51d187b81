#pragma once
// The microphone and sound playback over PulseAudio (libpulse on its
// threaded main loop). Device uids are the server's source names; the
// monitors of its sinks are not inputs. Each capture has a connection and
// a loop thread of its own, which stop() joins; a capture follows its
// device and ends (interrupted) when the device, the default input it
// follows or the server goes. Voice processing is not built here: a
// capture that asks for it fails to start, saying so. The output device's
// volume and mute are the default sink's.
#include <memory>
#include <optional>
#include <string>

#include "ToviPlatform/Desktop/Audio.h"
#include "ToviPlatform/Desktop/AudioCapture.h"
#include "ToviPlatform/Desktop/AudioPlayback.h"

namespace ToviPlatform::Linux {

[[nodiscard]] std::shared_ptr<AudioCapture> makeAudioCapture();
[[nodiscard]] std::shared_ptr<AudioPlayback> makeAudioPlayback();

// The output device's volume and mute (the default sink's) on the server
// at `server`; none: the one the environment names, else the user's own.
[[nodiscard]] std::shared_ptr<Audio> makeOutputAudio(std::optional<std::string> server = std::nullopt);

// Why no sound server answers here (at `server`, as above); none when one does.
[[nodiscard]] std::optional<std::string> soundServerMissing(const std::optional<std::string>& server = std::nullopt);

}  // namespace ToviPlatform::Linux
