#pragma once
// What the opening and activation suites read of the workspace: running
// apps by bundle identifier, the frontmost app, the app owning the front
// window, the apps' windows, and opens and program runs waited for.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/tests/ContractSuite.h"

namespace ToviPlatform::Contract {

template <class Harness>
class WorkspaceReads : public BasicContractSuite<Harness> {
protected:
    using Base = BasicContractSuite<Harness>;
    using Base::ax;
    using Base::desk;

    // A fresh stage from the factory, for one case of a table; the last one
    // ends first, so no two stages stand at once.
    void restage() {
        desk.reset();
        Base::harness.reset();
        Base::harness = this->GetParam()();
        desk = Base::harness->desktop();
        ax = &desk->accessibility();
        Base::app = ax->applicationElement(Base::harness->appPid());
    }
    Workspace& workspace() { return desk->workspace(); }
    // The pid of the running app with that bundle identifier (none: not running).
    std::optional<pid_t32> running(const std::string& bundleID) {
        for (const auto& a : workspace().runningApplications(bundleID))
            if (!a.terminated) return a.pid;
        return std::nullopt;
    }
    std::string bundlePath(const std::string& bundleID) {
        return workspace().applicationPath(bundleID).value_or("<none>");
    }
    std::optional<pid_t32> frontPid() {
        auto front = workspace().frontmostApplication();
        return front ? std::optional(front->pid) : std::nullopt;
    }
    // The owner of the frontmost ordinary (layer 0) window on screen.
    std::optional<pid_t32> frontWindowPid() {
        auto rows = desk->windows().copyWindowInfo(WindowListOption::onScreenOnly);
        if (!rows) return std::nullopt;
        for (const auto& row : *rows) {
            auto layer = row.find(std::string(WindowKey::layer));
            auto owner = row.find(std::string(WindowKey::ownerPID));
            if (layer != row.end() && owner != row.end() && layer->second.number() == 0)
                return static_cast<pid_t32>(owner->second.number().value_or(0));
        }
        return std::nullopt;
    }
    // The app's accessibility windows (none when it is not running).
    std::vector<Element> windowsOf(std::optional<pid_t32> pid) {
        std::vector<Element> out;
        if (!pid) return out;
        for (const AttributeValue& w : Base::list(ax->applicationElement(*pid), AXAttr::windows))
            if (const Element* e = w.as<Element>()) out.push_back(*e);
        return out;
    }
    // What an open answers, waited for a bounded time (none: no answer).
    std::optional<OpenOutcome> answerOf(const std::function<void(OpenCompletion)>& start) {
        auto answer = std::make_shared<std::promise<OpenOutcome>>();
        auto once = std::make_shared<std::once_flag>();
        std::future<OpenOutcome> future = answer->get_future();
        start([answer, once](OpenOutcome o) { std::call_once(*once, [&] { answer->set_value(std::move(o)); }); });
        if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
        return future.get();
    }
    std::optional<OpenOutcome> openURL(const std::string& url, std::optional<std::string> app = std::nullopt) {
        return answerOf([&](OpenCompletion done) { workspace().openURLs({url}, app, OpenConfiguration{}, done); });
    }
    std::optional<OpenOutcome> openApp(const std::string& bundleID) {
        return answerOf(
            [&](OpenCompletion done) { workspace().openApplication(bundlePath(bundleID), OpenConfiguration{}, done); });
    }
};

}  // namespace ToviPlatform::Contract
