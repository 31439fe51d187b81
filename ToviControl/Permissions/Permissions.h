#pragma once
// Reads, requests and shows the privacy permissions. No operation throws;
// whatever the system does not confirm reads as notDetermined or denied.
#include <string>

#include "ToviControl/Permissions/PermissionKind.h"
#include "ToviCore/Runtime/CancelToken.h"

namespace ToviControl::Permissions {

// The current state, without any prompt. Accessibility, Screen Recording
// and Input Monitoring never read denied: the system cannot tell it from
// not yet asked.
[[nodiscard]] PermissionState state(PermissionKind kind);
// Asks where the system allows asking, and blocks until it answers (or
// `token` is cancelled); the state afterwards.
[[nodiscard]] PermissionState request(PermissionKind kind, const ToviCore::CancelToken* token = nullptr);
// Opens the kind's System Settings pane; false when it could not be opened
// (the caller tells the person).
[[nodiscard]] bool openSettings(PermissionKind kind);
// Whether Apple events may go to the application of `bundleID`; with
// `ask`, the system may prompt.
[[nodiscard]] PermissionState automationState(bool ask, const std::string& bundleID);

// The sentence for a settings pane that could not be opened.
[[nodiscard]] std::string settingsUnavailable(PermissionKind kind);

}  // namespace ToviControl::Permissions
