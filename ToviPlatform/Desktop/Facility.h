#pragma once
// The facilities of the desktop bundle by name, for what puts one desktop
// together from the facilities of others (a program's simulated desktop
// hearing through this host's microphone, say).
#include <optional>
#include <string_view>

#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviPlatform {

// In the order of the bundle's slots.
enum class Facility {
    accessibility,
    events,
    windows,
    workspace,
    pasteboards,
    preferences,
    keychain,
    hotKeys,
    keyboardLayouts,
    audio,
    audioCapture,
    audioPlayback,
    soundClassification,
    speechRecognition,
    permissions,
    systemPrograms,
    networkPath,
    wakeEvents,
    sessionEvents,
    speechSynthesis,
    appWindows,
    screenCapture,
    textRecognizer,
    camera,
};

inline constexpr Facility allFacilities[] = {
    Facility::accessibility,
    Facility::events,
    Facility::windows,
    Facility::workspace,
    Facility::pasteboards,
    Facility::preferences,
    Facility::keychain,
    Facility::hotKeys,
    Facility::keyboardLayouts,
    Facility::audio,
    Facility::audioCapture,
    Facility::audioPlayback,
    Facility::soundClassification,
    Facility::speechRecognition,
    Facility::permissions,
    Facility::systemPrograms,
    Facility::networkPath,
    Facility::wakeEvents,
    Facility::sessionEvents,
    Facility::speechSynthesis,
    Facility::appWindows,
    Facility::screenCapture,
    Facility::textRecognizer,
    Facility::camera,
};

[[nodiscard]] std::string_view rawValue(Facility facility);
[[nodiscard]] std::optional<Facility> facilityFromRaw(std::string_view raw);

// `desktop`'s slot of `facility` emptied.
void dropFacility(Desktop& desktop, Facility facility);
// What serves `facility` in `desktop`, for telling whether two desktops
// share it; null when it is absent.
[[nodiscard]] const void* facilityServer(const Desktop& desktop, Facility facility);

}  // namespace ToviPlatform
