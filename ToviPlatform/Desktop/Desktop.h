#pragma once
// The desktop: every facility of the platform in one bundle, installed once
// (the app's start-up, a test fixture) and reached from anywhere through
// desktop(). Code above the platform never knows which back-end runs.
//
//   auto& ax = ToviPlatform::desktop().accessibility();
//
// A facility a back-end does not have is absent (its accessor throws
// DesktopUnavailable with the facility's name); has...() asks first. With
// nothing installed, desktop() is the empty desktop, whose every facility is
// absent, so a forgotten install fails loudly instead of doing nothing.
//
// Tests install a back-end for their scope:
//
//   ToviPlatform::ScopedDesktop scoped(sim.desktop());
//
// The capture facilities (screen capture, text recognition, camera) are
// declared in their own headers; the bundle holds their slots.
#include <memory>
#include <stdexcept>
#include <string>

#include "ToviPlatform/Desktop/Accessibility.h"
#include "ToviPlatform/Desktop/AppWindows.h"
#include "ToviPlatform/Desktop/Audio.h"
#include "ToviPlatform/Desktop/AudioCapture.h"
#include "ToviPlatform/Desktop/AudioPlayback.h"
#include "ToviPlatform/Desktop/Events.h"
#include "ToviPlatform/Desktop/HotKeys.h"
#include "ToviPlatform/Desktop/Keychain.h"
#include "ToviPlatform/Desktop/KeyboardLayouts.h"
#include "ToviPlatform/Desktop/NetworkPath.h"
#include "ToviPlatform/Desktop/Pasteboard.h"
#include "ToviPlatform/Desktop/Permissions.h"
#include "ToviPlatform/Desktop/Preferences.h"
#include "ToviPlatform/Desktop/SystemPrograms.h"
#include "ToviPlatform/Desktop/SessionEvents.h"
#include "ToviPlatform/Desktop/SoundClassification.h"
#include "ToviPlatform/Desktop/SpeechRecognition.h"
#include "ToviPlatform/Desktop/SpeechSynthesis.h"
#include "ToviPlatform/Desktop/WakeEvents.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviPlatform/Desktop/Workspace.h"
#include "ToviPlatform/System/Timebase.h"

namespace ToviPlatform {

class ScreenCapture;
class TextRecognizer;
class Camera;

class DesktopUnavailable : public std::runtime_error {
public:
    explicit DesktopUnavailable(const std::string& facility)
        : std::runtime_error(facility + " is not available here") {}
};

struct Desktop {
    std::string backendName;  // "sim", "linux", "none"
    std::shared_ptr<Timebase> timebase;
    std::shared_ptr<Accessibility> accessibilityFacility;
    std::shared_ptr<Events> eventsFacility;
    std::shared_ptr<Windows> windowsFacility;
    std::shared_ptr<Workspace> workspaceFacility;
    std::shared_ptr<Pasteboards> pasteboardsFacility;
    std::shared_ptr<Preferences> preferencesFacility;
    std::shared_ptr<Keychain> keychainFacility;
    std::shared_ptr<HotKeys> hotKeysFacility;
    std::shared_ptr<KeyboardLayouts> keyboardLayoutsFacility;
    std::shared_ptr<Audio> audioFacility;
    std::shared_ptr<AudioCapture> audioCaptureFacility;
    std::shared_ptr<AudioPlayback> audioPlaybackFacility;
    std::shared_ptr<SoundClassification> soundClassificationFacility;
    std::shared_ptr<SpeechRecognition> speechRecognitionFacility;
    std::shared_ptr<Permissions> permissionsFacility;
    std::shared_ptr<SystemPrograms> systemProgramsFacility;
    std::shared_ptr<NetworkPath> networkPathFacility;
    std::shared_ptr<WakeEvents> wakeEventsFacility;
    std::shared_ptr<SessionEvents> sessionEventsFacility;
    std::shared_ptr<SpeechSynthesis> speechSynthesisFacility;
    std::shared_ptr<AppWindows> appWindowsFacility;
    std::shared_ptr<ScreenCapture> screenCaptureFacility;
    std::shared_ptr<TextRecognizer> textRecognizerFacility;
    std::shared_ptr<Camera> cameraFacility;

    Accessibility& accessibility() const { return need(accessibilityFacility, "accessibility"); }
    Events& events() const { return need(eventsFacility, "input events"); }
    Windows& windows() const { return need(windowsFacility, "the window list"); }
    Workspace& workspace() const { return need(workspaceFacility, "the workspace"); }
    Pasteboards& pasteboards() const { return need(pasteboardsFacility, "the pasteboard"); }
    Preferences& preferences() const { return need(preferencesFacility, "preferences"); }
    Keychain& keychain() const { return need(keychainFacility, "the keychain"); }
    HotKeys& hotKeys() const { return need(hotKeysFacility, "hot keys"); }
    KeyboardLayouts& keyboardLayouts() const { return need(keyboardLayoutsFacility, "keyboard layouts"); }
    Audio& audio() const { return need(audioFacility, "audio output"); }
    AudioCapture& audioCapture() const { return need(audioCaptureFacility, "the microphone"); }
    AudioPlayback& audioPlayback() const { return need(audioPlaybackFacility, "sound playback"); }
    SoundClassification& soundClassification() const {
        return need(soundClassificationFacility, "sound classification");
    }
    SpeechRecognition& speechRecognition() const { return need(speechRecognitionFacility, "speech recognition"); }
    Permissions& permissions() const { return need(permissionsFacility, "privacy permissions"); }
    SystemPrograms& systemPrograms() const { return need(systemProgramsFacility, "system programs"); }
    NetworkPath& networkPath() const { return need(networkPathFacility, "the network path"); }
    WakeEvents& wakeEvents() const { return need(wakeEventsFacility, "wake from sleep"); }
    SessionEvents& sessionEvents() const { return need(sessionEventsFacility, "the screen lock and session"); }
    AppWindows& appWindows() const { return need(appWindowsFacility, "the app's own windows"); }
    ScreenCapture& screenCapture() const { return need(screenCaptureFacility, "screen capture"); }
    TextRecognizer& textRecognizer() const { return need(textRecognizerFacility, "text recognition"); }
    Camera& camera() const { return need(cameraFacility, "the camera"); }

    [[nodiscard]] bool hasAccessibility() const { return accessibilityFacility != nullptr; }
    [[nodiscard]] bool hasScreenCapture() const { return screenCaptureFacility != nullptr; }
    [[nodiscard]] bool hasTextRecognizer() const { return textRecognizerFacility != nullptr; }
    [[nodiscard]] bool hasCamera() const { return cameraFacility != nullptr; }
    [[nodiscard]] bool hasKeychain() const { return keychainFacility != nullptr; }
    [[nodiscard]] bool hasAudioCapture() const { return audioCaptureFacility != nullptr; }
    [[nodiscard]] bool hasAudioPlayback() const { return audioPlaybackFacility != nullptr; }
    [[nodiscard]] bool hasSoundClassification() const { return soundClassificationFacility != nullptr; }
    [[nodiscard]] bool hasSpeechRecognition() const { return speechRecognitionFacility != nullptr; }

private:
    template <class T>
    static T& need(const std::shared_ptr<T>& facility, const char* name) {
        if (!facility) throw DesktopUnavailable(name);
        return *facility;
    }
};

// The installed desktop (the empty one until something is installed). The
// returned reference stays valid while that desktop is installed; hold the
// shared_ptr from currentDesktop() across an install.
const Desktop& desktop();
std::shared_ptr<const Desktop> currentDesktop();
// Installs `next` (null: the empty desktop) and returns the previous one.
std::shared_ptr<const Desktop> install(std::shared_ptr<const Desktop> next);

// Installs a desktop for its lifetime, then puts the previous one back.
class ScopedDesktop {
public:
    explicit ScopedDesktop(std::shared_ptr<const Desktop> next) : previous_(install(std::move(next))) {}
    ~ScopedDesktop() { install(std::move(previous_)); }
    ScopedDesktop(const ScopedDesktop&) = delete;
    ScopedDesktop& operator=(const ScopedDesktop&) = delete;

private:
    std::shared_ptr<const Desktop> previous_;
};

}  // namespace ToviPlatform
