#pragma once
// Preferences domains kept as files: one file per domain, "<domain>.json"
// in a folder of their own ($XDG_CONFIG_HOME/lanternfly/ by default), only
// the person may read (0600 in a 0700 folder), replaced whole in one step on
// every change. A change is made on the file as it is on disk, so values
// another process stored meanwhile are kept.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ToviPlatform/Desktop/Preferences.h"
#include "ToviPlatform/System/Files.h"

namespace ToviPlatform::Linux {

class FilePreferences : public Preferences {
public:
    // $XDG_CONFIG_HOME/lanternfly (or ~/.config/lanternfly).
    [[nodiscard]] static Files::Path defaultFolder();

    explicit FilePreferences(Files::Path folder = defaultFolder());

    // Reads the domain's file again. False when the domain is no valid name.
    bool synchronize(std::string_view domain) override;
    std::optional<PlistValue> copyValue(std::string_view key, std::string_view domain) override;
    // False when the file could not be written (the value is then not
    // stored), the domain is no valid name, or a number is not finite.
    bool setValue(std::string_view key, std::optional<PlistValue> value, std::string_view domain) override;

    // The file of a domain; nothing for a name that is not letters, digits,
    // '.', '-' and '_' (not starting with '.').
    [[nodiscard]] std::optional<Files::Path> fileFor(std::string_view domain) const;

private:
    // The domain's values as the file holds them now; a file that cannot be
    // read is moved aside and the domain starts empty.
    PlistDict readLocked(const Files::Path& file);
    const PlistDict& cachedLocked(std::string_view domain, const Files::Path& file);

    Files::Path folder_;
    std::mutex lock_;
    std::map<std::string, PlistDict, std::less<>> cache_;  // guarded by lock_
};

}  // namespace ToviPlatform::Linux
