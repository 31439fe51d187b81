// The memory store: normalising, duplicates, eviction, the prompt budget,
// app notes and the file on a temporary folder.
#include <gtest/gtest.h>

#include "ToviAgent/Records/tests/StoreTestSupport.h"
#include "ToviAgent/Records/MemoryStore.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {
namespace {

using namespace StoreTest;
using ToviPlatform::Date;

// Drives a MemoryStore through its public calls and compares what it returns, what it holds and
// what ends up in memory.json. A store built with false as its second argument works in memory
// alone, which suits the tests of text, eviction and budget; one built with true also reads and
// writes the file, which readAll and jq then inspect. The file is read when the store is built, so
// a test that plants a file or a folder does so first. The fixture's fixed clock makes dates and
// file names predictable, and its inherited write counter tells whether a call started a write.
std::string repeat(const std::string& unit, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
}

class MemoryTest : public CountedWritesTest {
protected:
    // This date is 2026-01-01T00:00:00Z. The jq test and the name of the moved-aside file spell it
    // out, so they must change along with it.
    ToviCore::ManualClock clock{0, Date{1767225600}};
};

TEST_F(MemoryTest, TextIsTrimmedJoinedAndCutByCharacters) {
    struct Case {
        std::string in, stored;
    };
    // The limit counts visible characters, not bytes or code points: a thumb with its skin tone is
    // two code points, yet 301 of them are cut to 300 whole pairs. In the last row the input has
    // 290 + 1 + 16 = 307 characters and the masked text 290 + 1 + 4 + 1 + 4 = 300, so masking has
    // to come before the cut. Cutting first would leave nine digits of the number.
    const std::vector<Case> cases{
        {"  likes tea \n", "likes tea"},
        {"two\nlines", "two lines"},
        {"keeps\u2028this", "keeps\u2028this"},
        {repeat("a", 301), repeat("a", 300)},
        {repeat("b", 300), repeat("b", 300)},
        {repeat("\U0001F44D\U0001F3FD", 301), repeat("\U0001F44D\U0001F3FD", 300)},
        {"pays with 4242 4242 4242 4242", "pays with \u2022\u2022\u2022\u2022 4242"},
        {repeat("a", 290) + " 4242424242424242", repeat("a", 290) + " \u2022\u2022\u2022\u2022 4242"},
    };
    // All cases share this store, so their stored texts must differ or add would return nullopt.
    // That is why the row of exactly 300 uses "b": 300 of "a" are already stored by the row before
    // it.
    MemoryStore store(dir, false, clock);
    for (const auto& c : cases) {
        auto note = store.add(c.in, "model");
        ASSERT_TRUE(note);
        EXPECT_EQ(note->text, c.stored);
        EXPECT_EQ(store.notes().back().text, c.stored);
    }
}

TEST_F(MemoryTest, NewNotesGetAnUppercaseUUIDTheSourceAndTheTime) {
    MemoryStore store(dir, true, clock);
    auto note = store.add("remember this", "app:Mail");
    ASSERT_TRUE(note);
    EXPECT_TRUE(ToviPlatform::Crypto::isUUID(note->id));
    EXPECT_EQ(note->id, ToviPlatform::Text::uppercased(note->id));
    EXPECT_EQ(note->id.size(), 36u);
    EXPECT_EQ(note->source, "app:Mail");
    EXPECT_EQ(note->created, clock.date());
    // The fixture names this folder but doesn't create it, so the mode is the one the store gave
    // it.
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(store.url()), 0600u);
}

TEST_F(MemoryTest, EmptyAndRepeatedTextsAddNothing) {
    MemoryStore store(dir, true, clock);
    EXPECT_EQ(store.add(" \n\t ", "user"), std::nullopt);
    // A text that is blank after trimming is refused before any write, so not even an empty file
    // appears.
    EXPECT_FALSE(std::filesystem::exists(store.url()));
    ASSERT_TRUE(store.add("Likes Tea", "model"));
    const std::string before = readAll(store.url());
    EXPECT_EQ(writes, 1);
    // Duplicates are found after trimming and without regard to case, and a different source
    // doesn't make a text new. The first spelling stays, and no write is started.
    EXPECT_EQ(store.add("likes tea", "user"), std::nullopt);
    EXPECT_EQ(store.add("LIKES TEA  ", "model"), std::nullopt);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(readAll(store.url()), before);
}

// A full list gives way oldest first, sparing the person's own notes: those
// of source "person" and those the person typed (source "user").
TEST_F(MemoryTest, EvictionSparesThePersonsNotes) {
    struct Case {
        const char* what;
        std::vector<std::string> sources;  // the 100 stored, oldest first
        std::string added;
        std::string removedText;  // the text that goes
    };
    // The oldest note gets the spared source, so eviction has to step over n0 and take n1.
    std::vector<std::string> personThenModel(100, "model");
    personThenModel[0] = "person";
    std::vector<std::string> userThenModel(100, "model");
    userThenModel[0] = "user";
    // The note being added can be the one to go: when the whole list is spared, a new "model" note
    // is dropped itself, while a new "person" note pushes out n0, the oldest.
    const std::vector<Case> cases{
        {"person spared", personThenModel, "model", "n1"},
        {"user spared", userThenModel, "model", "n1"},
        {"all person, model added", std::vector<std::string>(100, "person"), "model", "new"},
        {"all person, person added", std::vector<std::string>(100, "person"), "person", "n0"},
        {"all user, model added", std::vector<std::string>(100, "user"), "model", "new"},
        {"all model", std::vector<std::string>(100, "model"), "user", "n0"},
    };
    for (const auto& c : cases) {
        MemoryStore store(dir, false, clock);
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(store.add("n" + std::to_string(i), c.sources[i]));
        auto added = store.add("new", c.added);
        // add returns the note even in the cases where the full list doesn't keep it, so a
        // returned note is no proof that it is stored.
        ASSERT_TRUE(added) << c.what;
        EXPECT_EQ(added->text, "new");
        const auto notes = store.notes();
        EXPECT_EQ(notes.size(), 100u) << c.what;
        // The 101 texts are all different, so 100 notes without this one means that exactly this
        // one went.
        for (const auto& n : notes) EXPECT_NE(n.text, c.removedText) << c.what;
    }
}

TEST_F(MemoryTest, PromptLinesTakeTheNewestThatFit) {
    struct Case {
        std::vector<int> lengths;  // oldest first
        std::int64_t budget;
        std::vector<int> want;  // lengths returned, stored order
    };
    // Notes are taken from the newest back, stopping at the first that doesn't fit. With lengths
    // 300, 250, 200 and a budget of 500, 200 + 250 = 450 fits and 300 more would not. With 10, 20,
    // 150 and 100 the newest is already too long, so nothing is returned although the older two
    // would fit. Filling the budget exactly, 100 + 100 = 200, is allowed.
    const std::vector<Case> cases{
        {{300, 250, 200}, 500, {250, 200}}, {{10, 20, 150}, 100, {}}, {{100, 100}, 200, {100, 100}},
        {{100, 101}, 200, {101}},           {{}, 2000, {}},
    };
    for (const auto& c : cases) {
        MemoryStore store(dir, false, clock);
        // A letter of its own for each note keeps equal lengths, such as 100 and 100, from being
        // refused as duplicates.
        const char letters[] = "abcdefgh";
        for (size_t i = 0; i < c.lengths.size(); ++i)
            store.add(repeat(std::string(1, letters[i]), c.lengths[i]), "model");
        std::vector<int> got;
        for (const auto& line : store.promptLines(c.budget)) got.push_back(static_cast<int>(line.size()));
        EXPECT_EQ(got, c.want) << c.budget;
    }
}

TEST_F(MemoryTest, RemoveAndClearKeepTheRest) {
    MemoryStore store(dir, true, clock);
    auto a = store.add("a", "user");
    auto b = store.add("b", "model");
    store.setNotes("mail note", "Mail");
    store.remove(a->id);
    EXPECT_EQ(store.notes(), std::vector<MemoryNote>{*b});
    const std::string before = readAll(store.url());
    const int writesBefore = writes;
    store.remove("no such id");
    // Removing an unknown id still starts a write, but the file's bytes come out the same.
    EXPECT_EQ(writes, writesBefore + 1);
    EXPECT_EQ(readAll(store.url()), before);
    store.clearNotes();
    EXPECT_TRUE(store.notes().empty());
    EXPECT_EQ(store.notes("Mail"), "mail note");
}

TEST_F(MemoryTest, AppNotes) {
    MemoryStore store(dir, true, clock);
    store.setNotes("  use the sidebar \n", "Mail");
    EXPECT_EQ(store.notes("Mail"), "use the sidebar");
    // App names are matched with their case, unlike the texts of notes.
    EXPECT_EQ(store.notes("mail"), std::nullopt);
    store.setNotes(repeat("x", 2001), "Notes");
    EXPECT_EQ(store.notes("Notes")->size(), 2000u);
    // Line breaks inside an app's notes are kept, whereas add turns them into spaces.
    store.setNotes("line\ninside", "Safari");
    EXPECT_EQ(store.notes("Safari"), "line\ninside");
    store.setNotes("the card is 4111-1111-1111-1234", "Shop");
    EXPECT_EQ(store.notes("Shop"), "the card is \u2022\u2022\u2022\u2022 1234");
    store.setNotes(std::nullopt, "Shop");
    store.setNotes("   ", "Mail");
    store.setNotes(std::nullopt, "Safari");
    // Both nullopt and blank text delete the entry. Comparing the whole map shows that no empty
    // strings are left behind.
    EXPECT_EQ(store.appNotes(), (std::map<std::string, std::string>{{"Notes", repeat("x", 2000)}}));
}

TEST_F(MemoryTest, AnAppsNotesAreKeptUnderItsBundleAndFoundUnderItsOldName) {
    MemoryStore store(dir, true, clock);
    const ToviCore::AppInfo mail{.name = "Mail", .bundleID = "com.apple.mail", .pid = 1};
    const ToviCore::AppInfo tool{.name = "Tool", .pid = 2};
    EXPECT_EQ(MemoryStore::appKey(mail), "com.apple.mail");
    EXPECT_EQ(MemoryStore::appKey(tool), "Tool");
    store.setNotes("by name", "Mail");  // as files written before hold them
    // Nothing is stored under the bundle ID yet, so the lookup falls back to the app's name.
    EXPECT_EQ(store.notes(mail), "by name");
    store.setNotes("by bundle", mail);
    // Once both keys could match, the entry under the bundle ID wins over the one under the name.
    EXPECT_EQ(store.notes(mail), "by bundle");
    store.setNotes("its own", tool);
    EXPECT_EQ(store.notes("Tool"), "its own");
    EXPECT_EQ(store.notes(ToviCore::AppInfo{.name = "Other", .bundleID = "com.apple.mail"}), "by bundle");
}

TEST_F(MemoryTest, FileReadsBackWithJqAndInANewStore) {
    MemoryStore store(dir, true, clock);
    store.add("first", "user");
    store.setNotes("n", "Mail");
    EXPECT_EQ(jq("keys_unsorted", store.url()), R"(["apps","notes"])");
    EXPECT_EQ(jq(".notes[0] | keys_unsorted", store.url()), R"(["created","id","source","text"])");
    EXPECT_EQ(jq(".notes[0] | [.created, .source, .text]", store.url()), R"(["2026-01-01T00:00:00Z","user","first"])");
    EXPECT_EQ(jq(".apps.Mail", store.url()), R"("n")");
    // No flush comes before this second store, so add and setNotes must have finished the file by
    // the time they return.
    MemoryStore again(dir, true, clock);
    EXPECT_EQ(again.notes(), store.notes());
    EXPECT_EQ(again.appNotes(), store.appNotes());
}

TEST_F(MemoryTest, AFileMissingAKeyIsMovedAside) {
    const std::vector<std::string> files{
        R"({"notes":[]})",
        R"({"apps":{}})",
        R"({"apps":{},"notes":[{"id":"x","text":"t","created":"2026-01-01T00:00:00Z"}]})",
        R"({"apps":{"Mail":1},"notes":[]})",
    };
    for (const auto& bytes : files) {
        // Emptying the folder removes the file the previous case had moved aside, which would
        // otherwise show up in folderNames.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        writeAll(dir / "memory.json", bytes);
        MemoryStore store(dir, true, clock);
        EXPECT_TRUE(store.notes().empty()) << bytes;
        // With the bad file out of the way the store isn't read-only, so later changes can be
        // saved.
        EXPECT_EQ(store.readOnlyReason(), std::nullopt);
        EXPECT_EQ(folderNames(), std::vector<std::string>{"memory.unreadable-2026-01-01T00-00-00Z.json"}) << bytes;
    }
}

TEST_F(MemoryTest, ReadOnlyStoreKeepsChangesInMemoryOnly) {
    // A folder at the file's path exists but can't be read as a file, whatever rights the test
    // runs with.
    std::filesystem::create_directories(dir / "memory.json");
    MemoryStore store(dir, true, clock);
    auto note = store.add("kept in memory", "user");
    ASSERT_TRUE(note);
    EXPECT_EQ(store.notes(), std::vector<MemoryNote>{*note});
    EXPECT_TRUE(store.readOnlyReason()->starts_with("memory.json exists but cannot be read ("));
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "memory.json"));
}

TEST_F(MemoryTest, AFailedWriteIsLoggedAndTheNoteKept) {
    std::filesystem::create_directories(root);
    // With a plain file in the folder's place, nothing can be created beneath it, so the write
    // fails.
    writeAll(dir, "a file where the folder should be");
    MemoryStore store(dir, true, clock);
    auto note = store.add("kept in memory", "user");
    ASSERT_TRUE(note);
    EXPECT_EQ(store.notes(), std::vector<MemoryNote>{*note});
    const auto log = storeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, ToviPlatform::LogLevel::error);
    EXPECT_TRUE(log[0].message.starts_with("could not write memory.json (")) << log[0].message;
}

TEST_F(MemoryTest, ConcurrentAddsLoseNothing) {
    MemoryStore store(dir, true, clock);
    // 4 * 20 = 80 notes stay below the limit of 100, so a missing note can't be put down to
    // eviction.
    constexpr int threads = 4, each = 20;
    ASSERT_TRUE(runTogether(threads, [&store](int t) {
        for (int i = 0; i < each; ++i) store.add("note " + std::to_string(t) + "-" + std::to_string(i), "model");
    }));
    EXPECT_EQ(store.notes().size(), static_cast<size_t>(threads * each));
    EXPECT_EQ(jq(".notes | map(.text) | unique | length", store.url()), std::to_string(threads * each));
}

TEST_F(MemoryTest, WithoutPersistenceNoFileIsTouched) {
    std::filesystem::create_directories(dir);
    writeAll(dir / "memory.json", "not json");
    MemoryStore store(dir, false, clock);
    EXPECT_TRUE(store.notes().empty());
    store.add("note", "user");
    EXPECT_EQ(writes, 0);
    // The file that isn't JSON is still there under its own name: without persistence it is
    // neither moved aside nor replaced.
    EXPECT_EQ(folderNames(), std::vector<std::string>{"memory.json"});
}

}  // namespace
}  // namespace ToviAgent
