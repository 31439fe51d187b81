#pragma once
// The app started as the person logs in to their desktop: an XDG autostart
// entry of its own, com.lanternfly.app.desktop in the autostart folder of
// the person's configuration ($XDG_CONFIG_HOME, else ~/.config), written
// when the person turns it on and removed when they turn it off.
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/System/Files.h"

namespace ToviPlatform::Linux {

class LoginStart {
public:
    // What starts: the program (an absolute path) with its arguments.
    struct Entry {
        Files::Path program;
        std::vector<std::string> arguments;
    };

    // The autostart folder under `configFolder`; none: the person's.
    explicit LoginStart(std::optional<Files::Path> configFolder = std::nullopt);

    [[nodiscard]] const Files::Path& path() const { return path_; }
    // The entry is there and not hidden.
    [[nodiscard]] bool enabled() const;
    // False when the entry cannot be written.
    bool enable(const Entry& entry) const;
    // False when an entry there cannot be removed.
    bool disable() const;

    // The entry's text: a desktop entry that starts `entry` (its Exec line
    // quoted by the rules of desktop entries, so no argument is
    // read as a field code or split).
    [[nodiscard]] static std::string entryText(const Entry& entry);

private:
    Files::Path path_;
};

}  // namespace ToviPlatform::Linux
