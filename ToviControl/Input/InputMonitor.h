#pragma once
// Watches the person's keyboard and pointer through a listen-only event tap
// and derives Escape presses, takeovers and the person's activity. The tap's
// events are handled, and all three handlers called, on the monitor's own
// thread ("<name> input monitor"); events marked with the agent's tag
// never count as the person's input.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ToviControl/Input/TakeoverDetector.h"
#include "ToviControl/Input/UserActivity.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/Geometry.h"

namespace ToviControl {

class InputMonitor {
public:
    inline static const std::string threadLabel = ToviCore::AssistantName::named("@NAME@ input monitor");

    // `uptime` stamps every event and paces the activity reports; `sleeper`
    // waits against it. Both must outlive the monitor.
    InputMonitor(const ToviCore::Clock& uptime, ToviCore::Sleeper& sleeper);
    ~InputMonitor();
    InputMonitor(const InputMonitor&) = delete;
    InputMonitor& operator=(const InputMonitor&) = delete;

    // Handlers run on the monitor thread and must hop to their own queue;
    // they may stop the monitor, but not start it.
    void setOnEscape(std::function<void()> handler);
    void setOnUserActivity(std::function<void(UserActivity)> handler);
    void setOnTakeover(std::function<void(std::string)> handler);

    bool armed() const;
    void setArmed(bool armed);
    // A copy of the detector. Writing keeps the current armed flag and
    // motion grace.
    TakeoverDetector detectorSettings() const;
    void setDetectorSettings(const TakeoverDetector& settings);

    bool isRunning() const;
    // True when running afterwards: needs Input Monitoring or Accessibility
    // access and a tap the system grants. Blocks until the thread runs.
    bool start();
    void stop();

    void suspendTakeover();
    void resumeTakeover();
    // Pointer moves in the next `seconds` are no takeover.
    void graceMotion(double seconds);
    // The agent is about to put the pointer at `point`.
    void expectWarp(ToviPlatform::Point point);

    // Waits until every event tapped before the call has been handled and
    // every activity report already due has gone out (or the monitor
    // stopped); false after `realSeconds` without that.
    [[nodiscard]] bool waitUntilHandled(double realSeconds = 10) const;

    struct Shared;

private:
    void joinRetired();

    const ToviCore::Clock& uptime_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace ToviControl
