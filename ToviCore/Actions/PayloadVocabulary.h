/*
 * Declares the enums that action payloads are built from and the functions that carry them to text
 * and back. The rawValue overloads turn an enumerator into its word, the fromRaw specialisations
 * turn text into an optional enumerator, and allCases lists the members of five of the enums.
 */
#pragma once
// The closed word lists of action payloads. Raw values are the words the
// model writes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Support/RawValue.h"

namespace ToviCore {

enum class MouseButton { left, right, middle };

enum class AppVerb { activate, quit, forceQuit, hide, relaunch };

enum class WindowVerb { minimize, zoom, fullscreen, close, center, leftHalf, rightHalf, maximize };

// The enumerator carries no amount: a level for setVolume travels beside it in the action, as in
// Action::System{SystemVerb::setVolume, 40.0}.
enum class SystemVerb {
    volumeUp,
    volumeDown,
    mute,
    unmute,
    setVolume,
    brightnessUp,
    brightnessDown,
    playPause,
    nextTrack,
    previousTrack,
    lockScreen,
    sleepDisplay,
    screenshot,
    missionControl,
    showDesktop,
    darkMode,
    lightMode,
    toggleDarkMode,
    doNotDisturbOn,
    doNotDisturbOff,
    emptyTrash,
};

// What follows a model reply.
enum class ReplyNext { done, more, ask, notForMe };

// The sounds a standing rule answers to.
enum class SoundTrigger { snap, clap, whistle, knock };

[[nodiscard]] std::string rawValue(MouseButton value);
std::string rawValue(AppVerb value);
[[nodiscard]] std::string rawValue(WindowVerb value);
std::string rawValue(SystemVerb value);
[[nodiscard]] std::string rawValue(ReplyNext value);
[[nodiscard]] std::string rawValue(SoundTrigger value);
// The phrase that follows "each time": "you snap your fingers", …
[[nodiscard]] std::string spoken(SoundTrigger value);

// The argument is plain text, so the caller names the enum, as in fromRaw<AppVerb>(text). C++
// requires each specialisation to be declared before a use that would instantiate the primary
// template, hence the declarations here.
template <>
std::optional<MouseButton> fromRaw<MouseButton>(std::string_view text);
template <>
std::optional<AppVerb> fromRaw<AppVerb>(std::string_view text);
template <>
std::optional<WindowVerb> fromRaw<WindowVerb>(std::string_view text);
template <>
std::optional<SystemVerb> fromRaw<SystemVerb>(std::string_view text);
template <>
std::optional<ReplyNext> fromRaw<ReplyNext>(std::string_view text);
template <>
std::optional<SoundTrigger> fromRaw<SoundTrigger>(std::string_view text);

// MouseButton has no such list.
template <>
const std::vector<AppVerb>& allCases<AppVerb>();
template <>
const std::vector<WindowVerb>& allCases<WindowVerb>();
template <>
const std::vector<SystemVerb>& allCases<SystemVerb>();
template <>
const std::vector<ReplyNext>& allCases<ReplyNext>();
template <>
const std::vector<SoundTrigger>& allCases<SoundTrigger>();

}  // namespace ToviCore
