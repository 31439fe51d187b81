#pragma once
// The workspace of an X display: the running applications are the
// processes that own managed windows (_NET_WM_PID) or an application on
// the accessibility bus, and those the workspace started, until they end.
// Each is named by its desktop entry (DesktopApps): the entry's id as its
// bundle identifier, its Name in the person's language, its file as the
// bundle path, its Categories; an app of no entry takes its window's
// WM_CLASS (the instance as its identifier, the class as its name). It is
// regular when it has an ordinary window; hidden when every such window is
// minimised; active when it owns _NET_ACTIVE_WINDOW; its launch date and
// program come from /proc.
//
// Commands speak as a pager does: activate and unhide map a minimised
// window again and send _NET_ACTIVE_WINDOW (source 2); hide minimises
// (WM_CHANGE_STATE); terminate sends each window _NET_CLOSE_WINDOW;
// forceTerminate sends SIGKILL through a pidfd, only to a process of this
// user. A pid whose process is not the one the last look saw (it started
// at another time) is refused by both. Launching and opening go through
// GIO (GioLaunch.h), the handler of a type from the default applications
// lists (MimeApps.h). An open answers once the app shows a new window (and
// has come forward, when it activates), or after `launchSeconds`.
//
// A thread of the workspace's own hears the window manager's property
// changes and the processes' ends, and tells the observers (launch,
// terminate, activate, hide, unhide) on it; its end joins it. A change of
// the installed applications is told on the index's own watch thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/Workspace.h"
#include "ToviPlatform/Linux/DesktopApps.h"
#include "ToviPlatform/Linux/ProcessFacts.h"
#include "ToviPlatform/Linux/XWindows.h"

namespace ToviPlatform::Linux {

// What a window and its process tell of the app they are.
struct WindowOwner {
    std::string appId;     // _GTK_APPLICATION_ID
    std::string instance;  // WM_CLASS
    std::string className;
    std::string executable;   // /proc/<pid>/exe
    std::string processName;  // /proc/<pid>/comm
};
// The entry of the app, the first of `entries` by the most telling sign:
// the application id, StartupWMClass, the id as the class, the id's last
// part as the class, the Exec program as the process's; none when none fits.
[[nodiscard]] const DesktopEntry* entryFor(const WindowOwner& owner, const std::vector<DesktopEntry>& entries);

struct XWorkspaceChoices {
    // The display named, or $DISPLAY.
    std::optional<std::string> display;
    // The installed applications; none: this host's, watched.
    std::shared_ptr<DesktopApps> apps;
    // Whether the accessibility bus's applications count as running.
    bool accessibilityApps = true;
    // How long an open waits for the app's window.
    double launchSeconds = 10;
    // What /proc tells of a process (tests stand in for it).
    std::function<std::optional<ProcessFacts>(std::int32_t pid)> facts;
};

class XWorkspace : public Workspace {
public:
    using Choices = XWorkspaceChoices;
    // Null when the display cannot be reached, with the reason in `why`.
    [[nodiscard]] static std::shared_ptr<XWorkspace> open(Choices choices = {}, std::string* why = nullptr);
    ~XWorkspace() override;
    XWorkspace(const XWorkspace&) = delete;
    XWorkspace& operator=(const XWorkspace&) = delete;

    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> runningApplication(pid_t32 pid) override;
    std::vector<RunningApplication> runningApplications(std::string_view bundleIdentifier) override;
    std::optional<RunningApplication> frontmostApplication() override;
    RunningApplication currentApplication() override;

    bool activate(pid_t32 pid, std::uint32_t options) override;
    bool activateFrom(pid_t32 pid, pid_t32 from, std::uint32_t options) override;
    void yieldActivation(pid_t32 to) override;
    bool hide(pid_t32 pid) override;
    bool unhide(pid_t32 pid) override;
    bool terminate(pid_t32 pid) override;
    bool forceTerminate(pid_t32 pid) override;
    SignalResult processExists(pid_t32 pid) override;

    void openApplication(std::string_view path, const OpenConfiguration& configuration,
                         OpenCompletion completion) override;
    void openURLs(const std::vector<std::string>& urls, std::optional<std::string> applicationPath,
                  const OpenConfiguration& configuration, OpenCompletion completion) override;
    bool openURL(std::string_view url) override;
    std::optional<std::string> applicationPath(std::string_view bundleIdentifier) override;
    std::optional<std::string> applicationPathToOpen(std::string_view url) override;

    std::vector<InstalledApplication> installedApplications() override;
    std::optional<PlistDict> bundleInfo(std::string_view path) override;

    ObserverToken addObserver(std::string_view notification,
                              std::function<void(const RunningApplication&)> callback) override;
    void removeObserver(ObserverToken token) override;

    // The installed applications it names apps by.
    [[nodiscard]] const std::shared_ptr<DesktopApps>& apps() const;

    struct State;

private:
    explicit XWorkspace(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// The info a desktop entry gives as an application bundle's: CFBundleName,
// CFBundleIdentifier, CFBundlePackageType "APPL", CFBundleExecutable, and
// its GenericName, Keywords and Categories.
[[nodiscard]] PlistDict bundleInfoOf(const DesktopEntry& entry);

}  // namespace ToviPlatform::Linux
