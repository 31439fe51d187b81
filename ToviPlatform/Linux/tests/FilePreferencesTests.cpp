/*
 * Checks that preferences kept as one JSON file per domain survive on disk as the facility
 * promises, down to permissions, leftovers and failed reads. A change set through the facility
 * shows to readers at once, while a background writer carries it to the file; synchronize, close
 * or destruction waits for that write. Tests therefore usually settle the writer first and then
 * read through a second FilePreferences on the same folder, which can only know what reached the
 * disk. Faults, the before-write hook and folder overrides are set through free functions rather
 * than on an instance, so a test that sets one also clears it. The file format is tested
 * separately on strings, and the shared preferences contract is run over the same facility at the
 * end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/tests/PreferencesContract.h"
#include "ToviPlatform/Linux/FilePreferences.h"
#include "ToviPlatform/Linux/PreferencesFile.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Linux {
namespace {

namespace Files = ToviPlatform::Files;
using Testing::TemporaryFolder;

// Backs the shared contract suite with real files. Both facilities it hands out are separate
// objects over one folder, so what one sees of the other's changes has to pass through the disk.
class FileHarness : public Contract::PreferencesHarness {
public:
    // The faults are not tied to this harness, so one that was set but never hit would otherwise
    // fail a write in a later test.
    ~FileHarness() override { Files::setFaultsForTesting({}); }
    std::shared_ptr<Preferences> preferences() override { return std::make_shared<FilePreferences>(folder()); }
    std::shared_ptr<Preferences> another() override { return std::make_shared<FilePreferences>(folder()); }
    bool canFailWrites() override { return true; }
    void failNextWrite() override {
        // ENOSPC is the error of a full disk.
        Files::setFaultsForTesting({Files::Fault{.call = Files::Fault::Call::write, .at = 1, .error = ENOSPC}});
    }
    // Names a folder inside the temporary one without making it, which leaves its creation to the
    // facility.
    [[nodiscard]] Files::Path folder() const { return temporary.path() / "lanternfly"; }

    TemporaryFolder temporary{"tovi-preferences"};
};

std::unique_ptr<Contract::PreferencesHarness> makeFileHarness() { return std::make_unique<FileHarness>(); }

class FilePreferencesTest : public ::testing::Test {
protected:
    // The order of these members matters: folder is built from temporary, and prefs from folder.
    // Destruction runs the other way, so prefs can still write what is pending before the
    // temporary folder goes.
    TemporaryFolder temporary{"tovi-preferences"};
    Files::Path folder = temporary.path() / "lanternfly";
    FilePreferences prefs{folder};
    static constexpr std::string_view domain = "com.lanternfly.app";
};

TEST_F(FilePreferencesTest, OneFileOnlyThePersonMayRead) {
    ASSERT_TRUE(prefs.setValue("autonomy", PlistValue("careful"), domain));
    ASSERT_TRUE(prefs.synchronize(domain));
    EXPECT_EQ(Files::permissions(folder), 0700u);
    EXPECT_EQ(Files::permissions(folder / "com.lanternfly.app.json"), 0600u);
    // Temporary copies have names that begin with a dot, so a listing without hidden entries would
    // miss one left behind.
    const auto entries = Files::list(folder, {.hidden = true});
    ASSERT_EQ(entries.size(), 1u) << "no temporary file is left behind";
    EXPECT_EQ(entries[0].name, "com.lanternfly.app.json");
}

TEST_F(FilePreferencesTest, AFolderRemovedMeanwhileIsMadeAgain) {
    ASSERT_TRUE(prefs.setValue("autonomy", PlistValue("careful"), domain));
    ASSERT_TRUE(prefs.synchronize(domain));
    // The first change is already on disk here, so nothing is pending. The next write holds only
    // the new change: had the facility written out its earlier values again, autonomy would come
    // back below.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(prefs.setValue("sounds", PlistValue(false), domain));
    ASSERT_TRUE(prefs.synchronize(domain));
    EXPECT_EQ(Files::permissions(folder), 0700u);
    FilePreferences again(folder);
    EXPECT_EQ(again.copyValue("sounds", domain), PlistValue(false));
    EXPECT_EQ(again.copyValue("autonomy", domain), std::nullopt) << "the file went with its folder";
}

TEST_F(FilePreferencesTest, LivesUnderTheConfigurationFolder) {
    // The override outlives this test unless it is reset. The check between is an EXPECT, which
    // goes on after a failure, so the reset below is still reached.
    Files::overrideFolder(Files::Folder::configuration, temporary.path() / "config");
    EXPECT_EQ(FilePreferences::defaultFolder(), temporary.path() / "config" / "lanternfly");
    Files::overrideFolder(Files::Folder::configuration, std::nullopt);
}

TEST_F(FilePreferencesTest, ADomainThatIsNoFileNameIsRefused) {
    // Each of these would be unfit as the stem of a file name; "../escape", for one, would put
    // escape.json beside the folder instead of in it, which is what the last check looks for.
    for (std::string_view bad : {"", "../escape", "a/b", ".hidden", "x y"}) {
        EXPECT_FALSE(prefs.setValue("key", PlistValue(1), bad)) << bad;
        EXPECT_EQ(prefs.copyValue("key", bad), std::nullopt) << bad;
        EXPECT_FALSE(prefs.synchronize(bad)) << bad;
    }
    EXPECT_FALSE(Files::exists(temporary.path() / "escape.json"));
}

TEST_F(FilePreferencesTest, ANumberJSONCannotCarryIsNotStored) {
    ASSERT_TRUE(prefs.setValue("edge", PlistValue(1280.0), domain));
    // JSON has no way to write infinity. The refusal comes from setValue itself, not from a later
    // write, and the 1280 set before stays in place.
    EXPECT_FALSE(prefs.setValue("edge", PlistValue(std::numeric_limits<double>::infinity()), domain));
    EXPECT_EQ(prefs.copyValue("edge", domain), PlistValue(1280.0));
}

TEST_F(FilePreferencesTest, AnUnreadableFileIsMovedAsideAndTheDomainStartsOver) {
    Files::createFolder(folder);
    Files::writeAtomic(folder / "com.lanternfly.app.json", "{not json");
    EXPECT_EQ(prefs.copyValue("autonomy", domain), std::nullopt);
    ASSERT_TRUE(prefs.setValue("autonomy", PlistValue("careful"), domain));
    ASSERT_TRUE(prefs.synchronize(domain));
    std::size_t aside = 0;
    // Each comparison adds 0 or 1. Only the start of the name is compared because what follows
    // "corrupt-" is not fixed.
    for (const auto& entry : Files::list(folder)) aside += entry.name.starts_with("com.lanternfly.app.json.corrupt-");
    EXPECT_EQ(aside, 1u);
    FilePreferences again(folder);
    EXPECT_EQ(again.copyValue("autonomy", domain), PlistValue("careful"));
}

// A write killed midway leaves its temporary copy (the settings, 0600); the
// next start removes it and only it.
TEST_F(FilePreferencesTest, TheCopiesAKilledWriteLeftGoWithTheFirstRead) {
    Files::createFolder(folder);
    Files::writeAtomic(folder / "com.lanternfly.app.json",
                       *encodePreferencesFile({{"autonomy", PlistValue("careful")}}));
    // Two leftovers belong to this domain and one to com.other, so of four files two must remain.
    // Their content says "autonomous" while the real file says "careful", so a leftover taken for
    // the settings would show in the value read.
    for (const char* name : {".com.lanternfly.app.json.tmp-0a1b2c3d4e5f", ".com.lanternfly.app.json.tmp-ffffffffffff",
                             ".com.other.json.tmp-0a1b2c3d4e5f"})
        Files::writeAtomic(folder / name, "{\"autonomy\":\"autonomous\"}");
    EXPECT_EQ(prefs.copyValue("autonomy", domain), PlistValue("careful"));
    std::vector<std::string> names;
    for (const auto& entry : Files::list(folder, {.hidden = true})) names.push_back(entry.name);
    // Sorting makes the comparison independent of the listing's order; the dot sorts before the
    // letters.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".com.other.json.tmp-0a1b2c3d4e5f", "com.lanternfly.app.json"}));
}

// A run out of descriptors, or one by a user who may not read the file,
// leaves the person's settings where they are and writes none of its own.
TEST_F(FilePreferencesTest, AFileThatCannotBeReadStaysAndIsNotWrittenThisRun) {
    const Files::Path file = folder / "com.lanternfly.app.json";
    Files::createFolder(folder);
    const std::string stored = *encodePreferencesFile({{"autonomy", PlistValue("careful")}});
    Files::writeAtomic(file, stored);
    for (int error : {EMFILE, EACCES, EIO}) {
        SCOPED_TRACE(error);
        // The fault is bound to this one file, so other reads go through.
        Files::setFaultsForTesting({{.call = Files::Fault::Call::read, .error = error, .path = file}});
        {
            // The inner scope ends the run before the folder is listed, so a write still pending
            // at its destruction would show up in the checks that follow.
            FilePreferences run(folder);
            EXPECT_EQ(run.copyValue("autonomy", domain), std::nullopt);
            // With the fault lifted the file could be read again. The refusals below thus come
            // from the run remembering its failed read, which keeps it from replacing settings it
            // never saw.
            Files::setFaultsForTesting({});
            EXPECT_FALSE(run.setValue("autonomy", PlistValue("autonomous"), domain));
            EXPECT_FALSE(run.setValue("sounds", PlistValue(false), domain)) << "read-only for the whole run";
            EXPECT_EQ(run.copyValue("sounds", domain), std::nullopt);
        }
        std::vector<std::string> names;
        for (const auto& entry : Files::list(folder, {.hidden = true})) names.push_back(entry.name);
        EXPECT_EQ(names, std::vector<std::string>{"com.lanternfly.app.json"}) << "nothing moved aside";
        EXPECT_EQ(Files::read(file).data, stored);
        FilePreferences later(folder);
        EXPECT_EQ(later.copyValue("autonomy", domain), PlistValue("careful"));
    }
}

TEST_F(FilePreferencesTest, RemovingWhatIsNotThereWritesNothing) {
    // Removing an absent key succeeds, yet counts as no change: even the synchronize leaves no
    // file.
    ASSERT_TRUE(prefs.setValue("never", std::nullopt, domain));
    ASSERT_TRUE(prefs.synchronize(domain));
    EXPECT_FALSE(Files::exists(folder / "com.lanternfly.app.json"));
}

TEST_F(FilePreferencesTest, WhatIsPendingIsWrittenBeforeTheFacilityGoes) {
    {
        // No synchronize or close is called, so the destructor alone has to bring the last of the
        // twenty values, 19, to disk.
        FilePreferences brief(folder);
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(brief.setValue("count", PlistValue(i), domain));
        ASSERT_TRUE(brief.setValue("gone", std::nullopt, domain));
    }
    FilePreferences again(folder);
    EXPECT_EQ(again.copyValue("count", domain), PlistValue(19));
}

// Nothing keeps a writer past its writes: it runs while changes wait, and
// the owner's close writes what is pending and joins it.
TEST_F(FilePreferencesTest, AWriterRunsOnlyWhileChangesWait) {
    EXPECT_FALSE(prefs.writerRunning()) << "a facility that only reads has none";
    (void)prefs.copyValue("autonomy", domain);
    EXPECT_FALSE(prefs.writerRunning());
    ASSERT_TRUE(prefs.setValue("autonomy", PlistValue("careful"), domain));
    ASSERT_TRUE(prefs.synchronize(domain));
    EXPECT_FALSE(prefs.writerRunning()) << "the writer ended with its writes";

    // The writer reports through writing that it has reached the hook, then waits there for
    // release. This holds a write open for as long as the test needs, without sleeping. The
    // promise can be set only once, so the hook serves a single write and must be cleared before
    // the next one.
    std::promise<void> writing, release;
    auto released = release.get_future().share();
    Files::setBeforeWriteHookForTesting([&](const Files::Path&) {
        writing.set_value();
        EXPECT_EQ(released.wait_for(ToviTesting::kGuard), std::future_status::ready);
    });
    ASSERT_TRUE(prefs.setValue("autonomy", PlistValue("autonomous"), domain));
    ASSERT_TRUE(ToviTesting::settles(writing.get_future()));
    EXPECT_TRUE(prefs.writerRunning());
    auto closed = std::async(std::launch::async, [&] { return prefs.close(); });
    // A wait of zero only asks whether close has returned. It cannot have, however the threads are
    // scheduled, since the write it must join is still held in the hook.
    EXPECT_EQ(closed.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    release.set_value();
    ASSERT_TRUE(ToviTesting::settles(closed));
    Files::setBeforeWriteHookForTesting({});
    EXPECT_TRUE(closed.get());
    EXPECT_FALSE(prefs.writerRunning());
    EXPECT_EQ(FilePreferences(folder).copyValue("autonomy", domain), PlistValue("autonomous"));

    // A change after the close starts a writer again; a failed write is told.
    Files::setFaultsForTesting({Files::Fault{.call = Files::Fault::Call::write, .at = 1, .error = ENOSPC}});
    // setValue only takes the change, so it succeeds even though the write will fail; the failure
    // is told by close.
    ASSERT_TRUE(prefs.setValue("sounds", PlistValue(false), domain));
    EXPECT_FALSE(prefs.close());
    Files::setFaultsForTesting({});
    ASSERT_TRUE(prefs.setValue("sounds", PlistValue(true), domain));
    EXPECT_TRUE(prefs.close());
    EXPECT_EQ(FilePreferences(folder).copyValue("sounds", domain), PlistValue(true));
}

// A change given while the writer is writing shows at once and is written next.
TEST_F(FilePreferencesTest, AChangeDuringAWriteShowsAndFollowsIt) {
    std::promise<void> writing, release;
    auto released = release.get_future().share();
    // Atomic because the hook counts on the writer's thread while the test reads the count on its
    // own.
    std::atomic<int> writes{0};
    Files::setBeforeWriteHookForTesting([&](const Files::Path&) {
        // The increment gives the old value, so the first write sees 0 and is held, and the second
        // sees 1 and passes. Holding every write would set the promise twice, which throws.
        if (writes++ == 0) {
            writing.set_value();
            EXPECT_EQ(released.wait_for(ToviTesting::kGuard), std::future_status::ready);
        }
    });
    ASSERT_TRUE(prefs.setValue("autonomy", PlistValue("careful"), domain));
    ASSERT_TRUE(ToviTesting::settles(writing.get_future()));
    // The write of "careful" is held at this point, so both changes gather behind it and go out
    // together, making the count 2 rather than 3.
    ASSERT_TRUE(prefs.setValue("autonomy", PlistValue("autonomous"), domain));
    ASSERT_TRUE(prefs.setValue("sounds", PlistValue(false), domain));
    EXPECT_EQ(prefs.copyValue("autonomy", domain), PlistValue("autonomous"));
    release.set_value();
    ASSERT_TRUE(prefs.synchronize(domain));
    Files::setBeforeWriteHookForTesting({});
    EXPECT_EQ(writes.load(), 2) << "the two later changes are one write";
    FilePreferences again(folder);
    EXPECT_EQ(again.copyValue("autonomy", domain), PlistValue("autonomous"));
    EXPECT_EQ(again.copyValue("sounds", domain), PlistValue(false));
}

TEST(PreferencesFile, UntypedOrWrongTypedEntriesAreDropped) {
    // The six dropped are b (no type), c (1.5 is no integer), d (data that does not decode), e
    // (its second element, 7, has no type, which costs the whole array), f (2^64 - 1 is beyond a
    // signed 64-bit integer) and g (two types at once). In h the 2 is written without a fraction
    // but is read as the real 2.0, because the type named beside it decides.
    const auto contents = decodePreferencesFile(
        R"({"a":{"string":"x"},"b":5,"c":{"integer":1.5},"d":{"data":"%%"},"e":{"array":[{"bool":true},7]},)"
        R"("f":{"integer":18446744073709551615},"g":{"real":2,"bool":true},"h":{"dict":{"k":{"real":2}}}})");
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->dropped, 6u);
    EXPECT_EQ(contents->values,
              (PlistDict{{"a", PlistValue("x")}, {"h", PlistValue(PlistDict{{"k", PlistValue(2.0)}})}}));
    // Valid JSON is not enough: the top level must be an object, or there is no result at all
    // instead of an empty one.
    EXPECT_FALSE(decodePreferencesFile("[]"));
    EXPECT_FALSE(decodePreferencesFile(""));
}

TEST(PreferencesFile, NestingBeyondItsLimitIsDropped) {
    std::string deep;
    // Every round opens an object and an array, so a hundred rounds nest two hundred levels of
    // JSON around one bool. The second loop closes them in step, which keeps the text well formed,
    // so that depth alone is the reason to drop it.
    for (int i = 0; i < 100; ++i) deep += R"({"array":[)";
    deep += R"({"bool":true})";
    for (int i = 0; i < 100; ++i) deep += "]}";
    const auto contents = decodePreferencesFile(R"({"deep":)" + deep + "}");
    ASSERT_TRUE(contents);
    // The entry counts once, by its top-level key, and the rest of the file still decodes.
    EXPECT_EQ(contents->dropped, 1u);
}

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
// Stands in the contract's namespace because googletest wants a suite instantiated in the
// namespace where it is defined.
INSTANTIATE_TEST_SUITE_P(Linux, PreferencesContract,
                         ::testing::Values(PreferencesHarnessFactory(ToviPlatform::Linux::makeFileHarness)));
}  // namespace ToviPlatform::Contract
