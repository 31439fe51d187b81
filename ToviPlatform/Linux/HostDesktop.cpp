/*
 * Builds Desktop bundles whose facilities are served by this Linux host, and tells what is missing
 * when there is no X desktop to work on. withHost() is the one path to a bundle: it refuses
 * facilities hostServes() does not know, copies the given desktop and has make() replace the
 * chosen facilities in the copy. hostDesktop(), withHostSound(), withHostNetwork() and
 * withHostHotKeys() call it with lists of their own. Some facilities take up what the copy already
 * holds, such as its clock, playback, workspace or screen capture, so the order of making matters.
 */
#include "ToviPlatform/Linux/HostDesktop.h"

#include "ToviPlatform/Desktop/TextRecognizer.h"
#include "ToviPlatform/Linux/AtspiAccessibility.h"
#include "ToviPlatform/Linux/AtspiBus.h"
#include "ToviPlatform/Linux/EspeakSpeech.h"
#include "ToviPlatform/Linux/FilePreferences.h"
#include "ToviPlatform/Linux/HostPrograms.h"
#include "ToviPlatform/Linux/LinuxKeychain.h"
#include "ToviPlatform/Linux/LinuxNetworkPath.h"
#include "ToviPlatform/Linux/LinuxSessionEvents.h"
#include "ToviPlatform/Linux/LinuxWakeEvents.h"
#include "ToviPlatform/Linux/PulseSound.h"
#include "ToviPlatform/Linux/SnapClassifier.h"
#include "ToviPlatform/Linux/SphinxSpeech.h"
#include "ToviPlatform/Linux/XEvents.h"
#include "ToviPlatform/Linux/XKeyboardLayouts.h"
#include "ToviPlatform/Linux/XPasteboard.h"
#include "ToviPlatform/Linux/XPermissions.h"
#include "ToviPlatform/Linux/XScreenCapture.h"
#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/Linux/XWindows.h"
#include "ToviPlatform/Linux/XWorkspace.h"
#include "ToviPlatform/Linux/XcbHotKeys.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

namespace ToviPlatform::Linux {

namespace {

// What hostDesktop holds.
constexpr Facility desktopFacilities[] = {
    Facility::preferences,         Facility::keychain,          Facility::audioCapture, Facility::audioPlayback,
    Facility::soundClassification, Facility::speechRecognition, Facility::networkPath,  Facility::wakeEvents,
    Facility::sessionEvents,       Facility::speechSynthesis,   Facility::appWindows,   Facility::audio,
};

// Each of these is in desktopFacilities too, where hostServes() finds it; one listed only here
// would make withHostSound() throw. Facility::audio, the sink's volume, is not among them, so the
// given desktop keeps its own.
constexpr Facility soundFacilities[] = {
    Facility::audioCapture,      Facility::audioPlayback,   Facility::soundClassification,
    Facility::speechRecognition, Facility::speechSynthesis,
};

constexpr Facility networkFacilities[] = {Facility::networkPath, Facility::wakeEvents};

// What this host serves on its X display, beside the hot keys.
constexpr Facility displayFacilities[] = {Facility::events,      Facility::windows,       Facility::keyboardLayouts,
                                          Facility::permissions, Facility::screenCapture, Facility::workspace,
                                          Facility::pasteboards, Facility::systemPrograms};

// Served from any picture, whichever desktop took it.
constexpr Facility pictureFacilities[] = {Facility::textRecognizer};

// The desktop's clock, or real time when it has none.
std::shared_ptr<Timebase> clockOf(Desktop& desktop) {
    // Kept in the desktop, so events, screen capture and the ones opened just for permissions or
    // system programs run on the same clock. A desktop that came with a clock keeps it.
    if (!desktop.timebase) desktop.timebase = std::make_shared<SystemTimebase>();
    return desktop.timebase;
}

// This host's `facility` made into `desktop`.
void make(Desktop& desktop, Facility facility, const HostChoices& choices, std::string* why) {
    // Each case returns, so only a facility without one gets to the throw at the end. A facility
    // added to the lists above needs a case here too, or hostServes() accepts it and withHost()
    // throws midway.
    switch (facility) {
        case Facility::preferences:
            desktop.preferencesFacility = std::make_shared<FilePreferences>(
                choices.preferencesFolder ? *choices.preferencesFolder : FilePreferences::defaultFolder());
            return;
        case Facility::keychain:
            desktop.keychainFacility = makeKeychain();
            return;
        case Facility::accessibility:
            // The accessibility bus's apps (AT-SPI 2), their frames on the display named.
            desktop.accessibilityFacility = makeAtspiAccessibility({.display = choices.display});
            return;
        case Facility::hotKeys:
            // Assigned only on success: otherwise the desktop keeps what it had, and
            // withHostHotKeys() tells the failure by that.
            if (auto keys = XcbHotKeys::open(choices.display, why)) desktop.hotKeysFacility = std::move(keys);
            return;
        case Facility::audioCapture:
            desktop.audioCaptureFacility = makeAudioCapture();
            return;
        case Facility::audioPlayback:
            desktop.audioPlaybackFacility = makeAudioPlayback();
            return;
        case Facility::audio:
            // The default sink's volume and mute.
            desktop.audioFacility = makeOutputAudio();
            return;
        case Facility::soundClassification:
            desktop.soundClassificationFacility = makeSoundClassification();
            return;
        case Facility::speechRecognition:
            desktop.speechRecognitionFacility = makeSpeechRecognition();
            return;
        case Facility::networkPath:
            // The kernel's routing messages; none when the routing socket is refused.
            try {
                desktop.networkPathFacility = makeNetworkPath();
            } catch (const std::exception&) {
                // Unlike a display facility that cannot be opened, this clears the one the desktop
                // came with.
                desktop.networkPathFacility = nullptr;
            }
            return;
        case Facility::wakeEvents:
            // A wake is the boot-time clock running ahead of the monotonic one.
            desktop.wakeEventsFacility = makeWakeEvents();
            return;
        case Facility::sessionEvents:
            // None without logind's session of this process on the system bus.
            desktop.sessionEventsFacility = LinuxSessionEvents::make();
            return;
        case Facility::speechSynthesis:
            // Speech gets the playback the desktop holds at this moment: the host's when it was
            // made earlier in this pass, else whatever the desktop came with.
            desktop.speechSynthesisFacility = makeSpeechSynthesis(desktop.audioPlaybackFacility);
            return;
        case Facility::textRecognizer:
            // Tesseract, on the device.
            desktop.textRecognizerFacility = std::make_shared<OnDeviceTextRecognizer>();
            return;
        case Facility::appWindows:
            // The window app mirrors its panels into the simulated desktop it works on.
            desktop.appWindowsFacility = std::make_shared<NoAppWindows>();
            return;
        // The X display's windows, pixels, input and layouts, and what they allow;
        // each left as it was, with the reason, when the display cannot be reached.
        case Facility::events:
            if (auto events =
                    XEvents::open(choices.display, clockOf(desktop), {.commandOnSuper = choices.commandOnSuper}, why))
                desktop.eventsFacility = std::move(events);
            return;
        case Facility::windows:
            if (auto windows = XWindows::open(choices.display, why)) desktop.windowsFacility = std::move(windows);
            return;
        case Facility::keyboardLayouts:
            if (auto layouts = XKeyboardLayouts::open(choices.display, why))
                desktop.keyboardLayoutsFacility = std::move(layouts);
            return;
        case Facility::screenCapture:
            if (auto capture = XScreenCapture::open(choices.display, clockOf(desktop), why))
                desktop.screenCaptureFacility = std::move(capture);
            return;
        case Facility::workspace:
            // The display's apps, named by this machine's desktop entries.
            if (auto workspace = XWorkspace::open({.display = choices.display}, why))
                desktop.workspaceFacility = std::move(workspace);
            return;
        case Facility::pasteboards:
            if (auto boards = XPasteboards::open({.display = choices.display}, why))
                desktop.pasteboardsFacility = std::move(boards);
            return;
        case Facility::systemPrograms: {
            // Served by the workspace and the screen of this display, each the bundle's when it has them.
            auto workspace = std::dynamic_pointer_cast<XWorkspace>(desktop.workspaceFacility);
            // The cast gives null for another backend's workspace just as for none. The one opened
            // then serves these programs alone and is not put into the desktop. Capture and
            // windows below go the same way, so the desktop's own are shared only when they were
            // made before this case runs.
            if (!workspace) workspace = XWorkspace::open({.display = choices.display}, why);
            std::shared_ptr<ScreenCapture> capture =
                std::dynamic_pointer_cast<XScreenCapture>(desktop.screenCaptureFacility);
            if (!capture) capture = XScreenCapture::open(choices.display, clockOf(desktop), why);
            std::shared_ptr<Windows> windows = std::dynamic_pointer_cast<XWindows>(desktop.windowsFacility);
            if (!windows) windows = XWindows::open(choices.display, why);
            // Only the workspace is required: capture and windows may be null here. Without a
            // workspace the desktop keeps the system programs it had.
            if (workspace)
                desktop.systemProgramsFacility =
                    std::make_shared<HostPrograms>(HostProgramsParts{.workspace = std::move(workspace),
                                                                     .capture = std::move(capture),
                                                                     .windows = std::move(windows),
                                                                     .display = choices.display,
                                                                     .inhibitors = {}});
            return;
        }
        case Facility::permissions: {
            auto events = std::dynamic_pointer_cast<XEvents>(desktop.eventsFacility);
            // These events are for the permissions alone; desktop.eventsFacility stays as it was.
            if (!events) events = XEvents::open(choices.display, clockOf(desktop), {}, why);
            auto capture = std::dynamic_pointer_cast<XScreenCapture>(desktop.screenCaptureFacility);
            if (!capture) capture = XScreenCapture::open(choices.display, clockOf(desktop), why);
            // Made even when the display could not be reached, with null events and capture.
            // Accessibility is whatever the desktop holds by now, made here or brought along.
            desktop.permissionsFacility = std::make_shared<XPermissions>(
                XPermissions::Parts{.events = std::move(events),
                                    .capture = std::move(capture),
                                    .accessibility = desktop.accessibilityFacility,
                                    .accessibilityBus = accessibilityBusOf(choices.display)});
            return;
        }
        default:
            break;
    }
    throw std::invalid_argument("this host does not serve " + std::string(rawValue(facility)));
}

}  // namespace

bool hostServes(Facility facility) {
    // Taken by reference, each array keeps its length, so lists of different sizes go through one
    // search.
    const auto among = [&](const auto& list) {
        return std::find(std::begin(list), std::end(list), facility) != std::end(list);
    };
    // Lent to another desktop, not in hostDesktop's own: accessibility.
    return facility == Facility::hotKeys || facility == Facility::accessibility || among(desktopFacilities) ||
           among(displayFacilities) || among(pictureFacilities);
}

std::shared_ptr<const Desktop> withHost(const std::shared_ptr<const Desktop>& desktop,
                                        std::span<const Facility> facilities, const HostChoices& choices,
                                        std::string* why) {
    // The whole list is checked before anything is made, so a refused one opens no connection and
    // starts nothing.
    for (const auto facility : facilities)
        if (!hostServes(facility))
            throw std::invalid_argument("this host does not serve " + std::string(rawValue(facility)));
    // The given desktop is not changed; the copy shares with it each facility that is not asked
    // for. A display facility that cannot be opened does not throw: the copy keeps the old one and
    // the reason goes to `why`.
    auto mixed = std::make_shared<Desktop>(*desktop);
    // In the bundle's order, so that speech has the playback made here.
    for (const auto facility : allFacilities)
        if (std::find(facilities.begin(), facilities.end(), facility) != facilities.end())
            make(*mixed, facility, choices, why);
    return mixed;
}

// Starts from a bare Desktop, so what desktopFacilities leaves out, such as events, windows and
// hot keys, stays as a new Desktop has it. Without a folder, make() uses
// FilePreferences::defaultFolder().
std::shared_ptr<const Desktop> hostDesktop(std::optional<Files::Path> folder) {
    auto empty = std::make_shared<Desktop>();
    empty->backendName = "linux";
    return withHost(empty, desktopFacilities, {.preferencesFolder = std::move(folder)});
}

std::shared_ptr<const Desktop> withHostSound(const std::shared_ptr<const Desktop>& desktop) {
    // No `why` is passed, as none of the cases for this list writes one.
    return withHost(desktop, soundFacilities);
}

std::shared_ptr<const Desktop> withHostNetwork(const std::shared_ptr<const Desktop>& desktop) {
    return withHost(desktop, networkFacilities);
}

// Returns the first obstacle only, since each check builds on the one before: a display is named,
// it answers, the accessibility bus answers, toolkit accessibility is on. Nothing returned means
// all four held.
std::optional<std::string> whyNoDesktop(const HostChoices& choices) {
    const char* named = std::getenv("DISPLAY");
    // A display in `choices` wins over DISPLAY: with ":1" chosen and DISPLAY at ":0", ":1" is
    // tried. An empty name from either counts as none, and an empty choice does not fall back to
    // DISPLAY.
    const std::string display = choices.display ? *choices.display : named ? named : "";
    if (display.empty())
        return std::string(
            "There is no X display to work on (DISPLAY is not set): run this from a terminal on your "
            "desktop, or start a display first and set DISPLAY to it.");
    // The connection is only a test and is dropped at once.
    if (!XConnection::open(display))
        return "The X display " + display +
               " cannot be reached: run this from a terminal on your desktop, or start that display first.";
    const auto bus = Atspi::Bus::open({});
    if (!bus->link())
        return std::string(
            "No accessibility bus answers on this desktop: start it with \"/usr/libexec/at-spi-bus-launcher "
            "--launch-immediately &\" (or log in to a desktop session with accessibility on), then try again.");
    // The bus can answer while toolkit accessibility is off, so this is asked separately, and only
    // once there is a link.
    if (!bus->toolkitAccessibilityOn()) return std::string(turnAccessibilityOn);
    return std::nullopt;
}

std::shared_ptr<const Desktop> withHostHotKeys(const std::shared_ptr<const Desktop>& desktop,
                                               const std::optional<std::string>& display, std::string* why) {
    const Facility keys[] = {Facility::hotKeys};
    auto mixed = withHost(desktop, keys, {.display = display}, why);
    // make() leaves the old pointer in place when the keys cannot be opened, so equal pointers
    // mean failure, and the caller gets back the very desktop it gave, not a copy. Where there
    // were no hot keys before, null equals null and the same holds.
    return mixed->hotKeysFacility == desktop->hotKeysFacility ? desktop : mixed;
}

}  // namespace ToviPlatform::Linux
