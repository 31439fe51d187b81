#pragma once
// Preferences domains (CFPreferences): values by key in a domain, such as
// the Dock's "persistent-apps" in "com.apple.dock", or the global
// "InitialKeyRepeat" and "KeyRepeat". The program's own settings domain
// lives here too.
#include <optional>
#include <string_view>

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
    // CFPreferencesAppSynchronize: picks up changes made by others.
    virtual bool synchronize(std::string_view domain) = 0;
    // CFPreferencesCopyAppValue.
    virtual std::optional<PlistValue> copyValue(std::string_view key, std::string_view domain) = 0;
    // CFPreferencesSetAppValue; nullopt removes the key.
    virtual bool setValue(std::string_view key, std::optional<PlistValue> value, std::string_view domain) = 0;
};

}  // namespace ToviPlatform
