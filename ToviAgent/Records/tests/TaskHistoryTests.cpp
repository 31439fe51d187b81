// The store folder, the loader and the task history on a temporary folder.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "ToviAgent/Records/tests/StoreTestSupport.h"
#include "ToviAgent/Records/StoreFiles.h"
#include "ToviAgent/Records/TaskHistory.h"
#include "ToviCore/Runtime/Clock.h"

namespace ToviAgent {
namespace {

using namespace StoreTest;
using ToviPlatform::Date;
using ToviPlatform::Json;

// 2025-03-04T05:06:07Z
constexpr double stampSeconds = 1741064767;

// Builds a finished record in which callers vary only id and text, so a list's order and a
// replaced record can be told apart by those two. Both dates are whole seconds (1767225600 is
// 2026-01-01T00:00:00Z), because the JSON form drops fractions and a reloaded record must compare
// equal.
TaskRecord recordWith(const std::string& id, const std::string& text = "task") {
    TaskRecord r{id,      text, "model",       Date{1767225600}, Date{1767225601}, TaskState::done,
                 "Done.", {},   TaskTimings{}, std::nullopt};
    return r;
}

class HistoryTest : public StoreFolderTest {
protected:
    // Stores built here take this fixed clock instead of the system's, so the stamped name of a
    // file moved aside can be spelled out in the checks.
    ToviCore::ManualClock clock{0, Date{stampSeconds}};
    // Each call opens a new store on the same folder, so a second call has to load whatever an
    // earlier one saved.
    HistoryStore make(std::int64_t cap = 500) { return HistoryStore(dir, cap, clock); }
};

TEST_F(HistoryTest, DefaultFolderIsToviUnderApplicationSupport) {
    namespace Files = ToviPlatform::Files;
    Files::overrideFolder(Files::Folder::applicationSupport, root / "data");
    EXPECT_EQ(StoreFiles::defaultDirectory(), root / "data" / "Tovi");
    EXPECT_EQ(HistoryStore().url(), root / "data" / "Tovi" / "history.json");
    // nullopt takes the override away again. The checks above are EXPECT, not ASSERT, so this line
    // runs even when one of them fails. The last check compares only the final name, since the
    // rest of the path depends on the machine.
    Files::overrideFolder(Files::Folder::applicationSupport, std::nullopt);
    EXPECT_EQ(StoreFiles::defaultDirectory().filename(), "Tovi");
}

TEST_F(HistoryTest, FirstAppendCreatesFolderAndFileOwnerOnly) {
    std::vector<unsigned> temporaryModes;
    // The hook is handed the path of the temporary file while that file exists under its own name,
    // which is the only moment its mode can be seen.
    ToviPlatform::Files::setBeforeWriteHookForTesting(
        [&](const Path& temporary) { temporaryModes.push_back(modeOf(temporary)); });
    HistoryStore history(dir / "deeper", 500, clock);
    EXPECT_TRUE(history.list().empty());
    EXPECT_EQ(history.readOnlyReason(), std::nullopt);
    // Opening and listing must leave the disk alone; even the parent folder may appear only with
    // the first append.
    EXPECT_FALSE(std::filesystem::exists(dir));
    history.append(recordWith("A"));
    history.flush();
    // Neither folder existed, so the parent made on the way must be as closed as the innermost
    // one.
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(dir / "deeper"), 0700u);
    EXPECT_EQ(modeOf(history.url()), 0600u);
    // One append gives one entry. The final mode alone would not show a temporary file that was
    // open to others until it took its final name.
    EXPECT_EQ(temporaryModes, std::vector<unsigned>{0600u});
    EXPECT_EQ(jq("length", history.url()), "1");
}

TEST_F(HistoryTest, FileIsOneLineWithSortedKeysReadBackByJq) {
    auto history = make();
    TaskRecord r = recordWith("A", "write \"quoted\"\nlines");
    r.steps.push_back(StepRecord{"S1", 1, "click", "Click", true, "ax", "ok", 3, "allow", ToviCore::Point{1, 2}});
    history.append(r);
    history.flush();
    const std::string bytes = readAll(history.url());
    // The newline inside the text must appear as an escape, and no newline may end the file
    // either.
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    // In jq, keys sorts while keys_unsorted keeps the file's order, so equality proves the file
    // itself is sorted. Nested objects are checked one by one because this filter looks at a
    // single level.
    EXPECT_EQ(jq(".[0] | (keys_unsorted == keys)", history.url()), "true");
    EXPECT_EQ(jq(".[0].steps[0] | (keys_unsorted == keys)", history.url()), "true");
    EXPECT_EQ(jq(".[0].timings | (keys_unsorted == keys)", history.url()), "true");
    EXPECT_EQ(jq(".[0] | [.text, .started, .state, .steps[0].point.x]", history.url()),
              R"(["write \"quoted\"\nlines","2026-01-01T00:00:00Z","done",1])");
    EXPECT_EQ(jq(".[0] | has(\"error\")", history.url()), "false");
    // The flush above must come first: this second store knows only what has reached the file.
    HistoryStore again(dir, 500, clock);
    EXPECT_EQ(again.list(), std::vector<TaskRecord>{r});
}

TEST_F(HistoryTest, TenAppendsThenFlushLeaveExactlyTen) {
    auto history = make();
    for (int i = 0; i < 10; ++i) history.append(recordWith("R" + std::to_string(i)));
    history.flush();
    // Only the file after the flush is checked, not how many writes led to it.
    EXPECT_EQ(jq("[.[].id] | join(\",\")", history.url()), "\"R9,R8,R7,R6,R5,R4,R3,R2,R1,R0\"");
}

TEST_F(HistoryTest, ConcurrentAppendsLoseNothing) {
    auto history = make();
    constexpr int threads = 6, each = 30;
    // Ids such as "3-17" carry the thread and the position, which makes all 180 unique and lets
    // the order be checked per thread. The result is asserted because the counts below mean
    // nothing if the threads did not run.
    ASSERT_TRUE(runTogether(threads, [&history](int t) {
        for (int i = 0; i < each; ++i) history.append(recordWith(std::to_string(t) + "-" + std::to_string(i)));
    }));
    history.flush();
    EXPECT_EQ(history.list().size(), static_cast<size_t>(threads * each));
    // Counting distinct ids catches a record stored twice in place of a lost one, which a plain
    // length would miss.
    EXPECT_EQ(jq("[.[].id] | unique | length", history.url()), std::to_string(threads * each));
    // Each thread's records stay in its own order, newest first.
    for (int t = 0; t < threads; ++t) {
        std::vector<std::string> mine;
        for (const auto& id : ids(history.list()))
            if (id.starts_with(std::to_string(t) + "-")) mine.push_back(id);
        ASSERT_EQ(mine.size(), static_cast<size_t>(each));
        // With 30 records per thread, mine[0] must end in 29 and mine[29] in 0.
        for (int i = 0; i < each; ++i) EXPECT_EQ(mine[i], std::to_string(t) + "-" + std::to_string(each - 1 - i));
    }
}

TEST_F(HistoryTest, AppendMovesASameIdRecordToTheFrontAndKeepsTheCap) {
    auto history = make(4);
    for (const char* id : {"A", "B", "C", "D"}) history.append(recordWith(id));
    // The list is D, C, B, A and already full. Moving B to the front leaves four records, so
    // nothing is dropped.
    history.append(recordWith("B", "again"));
    EXPECT_EQ(ids(history.list()), (std::vector<std::string>{"B", "D", "C", "A"}));
    EXPECT_EQ(history.list()[0].text, "again");
    // A fifth id pushes out the last place, which is A. B was appended before C but survives,
    // because its second append made it newer.
    history.append(recordWith("E"));
    EXPECT_EQ(ids(history.list()), (std::vector<std::string>{"E", "B", "D", "C"}));
    history.flush();
    EXPECT_EQ(jq("[.[].id] | join(\"\")", history.url()), "\"EBDC\"");
}

TEST_F(HistoryTest, ReplaceKeepsThePlaceAndAnUnknownIdWritesNothing) {
    auto history = make();
    // Nothing has been stored yet, so even an empty list must not be written: the file stays
    // absent.
    history.replace(recordWith("X"));
    history.flush();
    EXPECT_FALSE(std::filesystem::exists(history.url()));
    for (const char* id : {"A", "B", "C", "D"}) history.append(recordWith(id));
    // Unlike append, replace leaves B third in the list and only changes its content.
    history.replace(recordWith("B", "replaced"));
    EXPECT_EQ(ids(history.list()), (std::vector<std::string>{"D", "C", "B", "A"}));
    EXPECT_EQ(history.list()[2].text, "replaced");
    history.flush();
    const std::string before = readAll(history.url());
    history.replace(recordWith("Z"));
    history.flush();
    EXPECT_EQ(readAll(history.url()), before);
}

TEST_F(HistoryTest, ListLimits) {
    auto history = make();
    for (const char* id : {"A", "B", "C"}) history.append(recordWith(id));
    struct Case {
        std::optional<std::int64_t> limit;
        std::vector<std::string> want;
    };
    // No limit gives the whole list, a limit above the size is no error, and zero and negative
    // limits both give an empty list.
    const std::vector<Case> cases{
        {std::nullopt, {"C", "B", "A"}}, {2, {"C", "B"}}, {0, {}}, {9, {"C", "B", "A"}}, {-1, {}}};
    for (const auto& c : cases) EXPECT_EQ(ids(history.list(c.limit)), c.want);
}

TEST_F(HistoryTest, ClearWritesAnEmptyArray) {
    auto history = make();
    history.append(recordWith("A"));
    history.clear();
    history.flush();
    // Clearing keeps the file and stores an empty list in it instead of deleting it.
    EXPECT_EQ(readAll(history.url()), "[]");
}

// A file that does not decode is moved aside under the current UTC stamp and
// the history starts empty and writable.
TEST_F(HistoryTest, UndecodableFilesAreMovedAside) {
    // The altered copies differ from this valid record in one point each, so the single change is
    // what makes the whole file undecodable.
    Json good = Json::array({recordWith("OLD").toJson()});
    Json noTimings = good;
    noTimings[0].erase("timings");
    Json fraction = good;
    fraction[0]["started"] = "2026-01-01T00:00:00.250Z";
    const std::vector<std::pair<const char*, std::string>> cases{
        {"not JSON", "this is not json"},
        {"not an array", "{}"},
        {"a record without timings", ToviPlatform::JsonCoding::encode(noTimings)},
        {"a date with a fraction", ToviPlatform::JsonCoding::encode(fraction)},
        {"ill-formed UTF-8", std::string("[\"\xff\"]")},
    };
    for (const auto& [what, bytes] : cases) {
        // The clock stands still, so every case produces the same stamped name. A file left from
        // the case before would block the move and make the store read-only.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        writeAll(dir / "history.json", bytes);
        auto history = make();
        EXPECT_TRUE(history.list().empty()) << what;
        EXPECT_EQ(history.readOnlyReason(), std::nullopt) << what;
        // The stamp is the UTC time with hyphens for the colons: 05:06:07Z becomes 05-06-07Z.
        EXPECT_EQ(folderNames(), std::vector<std::string>{"history.unreadable-2025-03-04T05-06-07Z.json"}) << what;
        EXPECT_EQ(readAll(dir / "history.unreadable-2025-03-04T05-06-07Z.json"), bytes) << what;
        history.append(recordWith("NEW"));
        history.flush();
        EXPECT_EQ(jq("[.[].id]", history.url()), R"(["NEW"])") << what;
    }
    const auto log = storeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().message,
              "history.json could not be read back; kept as history.unreadable-2025-03-04T05-06-07Z.json");
}

TEST_F(HistoryTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    // A folder in the file's place cannot be read as a file under any account, whereas removed
    // permissions would not stop root.
    std::filesystem::create_directories(dir / "history.json" / "inside");
    auto history = make();
    const auto reason = history.readOnlyReason();
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->starts_with("history.json exists but cannot be read (")) << *reason;
    EXPECT_TRUE(reason->ends_with("); not saving over it")) << *reason;
    EXPECT_EQ(storeLog().back().level, ToviPlatform::LogLevel::error);
    EXPECT_EQ(storeLog().back().message, *reason);
    // A read-only store still works in memory: append and clear change the list, and only the
    // saving is left out.
    history.append(recordWith("A"));
    EXPECT_EQ(ids(history.list()), std::vector<std::string>{"A"});
    history.clear();
    EXPECT_TRUE(history.list().empty());
    history.flush();
    EXPECT_TRUE(std::filesystem::is_directory(dir / "history.json" / "inside"));
    // Unreadable is handled differently from undecodable: nothing is moved aside, and no temporary
    // file stays behind.
    EXPECT_EQ(folderNames(), std::vector<std::string>{"history.json"});
}

TEST_F(HistoryTest, AFileThatCannotBeMovedAsideMakesTheStoreReadOnly) {
    std::filesystem::create_directories(dir);
    writeAll(dir / "history.json", "garbage");
    // The name the move would use is already taken. The earlier file must not be replaced, so the
    // store gives up saving instead.
    writeAll(dir / "history.unreadable-2025-03-04T05-06-07Z.json", "earlier");
    auto history = make();
    const auto reason = history.readOnlyReason();
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->starts_with("history.json could not be read back and could not be moved aside (")) << *reason;
    EXPECT_TRUE(reason->ends_with("); not saving over it")) << *reason;
    history.append(recordWith("A"));
    history.flush();
    EXPECT_EQ(readAll(dir / "history.json"), "garbage");
    EXPECT_EQ(readAll(dir / "history.unreadable-2025-03-04T05-06-07Z.json"), "earlier");
}

// JSON has no NaN or infinity: a list holding one is not written (it would
// read back as null and lose the whole file), so the file keeps the last
// list that could be stored and a new store still reads it.
TEST_F(HistoryTest, ARecordWithANumberJSONCannotHoldIsNotWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The bad number sits at a different depth in each case: in a step, in the timings, in a point
    // and in a round.
    const std::vector<std::pair<const char*, std::function<void(TaskRecord&)>>> cases{
        {"step ms NaN",
         [&](TaskRecord& r) {
             r.steps.push_back(StepRecord{"S", 1, "click", "", true, "ax", "", nan, "allow"});
         }},
        {"total time infinite", [&](TaskRecord& r) { r.timings.totalMS = inf; }},
        {"point NaN",
         [&](TaskRecord& r) {
             r.steps.push_back(StepRecord{"S", 1, "click", "", true, "ax", "", 1, "allow", ToviCore::Point{nan, 2}});
         }},
        {"round time below all",
         [&](TaskRecord& r) { r.timings.rounds = std::vector<RoundTiming>{RoundTiming{-inf}}; }},
    };
    for (const auto& [what, spoil] : cases) {
        std::filesystem::remove_all(dir);
        {
            auto history = make();
            history.append(recordWith("GOOD"));
            // Flushing here puts GOOD on disk by itself before the bad record joins the list.
            history.flush();
            TaskRecord bad = recordWith("BAD");
            spoil(bad);
            history.append(bad);
            history.flush();
            // Memory and file part ways here: the list keeps BAD, although the file cannot.
            EXPECT_EQ(ids(history.list()), (std::vector<std::string>{"BAD", "GOOD"})) << what;
            ASSERT_FALSE(storeLog().empty()) << what;
            EXPECT_EQ(storeLog().back().level, ToviPlatform::LogLevel::error) << what;
        }
        // The first store has been destroyed by the end of the inner block, so this one shows what
        // the disk alone holds.
        auto reopened = make();
        EXPECT_EQ(ids(reopened.list()), std::vector<std::string>{"GOOD"}) << what;
        EXPECT_EQ(reopened.readOnlyReason(), std::nullopt) << what;
        EXPECT_EQ(folderNames(), std::vector<std::string>{"history.json"}) << what;
    }
}

TEST_F(HistoryTest, AFailedWriteIsLogged) {
    std::filesystem::create_directories(root);
    // A plain file at the folder's path makes it impossible to create the folder, so the write
    // fails.
    writeAll(dir, "a file where the folder should be");
    auto history = make();
    history.append(recordWith("A"));
    history.flush();
    const auto log = storeLog();
    // Exactly one entry means that opening the store on such a path logs nothing; only the failed
    // write does.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, ToviPlatform::LogLevel::error);
    EXPECT_TRUE(log[0].message.starts_with("could not write history.json")) << log[0].message;
    EXPECT_EQ(ids(history.list()), std::vector<std::string>{"A"});
}

}  // namespace
}  // namespace ToviAgent
