#pragma once
// Apps as one small record, whether a process is still there before
// anything is sent to it, and where an app's bundle is now. Whether a
// process lives is asked afresh on every call: a process that exits between
// two calls is gone for the second.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Desktop/Workspace.h"

namespace ToviAct {

class ActContext;

// An installed or running app.
struct AppEntry {
    std::string name;
    std::optional<std::string> path;  // the application bundle
    std::optional<std::string> bundleID;
    std::optional<std::int32_t> pid;  // absent for an app that is only installed
    bool isHelper = false;
    // What a desktop entry says besides the name: its GenericName and
    // Keywords, and its Categories ("TextEditor"); a Mac's bundles say none.
    std::vector<std::string> otherNames;
    std::vector<std::string> categories;

    bool operator==(const AppEntry&) const = default;
};

// One running process of an app while an instance is chosen.
struct AppInstance {
    std::int32_t pid = 0;
    bool terminated = false;
    bool alive = false;
    std::optional<ToviPlatform::Date> launched;

    bool operator==(const AppInstance&) const = default;
};

namespace ProcessLiveness {

// The null signal: alive when it reaches the process or the process is
// another user's; never sent to a pid below 1.
[[nodiscard]] bool isAlive(std::int32_t pid);
// Of the live instances, the one launched last (undated counts as the
// distant past; the first listed wins a tie).
[[nodiscard]] std::optional<std::int32_t> pick(const std::vector<AppInstance>& instances);
// The live running instance of an app, by bundle identifier, else (only when
// nothing runs under the identifier) by bundle location.
[[nodiscard]] std::optional<ToviPlatform::RunningApplication> liveInstance(const std::optional<std::string>& bundleID,
                                                                           const std::optional<std::string>& path);
// The running application of a pid while its process lives; its record
// from the action's list of running apps when there is a context.
[[nodiscard]] std::optional<ToviPlatform::RunningApplication> app(std::int32_t pid, ActContext* context = nullptr);
// The bundle to open for an app: a stored path while a bundle is there, else
// the one the desktop gives for the bundle identifier; the stored path when
// neither is found (opening it then says why it cannot).
[[nodiscard]] std::optional<std::string> bundleToOpen(const std::optional<std::string>& stored,
                                                      const std::optional<std::string>& bundleID);

}  // namespace ProcessLiveness
}  // namespace ToviAct
