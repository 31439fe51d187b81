#pragma once
// The workspace: running applications, the frontmost one, activating,
// hiding, quitting and launching them, opening URLs and files, the
// workspace's notifications and the installed-application index.
//
// Completion handlers may run on any thread, possibly before the call that
// started them returns; callers wait through a one-shot slot. Pids are the
// back-end's: a simulated desktop's processes exist only inside it, so
// process checks go through processExists, never through kill().
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Desktop/AXTypes.h"
#include "ToviPlatform/Desktop/PropertyList.h"

namespace ToviPlatform {

// NSApplicationActivationPolicy.
enum class ActivationPolicy : std::int32_t { regular = 0, accessory = 1, prohibited = 2 };

// One running application (NSRunningApplication), as read now.
struct RunningApplication {
    pid_t32 pid = 0;
    std::optional<std::string> localizedName;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> bundlePath;  // the bundle URL's path
    std::optional<std::string> executablePath;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    bool hidden = false;
    bool terminated = false;
    bool active = false;
    bool finishedLaunching = true;
    std::optional<Date> launchDate;
    // What kind of app it is, in the words of its desktop entry's
    // Categories ("TerminalEmulator", "WebBrowser"); a Mac's apps tell none.
    std::vector<std::string> categories;
    bool operator==(const RunningApplication&) const = default;
};

// NSApplicationActivationOptions bits.
namespace ActivationOptions {
inline constexpr std::uint32_t none = 0;
inline constexpr std::uint32_t activateAllWindows = 1;
inline constexpr std::uint32_t activateIgnoringOtherApps = 2;
}  // namespace ActivationOptions

// NSWorkspaceOpenConfiguration.
struct OpenConfiguration {
    bool activates = true;
    bool addsToRecentItems = true;
    bool hides = false;
    std::vector<std::string> arguments;
};

// The answer of an open: the started or used application's pid, or the
// error's localized description.
struct OpenOutcome {
    std::optional<pid_t32> pid;
    std::optional<std::string> error;
};
using OpenCompletion = std::function<void(OpenOutcome)>;

// Workspace notification names.
namespace WorkspaceNotification {
inline constexpr std::string_view didLaunchApplication = "NSWorkspaceDidLaunchApplicationNotification";
inline constexpr std::string_view didTerminateApplication = "NSWorkspaceDidTerminateApplicationNotification";
inline constexpr std::string_view didActivateApplication = "NSWorkspaceDidActivateApplicationNotification";
inline constexpr std::string_view didHideApplication = "NSWorkspaceDidHideApplicationNotification";
inline constexpr std::string_view didUnhideApplication = "NSWorkspaceDidUnhideApplicationNotification";
// The installed applications changed (an app put on or taken off the
// machine); its application record is empty. A Mac's workspace tells none.
inline constexpr std::string_view didChangeInstalledApplications = "ToviInstalledApplicationsDidChangeNotification";
}  // namespace WorkspaceNotification

// An application bundle on disk: its path and its Info.plist (absent when
// it has none or it cannot be read).
struct InstalledApplication {
    std::string path;
    std::optional<PlistDict> info;
    bool operator==(const InstalledApplication&) const = default;
};

// Result of the null signal (kill with signal 0): 0 when the process
// exists, EPERM when it exists but is another user's, ESRCH when gone.
using SignalResult = int;

class Workspace {
public:
    virtual ~Workspace() = default;
    using ObserverToken = std::uint64_t;

    // In the system's order.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    virtual std::optional<RunningApplication> runningApplication(pid_t32 pid) = 0;
    virtual std::vector<RunningApplication> runningApplications(std::string_view bundleIdentifier) = 0;
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // This process (NSRunningApplication.currentApplication).
    virtual RunningApplication currentApplication() = 0;

    // activateWithOptions:; true when the request was taken (not that the
    // app came forward: callers wait on frontmostApplication).
    virtual bool activate(pid_t32 pid, std::uint32_t options) = 0;
    // activateFromApplication:options:.
    virtual bool activateFrom(pid_t32 pid, pid_t32 from, std::uint32_t options) = 0;
    // yieldActivationToApplication: of this process.
    virtual void yieldActivation(pid_t32 to) = 0;
    virtual bool hide(pid_t32 pid) = 0;
    virtual bool unhide(pid_t32 pid) = 0;
    virtual bool terminate(pid_t32 pid) = 0;
    virtual bool forceTerminate(pid_t32 pid) = 0;
    // The null signal to a process.
    virtual SignalResult processExists(pid_t32 pid) = 0;

    // openApplicationAtURL:configuration:completionHandler:.
    virtual void openApplication(std::string_view path, const OpenConfiguration& configuration,
                                 OpenCompletion completion) = 0;
    // openURLs:withApplicationAtURL:configuration:completionHandler: (no
    // application: each URL's default handler).
    virtual void openURLs(const std::vector<std::string>& urls, std::optional<std::string> applicationPath,
                          const OpenConfiguration& configuration, OpenCompletion completion) = 0;
    // openURL: (also file URLs); true when a handler took it.
    virtual bool openURL(std::string_view url) = 0;
    // URLForApplicationWithBundleIdentifier:, as a path.
    virtual std::optional<std::string> applicationPath(std::string_view bundleIdentifier) = 0;
    // URLForApplicationToOpenURL:, as a path.
    virtual std::optional<std::string> applicationPathToOpen(std::string_view url) = 0;

    // The application bundles of the application folders and the search
    // index, in scan order.
    virtual std::vector<InstalledApplication> installedApplications() = 0;
    // The Info.plist of the bundle at `path`.
    virtual std::optional<PlistDict> bundleInfo(std::string_view path) = 0;

    // Notifications (WorkspaceNotification names) with the application they
    // are about; callbacks run on the thread that caused them.
    virtual ObserverToken addObserver(std::string_view notification,
                                      std::function<void(const RunningApplication&)> callback) = 0;
    virtual void removeObserver(ObserverToken token) = 0;
};

}  // namespace ToviPlatform
