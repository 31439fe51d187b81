#pragma once
// What the server-hours driver reads and drives of the model server: its
// state and flags, a check, and a start on a host. MonitorHoursTarget is
// the real one over ModelServerMonitor; the start itself comes in as a
// function so the driver does not depend on how a start runs. Main
// executor only.
#include <functional>
#include <optional>
#include <string>

#include "ToviKit/ModelServer/ModelServerMonitor.h"
#include "ToviUI/Values/UIChoices.h"
#include "ToviUI/Values/UIModelServer.h"

namespace ToviKit {

class ServerHoursTarget {
public:
    virtual ~ServerHoursTarget() = default;
    // The configured server is the app's own and can be started.
    [[nodiscard]] virtual bool canStart() const = 0;
    [[nodiscard]] virtual ToviUI::UIModelServer state() const = 0;
    // A start is running.
    [[nodiscard]] virtual bool isStarting() const = 0;
    // A failed start is being held for a retry.
    [[nodiscard]] virtual bool retryHold() const = 0;
    [[nodiscard]] virtual ToviUI::UIServerHost host() const = 0;
    // Absent before the first start.
    [[nodiscard]] virtual std::optional<ToviUI::UIServerHost> lastStartHost() const = 0;
    // Begins a check of the server (or joins the running one) and calls
    // `done` on the main executor when it ends; false when none began.
    virtual bool check(std::function<void()> done) = 0;
    // Begins a start on `on`; isStarting() is true afterwards exactly when
    // it really began. How it ends comes back as state changes.
    virtual void start(ToviUI::UIServerHost on) = 0;
    // Ends a running start or a retry hold, without a notice.
    virtual void cancelStart() = 0;
    // Shows `text` as the start's progress and holds for a retry.
    virtual void holdForRetry(const std::string& text) = 0;
};

// The monitor as the driver's target. `start` begins a start on a host
// through the monitor (setting its starting flag when it begins); left
// out, no start ever begins.
class MonitorHoursTarget : public ServerHoursTarget {
public:
    MonitorHoursTarget(ModelServerMonitor& monitor, std::function<void(ToviUI::UIServerHost)> start)
        : monitor_(monitor), start_(std::move(start)) {}

    [[nodiscard]] bool canStart() const override { return monitor_.canStart(); }
    [[nodiscard]] ToviUI::UIModelServer state() const override { return monitor_.state(); }
    [[nodiscard]] bool isStarting() const override { return monitor_.isStarting(); }
    [[nodiscard]] bool retryHold() const override { return monitor_.retryHold(); }
    [[nodiscard]] ToviUI::UIServerHost host() const override { return monitor_.host; }
    [[nodiscard]] std::optional<ToviUI::UIServerHost> lastStartHost() const override {
        return monitor_.lastStartHost();
    }
    bool check(std::function<void()> done) override {
        auto task = monitor_.checkTask();
        if (!task) return false;
        task->whenDone([done = std::move(done)](const ModelServerMonitor::PassEnded&) { done(); });
        return true;
    }
    void start(ToviUI::UIServerHost on) override {
        if (start_) start_(on);
    }
    void cancelStart() override { monitor_.cancelStart(std::nullopt); }
    void holdForRetry(const std::string& text) override { monitor_.holdForRetry(text); }

private:
    ModelServerMonitor& monitor_;
    std::function<void(ToviUI::UIServerHost)> start_;
};

}  // namespace ToviKit
