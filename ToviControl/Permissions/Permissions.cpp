#include "ToviControl/Permissions/Permissions.h"

#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include "ToviCore/Runtime/OneShot.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/System/Dispatch.h"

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

// The automation prompt, asked on a queue of its own: the system may block
// until the person answers, and a cancelled request returns before that. One
// is open at a time; a request while it is open waits for that answer. It is
// the process's, like the prompt on the screen: made once and never
// destroyed, like the process's thread pool, and each job holds what it
// reads (the desktop it asks on).
struct AutomationPrompt {
    struct Open {
        std::shared_ptr<const P::Desktop> desktop;
        std::vector<std::shared_ptr<ToviCore::OneShot<PermissionState>>> waiting;
    };
    std::mutex lock;
    std::shared_ptr<Open> open;  // the prompt open now, if any
    ToviPlatform::SerialQueue queue{"tovi.permission"};

    static AutomationPrompt& shared() {
        static auto* prompt = new AutomationPrompt();
        return *prompt;
    }

    // The answer, or notDetermined when `token` is cancelled first.
    PermissionState ask(const ToviCore::CancelToken* token);
};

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

PermissionState AutomationPrompt::ask(const ToviCore::CancelToken* token) {
    auto answer = std::make_shared<ToviCore::OneShot<PermissionState>>();
    {
        std::lock_guard<std::mutex> guard(lock);
        auto installed = P::currentDesktop();
        if (!open || open->desktop != installed) {
            auto asking = std::make_shared<Open>(Open{.desktop = installed, .waiting = {}});
            open = asking;
            queue.async([this, asking] {
                auto desktop = asking->desktop;
                const auto status = desktop->permissions().determinePermissionToAutomate(automationTarget, true);
                std::vector<std::shared_ptr<ToviCore::OneShot<PermissionState>>> answered;
                {
                    std::lock_guard<std::mutex> guard(lock);
                    if (open == asking) open.reset();
                    answered.swap(asking->waiting);
                    // Let go of the desktop before the callers may move on and tear it down.
                    asking->desktop.reset();
                }
                desktop.reset();
                for (const auto& a : answered) a->resolve(fromAutomationStatus(status));
            });
        }
        open->waiting.push_back(answer);
    }
    return waitForAnswer(answer, token, PermissionState::notDetermined);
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
        case PermissionKind::automation:
            // Asking may block until the person answers, so never on the caller's thread.
            return AutomationPrompt::shared().ask(token);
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
