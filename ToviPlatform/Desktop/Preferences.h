#pragma once
// Preferences domains (CFPreferences): values by key in a domain, such as
// the Dock's "persistent-apps" in "com.apple.dock", or the global
// "InitialKeyRepeat" and "KeyRepeat". The program's own settings domain
// lives here too.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviPlatform/Desktop/PropertyList.h"

namespace ToviPlatform {

namespace PreferencesDomain {
inline constexpr std::string_view dock = "com.apple.dock";
inline constexpr std::string_view global = "NSGlobalDomain";  // kCFPreferencesAnyApplication
inline constexpr std::string_view lanternfly = "com.lanternfly.app";
}  // namespace PreferencesDomain

namespace PreferencesKey {
inline constexpr std::string_view persistentApps = "persistent-apps";
inline constexpr std::string_view initialKeyRepeat = "InitialKeyRepeat";
inline constexpr std::string_view keyRepeat = "KeyRepeat";
}  // namespace PreferencesKey

class Preferences {
public:
    virtual ~Preferences() = default;
    // CFPreferencesAppSynchronize: stores this facility's changes of the
    // domain, then picks up changes made by others; false when a change
    // could not be stored.
    virtual bool synchronize(std::string_view domain) = 0;
    // CFPreferencesCopyAppValue.
    virtual std::optional<PlistValue> copyValue(std::string_view key, std::string_view domain) = 0;
    // CFPreferencesSetAppValue; nullopt removes the key. False when the
    // change is refused; a facility that stores later says a failure
    // through synchronize and lostWrites instead.
    virtual bool setValue(std::string_view key, std::optional<PlistValue> value, std::string_view domain) = 0;
    // CFPreferencesSetMultiple: changes given together are stored together
    // (a facility that writes later writes them in one write, never split).
    // The keys whose change is refused; the others are made.
    using Changes = std::vector<std::pair<std::string, std::optional<PlistValue>>>;
    [[nodiscard]] virtual std::vector<std::string> setValues(const Changes& changes, std::string_view domain) {
        std::vector<std::string> refused;
        for (const auto& [key, value] : changes)
            if (!setValue(key, value, domain)) refused.push_back(key);
        return refused;
    }
    // How many changes of the domain given to setValue could not be stored
    // in the end (it only grows); 0 for a facility that stores at once.
    [[nodiscard]] virtual std::uint64_t lostWrites(std::string_view /*domain*/) { return 0; }
};

}  // namespace ToviPlatform
