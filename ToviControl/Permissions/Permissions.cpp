#include "ToviControl/Permissions/Permissions.h"

#include <memory>
#include <thread>
#include <variant>

#include "ToviCore/Runtime/OneShot.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviControl::Permissions {

namespace {

namespace P = ToviPlatform;

PermissionState fromFlag(bool granted) { return granted ? PermissionState::granted : PermissionState::notDetermined; }

PermissionState fromStatus(P::AuthorizationStatus status) {
    switch (status) {
        case P::AuthorizationStatus::authorized:
            return PermissionState::granted;
        case P::AuthorizationStatus::notDetermined:
            return PermissionState::notDetermined;
        case P::AuthorizationStatus::denied:
        case P::AuthorizationStatus::restricted:
            return PermissionState::denied;
    }
    return PermissionState::notDetermined;
}

PermissionState fromAutomationStatus(std::int32_t status) {
    if (status == P::AutomationStatus::granted) return PermissionState::granted;
    if (status == P::AutomationStatus::eventNotPermitted) return PermissionState::denied;
    return PermissionState::notDetermined;
}

P::CaptureMedia mediaOf(PermissionKind kind) {
    return kind == PermissionKind::camera ? P::CaptureMedia::video : P::CaptureMedia::audio;
}

// Waits for a system completion handler, or for `token`, which answers
// `onCancel`.
template <class T>
T waitForAnswer(const std::shared_ptr<ToviCore::OneShot<T>>& answer, const ToviCore::CancelToken* token, T onCancel) {
    std::optional<std::int64_t> key;
    if (token) key = token->addHandler([answer, onCancel] { answer->resolve(onCancel); });
    T result = answer->wait();
    if (token) token->removeHandler(key);
    return result;
}

}  // namespace

PermissionState state(PermissionKind kind) {
    const auto& desktop = P::desktop();
    switch (kind) {
        case PermissionKind::accessibility:
            return fromFlag(desktop.accessibility().isProcessTrusted());
        case PermissionKind::screenRecording:
            return fromFlag(desktop.permissions().preflightScreenCaptureAccess());
        case PermissionKind::inputMonitoring:
            return fromFlag(desktop.permissions().preflightListenEventAccess());
        case PermissionKind::microphone:
        case PermissionKind::camera:
            return fromStatus(desktop.permissions().captureAuthorizationStatus(mediaOf(kind)));
        case PermissionKind::speechRecognition:
            return fromStatus(desktop.permissions().speechAuthorizationStatus());
        case PermissionKind::automation:
            return automationState(false, automationTarget);
    }
    return PermissionState::notDetermined;
}

PermissionState request(PermissionKind kind, const ToviCore::CancelToken* token) {
    const auto& desktop = P::desktop();
    auto& permissions = desktop.permissions();
    switch (kind) {
        case PermissionKind::accessibility:
            return fromFlag(desktop.accessibility().isProcessTrustedWithOptions(true));
        case PermissionKind::screenRecording:
            return fromFlag(permissions.requestScreenCaptureAccess());
        case PermissionKind::inputMonitoring:
            return fromFlag(permissions.requestListenEventAccess());
        case PermissionKind::microphone:
        case PermissionKind::camera: {
            const auto media = mediaOf(kind);
            if (permissions.captureAuthorizationStatus(media) == P::AuthorizationStatus::notDetermined) {
                auto answered = ToviCore::OneShotSignal::make();
                permissions.requestCaptureAccess(media, [answered](bool) { answered->resolve({}); });
                (void)waitForAnswer(answered, token, std::monostate{});
            }
            return fromStatus(permissions.captureAuthorizationStatus(media));
        }
        case PermissionKind::speechRecognition:
            if (permissions.speechAuthorizationStatus() == P::AuthorizationStatus::notDetermined) {
                auto answered = ToviCore::OneShotSignal::make();
                permissions.requestSpeechAuthorization([answered](P::AuthorizationStatus) { answered->resolve({}); });
                (void)waitForAnswer(answered, token, std::monostate{});
            }
            return fromStatus(permissions.speechAuthorizationStatus());
        case PermissionKind::automation: {
            // Asking may block until the person answers, so never on the caller's thread.
            auto answer = std::make_shared<ToviCore::OneShot<PermissionState>>();
            auto installed = P::currentDesktop();
            std::thread([answer, installed]() mutable {
                const auto status = installed->permissions().determinePermissionToAutomate(automationTarget, true);
                // Let go of the desktop before the caller may move on and tear it down.
                installed.reset();
                answer->resolve(fromAutomationStatus(status));
            }).detach();
            return waitForAnswer(answer, token, PermissionState::notDetermined);
        }
    }
    return PermissionState::notDetermined;
}

bool openSettings(PermissionKind kind) { return P::desktop().workspace().openURL(settingsURL(kind)); }

PermissionState automationState(bool ask, const std::string& bundleID) {
    return fromAutomationStatus(P::desktop().permissions().determinePermissionToAutomate(bundleID, ask));
}

std::string settingsUnavailable(PermissionKind kind) {
    return ToviCore::AssistantName::named("@NAME@ could not open System Settings. Open Privacy & Security, then ") +
           displayName(kind) + ", to change it.";
}

}  // namespace ToviControl::Permissions
