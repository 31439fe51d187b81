#pragma once
// What this desktop lets the agent do, each missing one told with its
// reason: accessibility (the accessibility facility's trust when it has
// one, else an accessibility bus named by the X root's AT_SPI_BUS or
// $AT_SPI_BUS_ADDRESS), posting events (XTest), listening to input
// (XInput 2.2) and screen capture (the root's pixels can be read). Nothing
// here asks the person: a missing one stays missing until the desktop has
// it. The microphone needs no consent here and speech is recognised on the
// device (both authorised); there is no camera, and no Apple events (no
// program takes them, as for a missing one).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Desktop/Accessibility.h"
#include "ToviPlatform/Desktop/Permissions.h"

namespace ToviPlatform::Linux {

class XEvents;
class XScreenCapture;

// A permission this desktop lacks, and why.
struct MissingPermission {
    std::string permission;  // "accessibility", "post events", "listen events", "screen capture"
    std::string reason;
    bool operator==(const MissingPermission&) const = default;
};

class XPermissions : public Permissions {
public:
    struct Parts {
        std::shared_ptr<XEvents> events;          // none: events cannot be posted or heard
        std::shared_ptr<XScreenCapture> capture;  // none: the screen cannot be read
        std::shared_ptr<Accessibility> accessibility;
        // The accessibility bus's address as the desktop names it; none when it names none.
        std::function<std::optional<std::string>()> accessibilityBus;
    };
    explicit XPermissions(Parts parts);

    bool preflightScreenCaptureAccess() override;
    bool requestScreenCaptureAccess() override;
    bool preflightListenEventAccess() override;
    bool requestListenEventAccess() override;
    AuthorizationStatus captureAuthorizationStatus(CaptureMedia media) override;
    void requestCaptureAccess(CaptureMedia media, std::function<void(bool granted)> completion) override;
    AuthorizationStatus speechAuthorizationStatus() override;
    void requestSpeechAuthorization(std::function<void(AuthorizationStatus)> completion) override;
    std::int32_t determinePermissionToAutomate(std::string_view bundleIdentifier, bool ask) override;

    // Each of the four this desktop lacks now, with its reason; each newly
    // missing one is logged with it too.
    [[nodiscard]] std::vector<MissingPermission> missing();

private:
    [[nodiscard]] std::optional<std::string> why(std::string_view permission);
    Parts parts_;
    std::vector<MissingPermission> told_;
};

// The accessibility bus an X display names: its root's AT_SPI_BUS, else
// $AT_SPI_BUS_ADDRESS; none when neither does.
[[nodiscard]] std::function<std::optional<std::string>()> accessibilityBusOf(const std::optional<std::string>& display);

}  // namespace ToviPlatform::Linux
