#pragma once
// Keeps the settings in the program's preferences domain, one key per
// setting, and writes back only the keys whose values changed. It also keeps
// two markers of its own: whether the person chose a model provider
// themselves, and whether the account's model has been set up.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ToviKit/Settings/ToviSettings.h"
#include "ToviPlatform/Desktop/Preferences.h"

namespace ToviKit {

class SettingsStore {
public:
    // The program's own domain.
    static constexpr std::string_view domain = ToviPlatform::PreferencesDomain::lanternfly;
    static constexpr std::string_view providerChosenKey = "providerChosenByPerson";
    static constexpr std::string_view accountModelKey = "accountModelConfigured";

    // Over the installed desktop's preferences.
    explicit SettingsStore(std::optional<std::string> suiteName = std::nullopt);
    // The suite is the name given, or the program's own domain; a name the
    // preferences cannot serve falls back to the own domain.
    SettingsStore(std::shared_ptr<ToviPlatform::Preferences> preferences, std::optional<std::string> suiteName);

    [[nodiscard]] const std::string& suite() const { return suite_; }

    // Reads every key; stored values that cannot be read load as defaults.
    [[nodiscard]] ToviSettings load();
    // Writes the keys whose values differ from the last ones read or
    // written (or, for keys never stored, from the defaults).
    void save(const ToviSettings& settings);
    // Writes that one key, changed or not; a key that is no setting is ignored.
    void saveKey(std::string_view key, const ToviSettings& settings);
    // The settings a program runs with: those loaded, with the demo model
    // until a provider is stored.
    [[nodiscard]] ToviSettings inEffect();
    // The demo model's settings over `settings`.
    [[nodiscard]] static ToviSettings demo(ToviSettings settings);

    void markProviderChosenByPerson();
    [[nodiscard]] bool providerChosenByPerson() const;
    [[nodiscard]] bool hasStoredProvider() const;
    // Switches a fresh self-hosted setup to the account's shared model, once.
    void prepareAccountModel();
    // Forgets every setting and the provider marker; the account marker stays.
    void wipe();

private:
    [[nodiscard]] bool flag(std::string_view key) const;
    // Stores the values in one change, so a save is written whole or not at
    // all; a refused value is logged and not recorded.
    void writeLocked(const ToviPlatform::PlistDict& values);
    // Changes the preferences took but could not store in the end: what was
    // recorded is forgotten, so the next save writes every setting that is
    // not its default again.
    void forgetLostLocked();

    std::shared_ptr<ToviPlatform::Preferences> preferences_;
    std::string suite_;
    std::mutex lock_;
    ToviPlatform::PlistDict written_;  // guarded by lock_
    std::uint64_t lostSeen_ = 0;       // guarded by lock_
};

}  // namespace ToviKit
