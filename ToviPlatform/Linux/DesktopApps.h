#pragma once
// The applications installed on this machine: the desktop entries of the
// applications folders of $XDG_DATA_HOME and $XDG_DATA_DIRS, in that order,
// the first file of an id standing for it (a Hidden one takes the id out).
// Shown are the entries of applications that are neither NoDisplay nor
// meant for another desktop (OnlyShowIn, NotShowIn against
// XDG_CURRENT_DESKTOP), whose TryExec program is there. A broken or
// unreadable entry is left out and logged with why, once.
//
// The folders are watched (inotify, on a thread of the index's own that
// its end joins): a change reads them again and tells the watchers, so what
// is installed follows what is on disk.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ToviPlatform/Linux/DesktopEntry.h"
#include "ToviPlatform/System/Files.h"

namespace ToviPlatform::Linux {

struct DesktopAppsChoices {
    // The applications folders, most binding first; none: the environment's.
    std::optional<std::vector<Files::Path>> folders;
    // The person's languages; none: personLanguages().
    std::optional<std::vector<std::string>> languages;
    // The desktop's names; none: XDG_CURRENT_DESKTOP's.
    std::optional<std::vector<std::string>> currentDesktops;
    // Whether changes on disk are followed.
    bool watch = true;
};

class DesktopApps {
public:
    using Choices = DesktopAppsChoices;
    using Token = std::uint64_t;

    // $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS' (or
    // /usr/local/share and /usr/share), each once.
    [[nodiscard]] static std::vector<Files::Path> applicationFolders();
    // XDG_CURRENT_DESKTOP's names.
    [[nodiscard]] static std::vector<std::string> currentDesktops();

    explicit DesktopApps(Choices choices = {});
    ~DesktopApps();
    DesktopApps(const DesktopApps&) = delete;
    DesktopApps& operator=(const DesktopApps&) = delete;

    // The shown entries, in the folders' order.
    [[nodiscard]] std::vector<DesktopEntry> entries() const;
    [[nodiscard]] std::optional<DesktopEntry> entry(std::string_view id) const;
    // The shown entry read from that file.
    [[nodiscard]] std::optional<DesktopEntry> entryAt(std::string_view path) const;
    [[nodiscard]] const std::vector<std::string>& desktops() const { return desktops_; }

    // Calls `changed` after each reading that found other entries (on the
    // watch's thread, or the caller's of rescan), until unwatch returns.
    [[nodiscard]] Token watch(std::function<void()> changed);
    void unwatch(Token token);
    // Reads the folders again now.
    void rescan();

private:
    void watchLoop();
    void addWatches();

    Choices choices_;
    std::vector<Files::Path> folders_;
    std::vector<std::string> languages_;
    std::vector<std::string> desktops_;
    mutable std::mutex lock_;
    std::vector<DesktopEntry> entries_;
    std::set<std::string> told_;  // the broken files already logged, with why
    std::map<Token, std::function<void()>> watchers_;
    Token nextToken_ = 1;
    std::mutex scanning_;           // one reading at a time
    std::recursive_mutex telling_;  // held while the watchers are told
    int inotify_ = -1;
    int wake_ = -1;
    std::thread thread_;
};

}  // namespace ToviPlatform::Linux
