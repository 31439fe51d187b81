#pragma once
// The host's input as the suites expect it of a desktop: a post returns
// once the app in front has handled it. X gives no such post (XTest's
// events reach the app's queue, perhaps by way of the window manager, and
// it handles them in its own time), so each post is followed by a round
// trip on the posting connection, which leaves the events with the server,
// and then by `handled`, told how many presses and releases of buttons 1 to
// 3 were posted in all, which waits for the app to say it has had them and
// handled everything before.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "ToviPlatform/Desktop/Events.h"

namespace ToviPlatform::Linux {

class AppHandledEvents : public Events {
public:
    AppHandledEvents(std::shared_ptr<Events> real, std::function<void(std::uint64_t buttons)> handled)
        : real_(std::move(real)), handled_(std::move(handled)) {}

    std::optional<EventSource> createEventSource(std::int32_t stateID) override {
        return real_->createEventSource(stateID);
    }
    void post(EventTapLocation location, const Event& event) override {
        real_->post(location, event);
        waitForTheApp(event);
    }
    void postToPid(pid_t32 pid, const Event& event) override {
        real_->postToPid(pid, event);
        waitForTheApp(event);
    }
    bool preflightPostEventAccess() override { return real_->preflightPostEventAccess(); }
    bool requestPostEventAccess() override { return real_->requestPostEventAccess(); }
    Point pointerLocation() override { return real_->pointerLocation(); }
    std::uint64_t flagsState(std::int32_t stateID) override { return real_->flagsState(stateID); }
    bool keyState(std::int32_t stateID, std::uint16_t keyCode) override { return real_->keyState(stateID, keyCode); }
    std::shared_ptr<EventTap> createListenOnlyTap(EventTapLocation location, std::uint64_t mask,
                                                  EventTap::Callback callback) override {
        return real_->createListenOnlyTap(location, mask, std::move(callback));
    }

private:
    void waitForTheApp(const Event& posted) {
        (void)real_->pointerLocation();  // a round trip: the server has the events
        std::lock_guard lock(mutex_);
        for (auto type : {EventType::leftMouseDown, EventType::leftMouseUp, EventType::rightMouseDown,
                          EventType::rightMouseUp, EventType::otherMouseDown, EventType::otherMouseUp})
            if (posted.type == type) ++buttons_;
        handled_(buttons_);
    }

    std::shared_ptr<Events> real_;
    std::function<void(std::uint64_t)> handled_;
    std::mutex mutex_;
    std::uint64_t buttons_ = 0;  // presses and releases posted
};

}  // namespace ToviPlatform::Linux
