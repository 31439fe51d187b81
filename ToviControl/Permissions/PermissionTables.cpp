#include <array>
#include <string>

#include "ToviControl/Permissions/PermissionKind.h"

namespace ToviControl {

namespace {

struct KindRow {
    PermissionKind kind;
    const char* raw;
    const char* displayName;
    const char* anchor;
};

constexpr std::array<KindRow, 7> kindRows{{
    {PermissionKind::accessibility, "accessibility", "Accessibility", "Privacy_Accessibility"},
    {PermissionKind::screenRecording, "screenRecording", "Screen & System Audio Recording", "Privacy_ScreenCapture"},
    {PermissionKind::microphone, "microphone", "Microphone", "Privacy_Microphone"},
    {PermissionKind::speechRecognition, "speechRecognition", "Speech Recognition", "Privacy_SpeechRecognition"},
    {PermissionKind::inputMonitoring, "inputMonitoring", "Input Monitoring", "Privacy_ListenEvent"},
    {PermissionKind::automation, "automation", "Automation", "Privacy_Automation"},
    {PermissionKind::camera, "camera", "Camera", "Privacy_Camera"},
}};

const KindRow& row(PermissionKind kind) {
    for (const auto& r : kindRows)
        if (r.kind == kind) return r;
    return kindRows[0];
}

// The Privacy & Security pane; the anchor follows as its query.
constexpr const char* privacyPane = "x-apple.systempreferences:com.apple.preference.security?";

}  // namespace

std::string displayName(PermissionKind kind) { return row(kind).displayName; }
std::string settingsAnchor(PermissionKind kind) { return row(kind).anchor; }
std::string settingsURL(PermissionKind kind) { return std::string(privacyPane) + row(kind).anchor; }

}  // namespace ToviControl

namespace ToviCore {

namespace {

using ToviControl::PermissionKind;
using ToviControl::PermissionState;

constexpr RawTable::Table<PermissionState, 3> stateWords{{
    {PermissionState::granted, "granted"},
    {PermissionState::denied, "denied"},
    {PermissionState::notDetermined, "notDetermined"},
}};

constexpr RawTable::Table<PermissionKind, 7> kindWords = [] {
    RawTable::Table<PermissionKind, 7> out{};
    for (std::size_t i = 0; i < ToviControl::kindRows.size(); ++i)
        out[i] = {ToviControl::kindRows[i].kind, ToviControl::kindRows[i].raw};
    return out;
}();

}  // namespace

TOVI_RAW_CASES(PermissionState, stateWords)
TOVI_RAW_CASES(PermissionKind, kindWords)

}  // namespace ToviCore
