/*
 * Runs SettingsStore over recorded preferences and checks which keys are written, with what value
 * and in which domain. The store compares a save with what it loaded or last wrote and passes on
 * the differences, so the order of load, change and save carries the meaning of most tests. Taking
 * the recorded writes also empties the record, which lets one test check several saves in turn.
 * The account model tests follow a switch guarded by stored markers, and the last test counts
 * writes to real files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ToviKit/Settings/SettingsStore.h"
#include "ToviKit/Settings/tests/RecordingPreferences.h"
#include "ToviPlatform/Linux/FilePreferences.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

namespace ToviKit {
namespace {

using Testing::RecordingPreferences;
using ToviPlatform::PlistValue;
using Write = RecordingPreferences::Write;
constexpr const char* kDomain = "com.lanternfly.app";

// The preferences are shared with the store, so a test can plant or remove stored values behind
// its back. They must be declared before the store, whose initializer uses them.
class SettingsStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingPreferences> prefs = std::make_shared<RecordingPreferences>();
    SettingsStore store{prefs, std::nullopt};

    Write wrote(const std::string& key, PlistValue value) { return {kDomain, key, std::move(value)}; }
};

// A setting left at its default gets no stored key, so it follows the default if that ever
// changes.
TEST_F(SettingsStoreTest, AFirstRunWritesNothing) {
    const ToviSettings settings = store.load();
    EXPECT_EQ(settings, ToviSettings());
    store.save(settings);
    EXPECT_TRUE(prefs->takeWrites().empty());
    EXPECT_FALSE(store.hasStoredProvider());
}

TEST_F(SettingsStoreTest, OnlyAChangedKeyIsWrittenAndAStoredOneIsComparedWithItsStoredValue) {
    ToviSettings settings = store.load();
    settings.autonomy = ToviUI::UIAutonomy::careful;
    store.save(settings);
    EXPECT_EQ(prefs->takeWrites(), std::vector{wrote("autonomy", PlistValue("careful"))});
    store.save(settings);
    EXPECT_TRUE(prefs->takeWrites().empty());
    // Back at the default, the value must still be written: leaving it out would keep careful in
    // storage and bring it back with the next load.
    settings.autonomy = ToviUI::UIAutonomy::balanced;
    store.save(settings);
    EXPECT_EQ(prefs->takeWrites(), std::vector{wrote("autonomy", PlistValue("balanced"))});
}

TEST_F(SettingsStoreTest, AClampedValueStaysStoredUntilTheSettingChanges) {
    prefs->put("taskMinutes", PlistValue(500), kDomain);
    ToviSettings settings = store.load();
    EXPECT_EQ(settings.taskMinutes, 240);
    // The comparison uses the value as loaded, 240, and not the raw 500. Otherwise just opening
    // and saving the settings would overwrite what was stored.
    store.save(settings);
    EXPECT_TRUE(prefs->takeWrites().empty());
    EXPECT_EQ(prefs->copyValue("taskMinutes", kDomain), PlistValue(500));
    settings.taskMinutes = 60;
    store.save(settings);
    EXPECT_EQ(prefs->takeWrites(), std::vector{wrote("taskMinutes", PlistValue(60))});
}

// The setting is a double and encodes as 550.0, while storage holds the integer 550. They count as
// equal, or an untouched setting would be written once for no change.
TEST_F(SettingsStoreTest, AWholeNumberStoredAsAnIntegerIsUnchanged) {
    prefs->put("endSilenceMS", PlistValue(550), kDomain);
    const ToviSettings settings = store.load();
    EXPECT_EQ(settings.endSilenceMS, 550.0);
    store.save(settings);
    EXPECT_TRUE(prefs->takeWrites().empty());
}

TEST_F(SettingsStoreTest, AFailedWriteIsNotRecordedSoTheNextSaveTriesAgain) {
    std::vector<ToviPlatform::LogRecord> logged;
    // The sink holds a reference to a local vector, so it must be removed before the test ends.
    ToviPlatform::setLogSinkForTesting([&](const ToviPlatform::LogRecord& r) { logged.push_back(r); });
    ToviSettings settings = store.load();
    settings.autonomy = ToviUI::UIAutonomy::careful;
    settings.wakeWord = "Tovi";
    prefs->failing = {"autonomy"};
    store.save(settings);
    // One refused key does not hold back the others: wakeWord is stored although autonomy fails in
    // the same save.
    EXPECT_EQ(prefs->takeWrites(), std::vector{wrote("wakeWord", PlistValue("Tovi"))});
    // Removed ahead of the ASSERT below, which leaves the test at once when it fails.
    ToviPlatform::setLogSinkForTesting({});
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].category, "settings");
    EXPECT_EQ(logged[0].level, ToviPlatform::LogLevel::error);
    EXPECT_NE(logged[0].message.find("autonomy"), std::string::npos);

    // With the failure gone, the same settings write autonomy alone, since wakeWord was recorded
    // as written the first time.
    prefs->failing.clear();
    store.save(settings);
    EXPECT_EQ(prefs->takeWrites(), std::vector{wrote("autonomy", PlistValue("careful"))});
}

// Preferences that store later said a change was lost: nothing recorded
// is trusted, so the next save writes every setting off its default again.
TEST_F(SettingsStoreTest, AWriteLostLaterIsWrittenAgainWithTheNextSave) {
    ToviSettings settings = store.load();
    settings.autonomy = ToviUI::UIAutonomy::careful;
    settings.wakeWord = "Tovi";
    store.save(settings);
    ASSERT_EQ(prefs->takeWrites().size(), 2u);
    store.save(settings);
    EXPECT_TRUE(prefs->takeWrites().empty());
    // Stands for a change that was accepted and then lost. The domains are emptied too, so storage
    // really lacks both values that the store had recorded.
    prefs->lost = 1;
    prefs->domains.clear();
    store.save(settings);
    auto writes = prefs->takeWrites();
    // Sorted because the order of the keys within one save is not part of what is checked here.
    std::sort(writes.begin(), writes.end(), [](const Write& a, const Write& b) { return a.key < b.key; });
    EXPECT_EQ(writes, (std::vector{wrote("autonomy", PlistValue("careful")), wrote("wakeWord", PlistValue("Tovi"))}));
    store.save(settings);
    EXPECT_TRUE(prefs->takeWrites().empty()) << "a loss is acted on once";
}

// One bad value costs one key: autonomy falls back to balanced while wakeWord is still read.
TEST_F(SettingsStoreTest, AnUnreadableStoredValueLoadsAsItsDefault) {
    prefs->put("autonomy", PlistValue("reckless"), kDomain);
    prefs->put("wakeWord", PlistValue("Tovi"), kDomain);
    const ToviSettings settings = store.load();
    EXPECT_EQ(settings.autonomy, ToviUI::UIAutonomy::balanced);
    EXPECT_EQ(settings.wakeWord, "Tovi");
    // Read as the default, so saving the default writes nothing.
    store.save(settings);
    EXPECT_TRUE(prefs->takeWrites().empty());
}

// Unlike an unknown word, a date cannot pass through JSON, so the whole load falls back and even
// the readable wakeWord is ignored. Storage stays as it was, so taking the date out by hand brings
// the rest back.
TEST_F(SettingsStoreTest, ADateStoredByHandLoadsEveryDefaultAndDeletesNothing) {
    prefs->put("wakeWord", PlistValue("Tovi"), kDomain);
    prefs->put("hiddenApps", PlistValue(ToviPlatform::Date{0}), kDomain);
    EXPECT_EQ(store.load(), ToviSettings());
    EXPECT_TRUE(prefs->takeWrites().empty());
    EXPECT_EQ(prefs->copyValue("hiddenApps", kDomain), PlistValue(ToviPlatform::Date{0}));
}

// Here load itself writes. A missing liveHostedFor is what marks an old agreement, so both keys
// are stored to settle it. Left alone, the old yes would be tied to a new host on a later load,
// once liveModel had been set to one that has a host.
TEST_F(SettingsStoreTest, AnAgreementStoredWithoutItsHostIsStoredAsDecoded) {
    prefs->put("liveHostedOK", PlistValue(true), kDomain);
    const ToviSettings settings = store.load();
    EXPECT_FALSE(settings.liveHostedOK);
    EXPECT_EQ(prefs->takeWrites(),
              (std::vector{wrote("liveHostedFor", PlistValue("")), wrote("liveHostedOK", PlistValue(false))}));
}

// Unlike save, saveKey skips the comparison, which makes it the way to put a default such as
// selfHosted into storage and so make hasStoredProvider true.
TEST_F(SettingsStoreTest, SaveKeyWritesAnUnchangedValueAndIgnoresUnknownKeys) {
    const ToviSettings settings = store.load();
    store.saveKey("provider", settings);
    store.saveKey("nonsense", settings);
    EXPECT_EQ(prefs->takeWrites(), std::vector{wrote("provider", PlistValue("selfHosted"))});
    EXPECT_TRUE(store.hasStoredProvider());
}

TEST_F(SettingsStoreTest, AFreshInstallSwitchesToTheAccountModelOnce) {
    store.prepareAccountModel();
    const ToviSettings settings = store.load();
    EXPECT_EQ(settings.baseURL, ToviUI::UIModelSettings::sharedModelURL());
    EXPECT_EQ(settings.model, "lanternfly-fast");
    EXPECT_EQ(settings.thinkingEffort, "off");
    EXPECT_EQ(settings.decisionURL, "");
    EXPECT_TRUE(store.hasStoredProvider());
    EXPECT_EQ(prefs->copyValue(SettingsStore::accountModelKey, kDomain), PlistValue(true));
    // Empties the record so that the check below sees the second call alone.
    prefs->takeWrites();
    store.prepareAccountModel();
    EXPECT_TRUE(prefs->takeWrites().empty());
}

// The marker is set even though nothing was switched, so this decision is also made once. The
// person's choice is kept outside ToviSettings, which is why load still equals the defaults.
TEST_F(SettingsStoreTest, AProviderThePersonChoseIsNotSwitchedButTheMarkerIsSet) {
    store.markProviderChosenByPerson();
    EXPECT_TRUE(store.providerChosenByPerson());
    store.prepareAccountModel();
    EXPECT_EQ(store.load(), ToviSettings());
    EXPECT_FALSE(store.hasStoredProvider());
    EXPECT_EQ(prefs->copyValue(SettingsStore::accountModelKey, kDomain), PlistValue(true));
}

// A base address that is already the shared one outweighs the person's marker: the model is
// replaced, the decision model cleared and the server hours turned off.
TEST_F(SettingsStoreTest, SettingsOnTheSharedAddressAreSwitchedAgainAndServerHoursEnd) {
    store.markProviderChosenByPerson();
    ToviSettings settings = store.load();
    settings.baseURL = ToviUI::UIModelSettings::sharedModelURL();
    settings.model = "something-else";
    settings.decisionModel = "decider";
    settings.serverHours.enabled = true;
    store.save(settings);
    store.prepareAccountModel();
    const ToviSettings after = store.load();
    EXPECT_EQ(after.model, "lanternfly-fast");
    EXPECT_EQ(after.decisionModel, "");
    EXPECT_FALSE(after.serverHours.enabled);
}

TEST_F(SettingsStoreTest, WipeForgetsTheSettingsAndTheProviderMarkerButNotTheAccountMarker) {
    store.prepareAccountModel();
    store.markProviderChosenByPerson();
    store.wipe();
    EXPECT_FALSE(store.hasStoredProvider());
    EXPECT_FALSE(store.providerChosenByPerson());
    // The account marker outlives the wipe, so the defaults loaded next are not taken for a fresh
    // install and switched again.
    EXPECT_EQ(prefs->copyValue(SettingsStore::accountModelKey, kDomain), PlistValue(true));
    EXPECT_EQ(store.load(), ToviSettings());
    prefs->takeWrites();
    // Nothing is remembered as written: saving the defaults writes nothing.
    store.save(ToviSettings());
    EXPECT_TRUE(prefs->takeWrites().empty());
}

// An absent suite, the program's own name and NSGlobalDomain, the domain that macOS shares among
// all programs, lead to the program's own domain. Other names are used as given.
TEST(SettingsStoreSuite, TheProgramsOwnNameIsItsOwnDomain) {
    auto prefs = std::make_shared<RecordingPreferences>();
    EXPECT_EQ(SettingsStore(prefs, "com.lanternfly.app").suite(), "com.lanternfly.app");
    EXPECT_EQ(SettingsStore(prefs, std::nullopt).suite(), "com.lanternfly.app");
    EXPECT_EQ(SettingsStore(prefs, "NSGlobalDomain").suite(), "com.lanternfly.app");
    SettingsStore other(prefs, "org.lanternfly.tests");
    EXPECT_EQ(other.suite(), "org.lanternfly.tests");
    ToviSettings settings;
    settings.wakeWord = "Tovi";
    // Saved without a load first: the store then compares with the defaults, so one key is
    // written.
    other.save(settings);
    EXPECT_EQ(prefs->takeWrites(), (std::vector<Write>{{"org.lanternfly.tests", "wakeWord", PlistValue("Tovi")}}));
}

// Preferences in files whose writer wakes after every call, as a writer
// woken between two calls of one save would.
class WritingEachCall : public ToviPlatform::Preferences {
public:
    explicit WritingEachCall(ToviPlatform::Files::Path folder) : file_(std::move(folder)) {}
    bool synchronize(std::string_view domain) override { return file_.synchronize(domain); }
    std::optional<PlistValue> copyValue(std::string_view key, std::string_view domain) override {
        return file_.copyValue(key, domain);
    }
    // Each single change is flushed at once, so a save made key by key would show up as several
    // file writes.
    bool setValue(std::string_view key, std::optional<PlistValue> value, std::string_view domain) override {
        const bool taken = file_.setValue(key, std::move(value), domain);
        file_.synchronize(domain);
        return taken;
    }
    // Flushes once after the whole batch, and hands back the refused keys unchanged.
    std::vector<std::string> setValues(const Changes& changes, std::string_view domain) override {
        auto refused = file_.setValues(changes, domain);
        file_.synchronize(domain);
        return refused;
    }

private:
    ToviPlatform::Linux::FilePreferences file_;
};

// Four keys change in one save. Sent one at a time they would give four writes, and a stop between
// two of them would leave a mixture on disk.
TEST(SettingsStoreOnFiles, OneSaveIsOneWriteOfAllItsKeys) {
    namespace Files = ToviPlatform::Files;
    ToviPlatform::Testing::TemporaryFolder temporary{"tovi-settings"};
    const Files::Path folder = temporary.path() / "lanternfly";
    int writes = 0;
    Files::setBeforeWriteHookForTesting([&](const Files::Path&) { ++writes; });
    {
        // The inner scope destroys the store and its preferences while the hook is still in place,
        // so a write made on the way out would be counted too.
        SettingsStore store{std::make_shared<WritingEachCall>(folder), std::nullopt};
        ToviSettings settings = store.load();
        settings.autonomy = ToviUI::UIAutonomy::careful;
        settings.wakeWord = "Tovi";
        settings.sounds = false;
        settings.taskMinutes = 60;
        store.save(settings);
    }
    Files::setBeforeWriteHookForTesting({});
    EXPECT_EQ(writes, 1) << "a write that stops midway leaves the file of one save or the other";
    // A second object reads the folder afresh, so the values must come from disk and not from the
    // first one's memory.
    ToviPlatform::Linux::FilePreferences again(folder);
    EXPECT_EQ(again.copyValue("autonomy", kDomain), PlistValue("careful"));
    EXPECT_EQ(again.copyValue("wakeWord", kDomain), PlistValue("Tovi"));
    EXPECT_EQ(again.copyValue("sounds", kDomain), PlistValue(false));
    EXPECT_EQ(again.copyValue("taskMinutes", kDomain), PlistValue(60));
}

}  // namespace
}  // namespace ToviKit
