/*
 * Passes each call it overrides to a shared inner workspace and returns that answer unchanged, so
 * a subclass can replace single calls and leave the rest alone. The counting subclass does so for
 * the five methods that read running apps: each adds one to an atomic counter, then goes straight
 * to the inner workspace. Launching, activating, hiding, observing and the process check go
 * through uncounted.
 */
#pragma once
// A workspace that hands every call to another: the base of the tests'
// own workspaces, which override the calls they change or count; and one
// that counts its reads of the running apps.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviPlatform/Desktop/Workspace.h"

namespace ToviPlatform::Testing {

class ForwardingWorkspace : public ToviPlatform::Workspace {
public:
    using RunningApplication = ToviPlatform::RunningApplication;
    using pid_t32 = ToviPlatform::pid_t32;

    // Shares ownership, so the inner workspace lives at least as long as this wrapper. The pointer
    // must not be null: the methods below use it without a check.
    explicit ForwardingWorkspace(std::shared_ptr<ToviPlatform::Workspace> inner) : inner_(std::move(inner)) {}

    std::vector<RunningApplication> runningApplications() override { return inner_->runningApplications(); }
    std::optional<RunningApplication> runningApplication(pid_t32 pid) override {
        return inner_->runningApplication(pid);
    }
    std::vector<RunningApplication> runningApplications(std::string_view id) override {
        return inner_->runningApplications(id);
    }
    std::optional<RunningApplication> frontmostApplication() override { return inner_->frontmostApplication(); }
    RunningApplication currentApplication() override { return inner_->currentApplication(); }
    bool activate(pid_t32 pid, std::uint32_t options) override { return inner_->activate(pid, options); }
    bool activateFrom(pid_t32 pid, pid_t32 from, std::uint32_t options) override {
        return inner_->activateFrom(pid, from, options);
    }
    void yieldActivation(pid_t32 to) override { inner_->yieldActivation(to); }
    bool hide(pid_t32 pid) override { return inner_->hide(pid); }
    bool unhide(pid_t32 pid) override { return inner_->unhide(pid); }
    bool terminate(pid_t32 pid) override { return inner_->terminate(pid); }
    bool forceTerminate(pid_t32 pid) override { return inner_->forceTerminate(pid); }
    ToviPlatform::SignalResult processExists(pid_t32 pid) override { return inner_->processExists(pid); }
    // The completion is moved on to the inner workspace; nothing here runs it or waits for it.
    void openApplication(std::string_view path, const ToviPlatform::OpenConfiguration& c,
                         ToviPlatform::OpenCompletion done) override {
        inner_->openApplication(path, c, std::move(done));
    }
    void openURLs(const std::vector<std::string>& urls, std::optional<std::string> app,
                  const ToviPlatform::OpenConfiguration& c, ToviPlatform::OpenCompletion done) override {
        inner_->openURLs(urls, std::move(app), c, std::move(done));
    }
    bool openURL(std::string_view url) override { return inner_->openURL(url); }
    std::optional<std::string> applicationPath(std::string_view id) override { return inner_->applicationPath(id); }
    std::optional<std::string> applicationPathToOpen(std::string_view url) override {
        return inner_->applicationPathToOpen(url);
    }
    std::vector<ToviPlatform::InstalledApplication> installedApplications() override {
        return inner_->installedApplications();
    }
    std::optional<ToviPlatform::PlistDict> bundleInfo(std::string_view path) override {
        return inner_->bundleInfo(path);
    }
    // The observer is registered with the inner workspace itself, so its notifications do not pass
    // through a subclass's overrides. The token is the inner one's own, which is why
    // removeObserver can hand it back unchanged.
    ObserverToken addObserver(std::string_view name, std::function<void(const RunningApplication&)> f) override {
        return inner_->addObserver(name, std::move(f));
    }
    void removeObserver(ObserverToken token) override { inner_->removeObserver(token); }

protected:
    // Protected so that subclasses can call it directly; the const pointer keeps the target the
    // same for the wrapper's whole life.
    const std::shared_ptr<ToviPlatform::Workspace> inner_;
};

// Every read of the running apps counted.
class CountingWorkspace : public ForwardingWorkspace {
public:
    using ForwardingWorkspace::ForwardingWorkspace;
    // Atomic so that reads from several threads count without a data race. Nothing here resets it,
    // so to measure one step compare the values before and after.
    std::atomic<int> reads{0};
    // One call adds one, however many apps come back: this followed by frontmostApplication()
    // takes reads from 0 to 2. Calls the inner workspace makes on itself while answering are not
    // counted.
    std::vector<RunningApplication> runningApplications() override {
        ++reads;
        return inner_->runningApplications();
    }
    std::optional<RunningApplication> runningApplication(pid_t32 pid) override {
        ++reads;
        return inner_->runningApplication(pid);
    }
    std::vector<RunningApplication> runningApplications(std::string_view id) override {
        ++reads;
        return inner_->runningApplications(id);
    }
    std::optional<RunningApplication> frontmostApplication() override {
        ++reads;
        return inner_->frontmostApplication();
    }
    RunningApplication currentApplication() override {
        ++reads;
        return inner_->currentApplication();
    }
};

}  // namespace ToviPlatform::Testing
