#pragma once
// The privacy permissions the system checks: screen capture, listening to
// input events, capture devices (microphone, camera), speech recognition
// and Apple-event automation. Accessibility trust is the accessibility
// facility's (isProcessTrusted); posting events is the events facility's
// (preflightPostEventAccess).
#include <cstdint>
#include <functional>
#include <string_view>

namespace ToviPlatform {

// AVAuthorizationStatus / SFSpeechRecognizerAuthorizationStatus.
enum class AuthorizationStatus : std::int32_t { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };
enum class CaptureMedia { audio, video };

// AEDeterminePermissionToAutomateTarget results.
namespace AutomationStatus {
inline constexpr std::int32_t granted = 0;
inline constexpr std::int32_t procNotFound = -600;
inline constexpr std::int32_t eventNotPermitted = -1743;  // the person refused
inline constexpr std::int32_t wouldRequireUserConsent = -1744;
}  // namespace AutomationStatus

class Permissions {
public:
    virtual ~Permissions() = default;
    [[nodiscard]] virtual bool preflightScreenCaptureAccess() = 0;
    virtual bool requestScreenCaptureAccess() = 0;
    [[nodiscard]] virtual bool preflightListenEventAccess() = 0;
    virtual bool requestListenEventAccess() = 0;
    [[nodiscard]] virtual AuthorizationStatus captureAuthorizationStatus(CaptureMedia media) = 0;
    // Prompts when not determined; the completion gets whether it was granted.
    virtual void requestCaptureAccess(CaptureMedia media, std::function<void(bool granted)> completion) = 0;
    [[nodiscard]] virtual AuthorizationStatus speechAuthorizationStatus() = 0;
    virtual void requestSpeechAuthorization(std::function<void(AuthorizationStatus)> completion) = 0;
    // Whether this process may send Apple events to the app of the bundle
    // identifier; with `ask` the system may prompt (and block meanwhile).
    virtual std::int32_t determinePermissionToAutomate(std::string_view bundleIdentifier, bool ask) = 0;
};

}  // namespace ToviPlatform
