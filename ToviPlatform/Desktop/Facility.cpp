/*
 * Maps each Facility value to its slot in the Desktop bundle and to a stable text name. One
 * switch, slot(), picks the member pointer, and dropFacility and facilityServer each pass it a
 * lambda that acts on that member. A new facility needs a case in slot() and in rawValue(), and an
 * entry in allFacilities, which the lookup by name walks.
 */
#include "ToviPlatform/Desktop/Facility.h"

#include "ToviPlatform/Desktop/Camera.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/TextRecognizer.h"

namespace ToviPlatform {

namespace {

// Calls `with` with the bundle's member that holds `facility`.
template <class With>
decltype(auto) slot(Facility facility, With&& with) {
    // The slots have different types, so the callable must be generic and is instantiated once for
    // each member type. Because the return type is deduced, it has to return the same type for
    // every slot, or this function won't compile.
    switch (facility) {
        case Facility::accessibility:
            return with(&Desktop::accessibilityFacility);
        case Facility::events:
            return with(&Desktop::eventsFacility);
        case Facility::windows:
            return with(&Desktop::windowsFacility);
        case Facility::workspace:
            return with(&Desktop::workspaceFacility);
        case Facility::pasteboards:
            return with(&Desktop::pasteboardsFacility);
        case Facility::preferences:
            return with(&Desktop::preferencesFacility);
        case Facility::keychain:
            return with(&Desktop::keychainFacility);
        case Facility::hotKeys:
            return with(&Desktop::hotKeysFacility);
        case Facility::keyboardLayouts:
            return with(&Desktop::keyboardLayoutsFacility);
        case Facility::audio:
            return with(&Desktop::audioFacility);
        case Facility::audioCapture:
            return with(&Desktop::audioCaptureFacility);
        case Facility::audioPlayback:
            return with(&Desktop::audioPlaybackFacility);
        case Facility::soundClassification:
            return with(&Desktop::soundClassificationFacility);
        case Facility::speechRecognition:
            return with(&Desktop::speechRecognitionFacility);
        case Facility::permissions:
            return with(&Desktop::permissionsFacility);
        case Facility::systemPrograms:
            return with(&Desktop::systemProgramsFacility);
        case Facility::networkPath:
            return with(&Desktop::networkPathFacility);
        case Facility::wakeEvents:
            return with(&Desktop::wakeEventsFacility);
        case Facility::sessionEvents:
            return with(&Desktop::sessionEventsFacility);
        case Facility::speechSynthesis:
            return with(&Desktop::speechSynthesisFacility);
        case Facility::appWindows:
            return with(&Desktop::appWindowsFacility);
        case Facility::screenCapture:
            return with(&Desktop::screenCaptureFacility);
        case Facility::textRecognizer:
            return with(&Desktop::textRecognizerFacility);
        case Facility::camera:
            // Leaves the switch for the return below it, so that the function ends in a return on
            // every path. A value outside the enumeration would end up at the camera slot as well.
            break;
    }
    return with(&Desktop::cameraFacility);
}

}  // namespace

// The names are string literals, so the returned views stay valid for the whole run.
// facilityFromRaw compares against these same strings, so changing one changes what it accepts.
std::string_view rawValue(Facility facility) {
    switch (facility) {
        case Facility::accessibility:
            return "accessibility";
        case Facility::events:
            return "events";
        case Facility::windows:
            return "windows";
        case Facility::workspace:
            return "workspace";
        case Facility::pasteboards:
            return "pasteboards";
        case Facility::preferences:
            return "preferences";
        case Facility::keychain:
            return "keychain";
        case Facility::hotKeys:
            return "hotKeys";
        case Facility::keyboardLayouts:
            return "keyboardLayouts";
        case Facility::audio:
            return "audio";
        case Facility::audioCapture:
            return "audioCapture";
        case Facility::audioPlayback:
            return "audioPlayback";
        case Facility::soundClassification:
            return "soundClassification";
        case Facility::speechRecognition:
            return "speechRecognition";
        case Facility::permissions:
            return "permissions";
        case Facility::systemPrograms:
            return "systemPrograms";
        case Facility::networkPath:
            return "networkPath";
        case Facility::wakeEvents:
            return "wakeEvents";
        case Facility::sessionEvents:
            return "sessionEvents";
        case Facility::speechSynthesis:
            return "speechSynthesis";
        case Facility::appWindows:
            return "appWindows";
        case Facility::screenCapture:
            return "screenCapture";
        case Facility::textRecognizer:
            return "textRecognizer";
        case Facility::camera:
            return "camera";
    }
    // Reached only by a value cast from outside the enumeration; the result is then an empty view.
    return {};
}

std::optional<Facility> facilityFromRaw(std::string_view raw) {
    // Searching through rawValue keeps both directions in step without a second table. The match
    // is exact and case-sensitive: "hotKeys" is found, while "hotkeys" gives nullopt.
    for (const auto facility : allFacilities)
        if (rawValue(facility) == raw) return facility;
    return std::nullopt;
}

void dropFacility(Desktop& desktop, Facility facility) {
    // Gives up only this bundle's share of the back-end object; another desktop holding the same
    // pointer keeps it alive. Dropping a slot that is already empty does nothing.
    slot(facility, [&](auto member) { (desktop.*member).reset(); });
}

const void* facilityServer(const Desktop& desktop, Facility facility) {
    // The explicit return type gives slot() one common type, since get() yields a different
    // pointer type for each member. The pointer owns nothing and serves for comparison: two
    // desktops share a facility when both results are equal and not null, as two absent ones also
    // compare equal.
    return slot(facility, [&](auto member) -> const void* { return (desktop.*member).get(); });
}

}  // namespace ToviPlatform
