#pragma once
// The privacy permissions the agent needs, their states, and where System
// Settings shows each one.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Support/RawValue.h"

namespace ToviControl {

enum class PermissionState { granted, denied, notDetermined };

enum class PermissionKind {
    accessibility,
    screenRecording,
    microphone,
    speechRecognition,
    inputMonitoring,
    automation,
    camera
};

// The name the person reads: "Input Monitoring".
std::string displayName(PermissionKind kind);
// The Privacy & Security anchor: "Privacy_ListenEvent".
std::string settingsAnchor(PermissionKind kind);
// The System Settings address of the kind's pane.
std::string settingsURL(PermissionKind kind);

// The bundle identifier Automation asks about (System Events).
inline constexpr const char* automationTarget = "com.apple.systemevents";

}  // namespace ToviControl

namespace ToviCore {
std::string rawValue(ToviControl::PermissionState value);
template <>
std::optional<ToviControl::PermissionState> fromRaw<ToviControl::PermissionState>(std::string_view text);
template <>
const std::vector<ToviControl::PermissionState>& allCases<ToviControl::PermissionState>();

std::string rawValue(ToviControl::PermissionKind value);
template <>
std::optional<ToviControl::PermissionKind> fromRaw<ToviControl::PermissionKind>(std::string_view text);
template <>
const std::vector<ToviControl::PermissionKind>& allCases<ToviControl::PermissionKind>();
}  // namespace ToviCore
