#pragma once
// The screen's and the session's comings and goings: the screen locked and
// unlocked, the displays asleep and awake, the session switched away and
// back, the machine about to sleep. Each notice is named by the
// notification it stands for. (Waking from sleep is WakeEvents'.)
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "ToviPlatform/Desktop/RunLoop.h"
#include "ToviPlatform/Desktop/Watchers.h"

namespace ToviPlatform {

enum class SessionNotice {
    screenLocked,
    screenUnlocked,
    screensDidSleep,
    screensDidWake,
    sessionDidResignActive,
    sessionDidBecomeActive,
    willSleep,
};

inline constexpr SessionNotice allSessionNotices[] = {
    SessionNotice::screenLocked,   SessionNotice::screenUnlocked,         SessionNotice::screensDidSleep,
    SessionNotice::screensDidWake, SessionNotice::sessionDidResignActive, SessionNotice::sessionDidBecomeActive,
    SessionNotice::willSleep,
};

[[nodiscard]] constexpr std::string_view rawValue(SessionNotice notice) {
    switch (notice) {
        case SessionNotice::screenLocked:
            return "com.apple.screenIsLocked";
        case SessionNotice::screenUnlocked:
            return "com.apple.screenIsUnlocked";
        case SessionNotice::screensDidSleep:
            return "NSWorkspaceScreensDidSleepNotification";
        case SessionNotice::screensDidWake:
            return "NSWorkspaceScreensDidWakeNotification";
        case SessionNotice::sessionDidResignActive:
            return "NSWorkspaceSessionDidResignActiveNotification";
        case SessionNotice::sessionDidBecomeActive:
            return "NSWorkspaceSessionDidBecomeActiveNotification";
        case SessionNotice::willSleep:
            return "NSWorkspaceWillSleepNotification";
    }
    return {};
}

[[nodiscard]] constexpr std::optional<SessionNotice> sessionNoticeFromRaw(std::string_view raw) {
    for (const auto notice : allSessionNotices)
        if (rawValue(notice) == raw) return notice;
    return std::nullopt;
}

class SessionEvents {
public:
    virtual ~SessionEvents() = default;
    // Each notice from now on, on `runLoop`.
    [[nodiscard]] virtual std::shared_ptr<Watch> watch(RunLoop runLoop,
                                                       std::function<void(const SessionNotice&)> handler) = 0;
};

}  // namespace ToviPlatform
