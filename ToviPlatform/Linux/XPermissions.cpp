#include "ToviPlatform/Linux/XPermissions.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/Linux/XEvents.h"
#include "ToviPlatform/Linux/XScreenCapture.h"
#include "ToviPlatform/System/Log.h"

namespace ToviPlatform::Linux {

namespace {

const Logger& log() {
    static const Logger logger("Tovi", "permissions");
    return logger;
}

constexpr std::string_view accessibilityWord = "accessibility", postWord = "post events", listenWord = "listen events",
                           captureWord = "screen capture";

}  // namespace

XPermissions::XPermissions(Parts parts) : parts_(std::move(parts)) {}

std::optional<std::string> XPermissions::why(std::string_view permission) {
    if (permission == accessibilityWord) {
        if (parts_.accessibility)
            return parts_.accessibility->isProcessTrusted() ? std::nullopt
                                                            : std::optional<std::string>(
                                                                  "the accessibility bus does not answer, or toolkit "
                                                                  "accessibility is off");
        const auto bus = parts_.accessibilityBus ? parts_.accessibilityBus() : std::nullopt;
        if (!bus) return "no accessibility bus runs (the display names none, and AT_SPI_BUS_ADDRESS is not set)";
        return std::nullopt;
    }
    if (permission == postWord) return parts_.events ? parts_.events->cannotPost() : "there is no X display to post to";
    if (permission == listenWord)
        return parts_.events ? parts_.events->cannotListen() : "there is no X display to listen to";
    return parts_.capture ? parts_.capture->unreadable() : "there is no X display to capture";
}

std::vector<MissingPermission> XPermissions::missing() {
    std::vector<MissingPermission> now;
    for (const auto word : {accessibilityWord, postWord, listenWord, captureWord})
        if (auto reason = why(word)) now.push_back({std::string(word), std::move(*reason)});
    for (const auto& m : now)
        if (std::find(told_.begin(), told_.end(), m) == told_.end())
            log().notice("no " + m.permission + " on this desktop: " + m.reason);
    told_ = now;
    return now;
}

bool XPermissions::preflightScreenCaptureAccess() { return !why(captureWord); }

bool XPermissions::requestScreenCaptureAccess() {
    if (const auto reason = why(captureWord)) {
        log().notice("screen capture cannot be had: " + *reason);
        return false;
    }
    return true;
}

bool XPermissions::preflightListenEventAccess() { return !why(listenWord); }

bool XPermissions::requestListenEventAccess() {
    if (const auto reason = why(listenWord)) {
        log().notice("listening to input cannot be had: " + *reason);
        return false;
    }
    return true;
}

AuthorizationStatus XPermissions::captureAuthorizationStatus(CaptureMedia media) {
    return media == CaptureMedia::audio ? AuthorizationStatus::authorized : AuthorizationStatus::restricted;
}

void XPermissions::requestCaptureAccess(CaptureMedia media, std::function<void(bool granted)> completion) {
    if (completion) completion(captureAuthorizationStatus(media) == AuthorizationStatus::authorized);
}

AuthorizationStatus XPermissions::speechAuthorizationStatus() { return AuthorizationStatus::authorized; }

void XPermissions::requestSpeechAuthorization(std::function<void(AuthorizationStatus)> completion) {
    if (completion) completion(AuthorizationStatus::authorized);
}

std::int32_t XPermissions::determinePermissionToAutomate(std::string_view, bool) {
    return AutomationStatus::procNotFound;
}

std::function<std::optional<std::string>()> accessibilityBusOf(const std::optional<std::string>& display) {
    return [display]() -> std::optional<std::string> {
        if (auto x = XConnection::open(display)) {
            const auto value = x->property(x->root(), x->atom("AT_SPI_BUS"), 4096);
            if (value && value->format == 8 && !value->bytes.empty()) return XProperties::utf8Text(value->bytes);
        }
        const char* address = std::getenv("AT_SPI_BUS_ADDRESS");
        if (address && *address) return std::string(address);
        return std::nullopt;
    };
}

}  // namespace ToviPlatform::Linux
