/*
 * Moves settings between ToviSettings and one preferences suite, and remembers in written_ what
 * that suite is believed to hold, so that a save can send just the differences. load fills the
 * record, save compares with it, writeLocked updates it, and forgetLostLocked empties it when the
 * preferences report lost changes. Load before the first save: without a record, save measures
 * against the defaults and skips a setting that equals its default, even if the suite holds
 * another value. lock_ is not recursive, so a method that takes it must not be called while it is
 * held.
 */
#include "ToviKit/Settings/SettingsStore.h"

#include <algorithm>

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/System/Log.h"

namespace ToviKit {

namespace {

using ToviPlatform::PlistDict;
using ToviPlatform::PlistValue;

const ToviPlatform::Logger& logger() {
    static const ToviPlatform::Logger log("Tovi", "settings");
    return log;
}

std::string suiteFor(const std::optional<std::string>& name) {
    // The global domain is no suite of ours; an empty name names nothing.
    if (!name || name->empty() || *name == ToviPlatform::PreferencesDomain::global)
        return std::string(SettingsStore::domain);
    return *name;
}

}  // namespace

SettingsStore::SettingsStore(std::optional<std::string> suiteName)
    : SettingsStore(ToviPlatform::desktop().preferencesFacility, std::move(suiteName)) {}

SettingsStore::SettingsStore(std::shared_ptr<ToviPlatform::Preferences> preferences,
                             std::optional<std::string> suiteName)
    : preferences_(std::move(preferences)), suite_(suiteFor(suiteName)) {
    // Tests the member, since the parameter was moved from in the initialiser list. A desktop
    // without a preferences facility ends up here too.
    if (!preferences_) throw ToviPlatform::DesktopUnavailable("preferences");
}

// The caller must hold lock_, as written_ changes here.
void SettingsStore::writeLocked(const PlistDict& values) {
    if (values.empty()) return;
    ToviPlatform::Preferences::Changes changes;
    for (const auto& [key, value] : values) changes.emplace_back(key, value);
    const std::vector<std::string> refused = preferences_->setValues(changes, suite_);
    for (const auto& [key, value] : values) {
        // A refused key keeps its former record, so the next save still sees a difference. If 240
        // is recorded for taskMinutes and 60 is refused, the record stays at 240 and 60 is sent
        // again.
        if (std::find(refused.begin(), refused.end(), key) == refused.end()) {
            written_[key] = value;
        } else {
            logger().error("Could not store the setting " + key + "; it will be written again with the next save.");
        }
    }
}

// The caller must hold lock_ and call this before writeLocked; run afterwards, the clearing could
// also drop what was just recorded. The count names no keys, so a change in it discards the whole
// record.
void SettingsStore::forgetLostLocked() {
    const std::uint64_t lost = preferences_->lostWrites(suite_);
    if (lost == lostSeen_) return;
    lostSeen_ = lost;
    written_.clear();
    logger().error("Some settings could not be stored; they will be written again with the next save.");
}

ToviSettings SettingsStore::load() {
    PlistDict stored;
    for (const std::string& key : ToviSettings::keys())
        if (auto value = preferences_->copyValue(key, suite_)) stored.emplace(key, std::move(*value));
    ToviSettings settings = ToviSettings::fromDictionary(stored);
    // The record takes the decoded form of each stored value, not the raw one. A stored
    // taskMinutes of 500 loads and is recorded as 240, so saving the settings unchanged does not
    // write it. Keys that were not stored stay out and are measured against the defaults.
    PlistDict read;
    for (auto& [key, value] : settings.dictionary())
        if (stored.contains(key)) read.emplace(key, std::move(value));
    {
        std::lock_guard guard(lock_);
        written_ = std::move(read);
        lostSeen_ = preferences_->lostWrites(suite_);
    }
    // An agreement to the hosted live model stored without its host: store
    // what the decoding made of it.
    auto ok = stored.find("liveHostedOK");
    // Once liveHostedFor is stored this condition is false, so later loads skip the step; after a
    // refused write it is tried again. Both keys are sent because decoding may have changed either
    // one.
    if (!stored.contains("liveHostedFor") && ok != stored.end() && ok->second.as<bool>() && *ok->second.as<bool>()) {
        const PlistDict values = settings.dictionary();
        PlistDict migrated;
        for (const char* key : {"liveHostedFor", "liveHostedOK"})
            if (auto it = values.find(key); it != values.end()) migrated.insert(*it);
        std::lock_guard guard(lock_);
        forgetLostLocked();
        writeLocked(migrated);
    }
    return settings;
}

void SettingsStore::save(const ToviSettings& settings) {
    const PlistDict defaults = ToviSettings().dictionary();
    std::lock_guard guard(lock_);
    forgetLostLocked();
    PlistDict changed;
    // A number that is not finite makes dictionary() empty, and then no key is written at all.
    for (const auto& [key, value] : settings.dictionary()) {
        const PlistValue* previous = nullptr;
        if (auto it = written_.find(key); it != written_.end()) {
            previous = &it->second;
        } else if (auto d = defaults.find(key); d != defaults.end()) {
            previous = &d->second;
        }
        // An integer 1280 and a real 1280.0 count as the same, so a change of number type alone
        // causes no write.
        if (previous && ToviSettings::same(*previous, value)) continue;
        changed.insert_or_assign(key, value);
    }
    writeLocked(changed);
}

// Leaves out the comparison save makes, for keys whose mere presence matters, such as provider in
// hasStoredProvider.
void SettingsStore::saveKey(std::string_view key, const ToviSettings& settings) {
    const PlistDict values = settings.dictionary();
    auto it = values.find(key);
    if (it == values.end()) return;
    std::lock_guard guard(lock_);
    forgetLostLocked();
    writeLocked(PlistDict{{it->first, it->second}});
}

ToviSettings SettingsStore::inEffect() {
    // The demo values exist just in the returned copy; written_ keeps what load read.
    ToviSettings settings = load();
    return hasStoredProvider() ? settings : demo(std::move(settings));
}

ToviSettings SettingsStore::demo(ToviSettings settings) {
    settings.provider = ToviUI::UIProvider::demo;
    // The simulated screen is painted: text is read off it too.
    settings.readPictures = true;
    return settings;
}

// A missing marker, or one that is not a Boolean, counts as false.
bool SettingsStore::flag(std::string_view key) const {
    auto value = preferences_->copyValue(key, suite_);
    return value && value->as<bool>() && *value->as<bool>();
}

void SettingsStore::markProviderChosenByPerson() {
    if (!preferences_->setValue(providerChosenKey, PlistValue(true), suite_))
        logger().error("Could not store that the person chose the model provider.");
}

bool SettingsStore::providerChosenByPerson() const { return flag(providerChosenKey); }

bool SettingsStore::hasStoredProvider() const { return preferences_->copyValue("provider", suite_).has_value(); }

void SettingsStore::prepareAccountModel() {
    if (flag(accountModelKey)) return;
    ToviSettings settings = load();
    using ToviUI::UIModelSettings;
    if (settings.liveModel.empty() && settings.provider == ToviUI::UIProvider::selfHosted) {
        // Either the setup already points at the shared address, or it still has the initial
        // address and model, no provider chosen by the person and no server hours. A personal
        // choice of provider blocks the second case but not the first.
        const bool onShared = settings.baseURL == UIModelSettings::sharedModelURL();
        const bool untouched = settings.baseURL == UIModelSettings::toviServerURL &&
                               settings.model == UIModelSettings::toviServerModel && !providerChosenByPerson() &&
                               !settings.serverHours.enabled;
        if (onShared || untouched) {
            settings.apply(UIModelSettings::sharedModel());
            settings.serverHours.enabled = false;
            save(settings);
            // A provider that was never stored and equals the default is skipped by save, and
            // inEffect would go on giving the demo.
            saveKey("provider", settings);
        }
    }
    // Set even when nothing was switched, so a setup made later is not converted.
    if (!preferences_->setValue(accountModelKey, PlistValue(true), suite_))
        logger().error("Could not store that the account's model is set up.");
}

void SettingsStore::wipe() {
    std::lock_guard guard(lock_);
    // With the record empty, the next save compares with the defaults, which is what an emptied
    // suite loads as.
    written_.clear();
    for (const std::string& key : ToviSettings::keys())
        if (!preferences_->setValue(key, std::nullopt, suite_))
            logger().error("Could not remove the setting " + key + ".");
    if (!preferences_->setValue(providerChosenKey, std::nullopt, suite_))
        logger().error("Could not remove the provider marker.");
}

}  // namespace ToviKit
