#include "ToviPlatform/Linux/HostDesktop.h"

#include "ToviPlatform/Linux/EspeakSpeech.h"
#include "ToviPlatform/Linux/FilePreferences.h"
#include "ToviPlatform/Linux/LinuxKeychain.h"
#include "ToviPlatform/Linux/LinuxNetworkPath.h"
#include "ToviPlatform/Linux/LinuxSessionEvents.h"
#include "ToviPlatform/Linux/LinuxWakeEvents.h"
#include "ToviPlatform/Linux/PulseSound.h"
#include "ToviPlatform/Linux/SnapClassifier.h"
#include "ToviPlatform/Linux/SphinxSpeech.h"
#include "ToviPlatform/Linux/XcbHotKeys.h"

#include <exception>

namespace ToviPlatform::Linux {

namespace {

void offerNetworkAndWakes(Desktop& desktop) {
    // The kernel's routing messages; none when the routing socket is refused.
    try {
        desktop.networkPathFacility = makeNetworkPath();
    } catch (const std::exception&) {
        desktop.networkPathFacility = nullptr;
    }
    // A wake is the boot-time clock running ahead of the monotonic one.
    desktop.wakeEventsFacility = makeWakeEvents();
}

}  // namespace

std::shared_ptr<const Desktop> hostDesktop(std::optional<Files::Path> folder) {
    auto desktop = std::make_shared<Desktop>();
    desktop->backendName = "linux";
    desktop->preferencesFacility =
        std::make_shared<FilePreferences>(folder ? std::move(*folder) : FilePreferences::defaultFolder());
    desktop->keychainFacility = makeKeychain();
    desktop->audioCaptureFacility = makeAudioCapture();
    desktop->audioPlaybackFacility = makeAudioPlayback();
    desktop->soundClassificationFacility = makeSoundClassification();
    desktop->speechRecognitionFacility = makeSpeechRecognition();
    desktop->speechSynthesisFacility = makeSpeechSynthesis(desktop->audioPlaybackFacility);
    // None without logind's session of this process on the system bus.
    desktop->sessionEventsFacility = LinuxSessionEvents::make();
    offerNetworkAndWakes(*desktop);
    // The window app mirrors its panels into the simulated desktop it works on.
    desktop->appWindowsFacility = std::make_shared<NoAppWindows>();
    return desktop;
}

std::shared_ptr<const Desktop> withHostSound(const std::shared_ptr<const Desktop>& desktop) {
    auto mixed = std::make_shared<Desktop>(*desktop);
    mixed->audioCaptureFacility = makeAudioCapture();
    mixed->audioPlaybackFacility = makeAudioPlayback();
    mixed->soundClassificationFacility = makeSoundClassification();
    mixed->speechRecognitionFacility = makeSpeechRecognition();
    mixed->speechSynthesisFacility = makeSpeechSynthesis(mixed->audioPlaybackFacility);
    return mixed;
}

std::shared_ptr<const Desktop> withHostNetwork(const std::shared_ptr<const Desktop>& desktop) {
    auto mixed = std::make_shared<Desktop>(*desktop);
    offerNetworkAndWakes(*mixed);
    return mixed;
}

std::shared_ptr<const Desktop> withHostHotKeys(const std::shared_ptr<const Desktop>& desktop,
                                               const std::optional<std::string>& display, std::string* why) {
    auto keys = XcbHotKeys::open(display, why);
    if (!keys) return desktop;
    auto mixed = std::make_shared<Desktop>(*desktop);
    mixed->hotKeysFacility = std::move(keys);
    return mixed;
}

}  // namespace ToviPlatform::Linux
