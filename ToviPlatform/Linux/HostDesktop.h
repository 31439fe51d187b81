#pragma once
// The desktop of what this host itself serves: the preferences files (in
// `folder`, $XDG_CONFIG_HOME/lanternfly by default) and the keychain over
// the Secret Service, the microphone and sound playback over PulseAudio,
// sound classification with aubio, speech recognition with pocketsphinx,
// speech with espeak-ng, logind's session events, the network path from the
// kernel's routing messages and wakes from the boot-time clock. It has no
// windows of the app's own (the window app mirrors its panels into the
// simulated desktop it works on); every other facility is absent.
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/Facility.h"
#include "ToviPlatform/System/Files.h"

namespace ToviPlatform::Linux {

[[nodiscard]] std::shared_ptr<const Desktop> hostDesktop(std::optional<Files::Path> folder = std::nullopt);

// Whether this host serves `facility`: those of hostDesktop, and on its X
// display the hot keys, input, the window list and displays, the keyboard
// layouts, screen capture and the permissions they give, the workspace,
// the clipboard and the system programs, and accessibility over its AT-SPI
// bus.
[[nodiscard]] bool hostServes(Facility facility);

struct HostChoices {
    // The preferences files' folder; none: $XDG_CONFIG_HOME/lanternfly.
    std::optional<Files::Path> preferencesFolder;
    // The X display the hot keys are grabbed on, and the display's other
    // facilities are served on; none: $DISPLAY.
    std::optional<std::string> display;
    // Command on the Super keys instead of Control, for the events posted.
    bool commandOnSuper = false;
};

// `desktop` with `facilities` served by this host, each made anew (speech
// through the sound playback the result has); the rest as they were. Hot
// keys and the display's other facilities that cannot be had there stay as
// they were, with the reason in `why`. A facility this host does not serve is a std::invalid_argument.
[[nodiscard]] std::shared_ptr<const Desktop> withHost(const std::shared_ptr<const Desktop>& desktop,
                                                      std::span<const Facility> facilities,
                                                      const HostChoices& choices = {}, std::string* why = nullptr);

// `desktop` hearing and sounding through this host: its microphone, speech
// recognition, sound classification, sound playback and speech, so a
// person can talk to the agent working on a simulated desktop.
[[nodiscard]] std::shared_ptr<const Desktop> withHostSound(const std::shared_ptr<const Desktop>& desktop);

// `desktop` told of this host's network path and wakes, so what hangs on a
// real network (a model server) is checked again when they change.
[[nodiscard]] std::shared_ptr<const Desktop> withHostNetwork(const std::shared_ptr<const Desktop>& desktop);

// `desktop` with its hot keys grabbed on this host's X display (the one
// named, else $DISPLAY), so the person's shortcuts work whichever program
// is in front; as it was, with the reason in `why`, when no display can be
// reached.
[[nodiscard]] std::shared_ptr<const Desktop> withHostHotKeys(const std::shared_ptr<const Desktop>& desktop,
                                                             const std::optional<std::string>& display = std::nullopt,
                                                             std::string* why = nullptr);

}  // namespace ToviPlatform::Linux
