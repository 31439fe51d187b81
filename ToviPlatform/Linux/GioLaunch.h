#pragma once
// Starting an application through GIO's GDesktopAppInfo: the entry read
// once, checked by DesktopEntry.h's rules (an Exec line they refuse starts
// nothing) and handed to GIO as read, which expands the field codes itself
// (a file name is one argument, however it is spelled) and runs the
// program, never a shell. And the types of what is opened, from
// shared-mime-info as GIO reads it.
#include <optional>
#include <string>
#include <vector>

namespace ToviPlatform::Linux {

struct LaunchOutcome {
    // The started process (none for a D-Bus activation, which tells none).
    std::optional<int> pid;
    std::optional<std::string> error;
};

// Starts the application of the entry at `entryPath` with `uris` (none: the
// application alone), on `display` (none: $DISPLAY).
[[nodiscard]] LaunchOutcome launchEntry(const std::string& entryPath, const std::vector<std::string>& uris,
                                        const std::optional<std::string>& display);

// The MIME type of a local file: its name and first bytes as shared-mime-info
// tells them, "inode/directory" for a folder; none when nothing is there.
[[nodiscard]] std::optional<std::string> fileType(const std::string& path);

// Whether the file at `path`, of `type` by its name, holds what its type
// says: false for one named as a kind other than text that holds plain
// text (a "picture" of words); true when its bytes cannot tell.
[[nodiscard]] bool contentFitsType(const std::string& path, const std::string& type);

// Whether `type` is a kind of `supertype` (text/x-csrc is text/plain).
[[nodiscard]] bool typeIsA(const std::string& type, const std::string& supertype);

}  // namespace ToviPlatform::Linux
