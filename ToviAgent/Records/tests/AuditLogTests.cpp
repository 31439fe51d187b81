// The audit log on a temporary folder: entry contents, the detail rules,
// rotation at the byte boundary, reading back, and lines from many threads.
#include <gtest/gtest.h>

#include "ToviAgent/Records/tests/StoreTestSupport.h"
#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Records/AuditLog.h"
#include "ToviCore/Runtime/Clock.h"

namespace ToviAgent {
namespace {

using namespace StoreTest;
using ToviCore::Action;
using ToviCore::Target;
using ToviPlatform::Date;

// A click is a kind whose failure detail the log keeps, and it holds no typed text, so most tests
// here use it.
Action click() { return Action(Action::Click{Target::point(10, 20)}); }
Action typing(const std::string& text) { return Action(Action::Type{text}); }
Action shell() { return Action(Action::Shell{"ls"}); }

// Builds the step with fixed values except the three that the detail rules look at. A detail left
// out is not the same as an empty one: with none, the detail is taken from the message.
StepRecord step(bool ok, std::optional<std::string> detail = std::nullopt, std::string message = "msg") {
    return StepRecord{"S", 1,       "click",      "Click",          ok, "ax", std::move(message),
                      4,   "allow", std::nullopt, std::move(detail)};
}

// Runs the log on a clock that stands still at 2026-01-01T00:00:00Z. Times in the entries can
// therefore be compared as literal text, and two equal records give lines of equal length.
class AuditTest : public StoreFolderTest {
protected:
    ToviCore::ManualClock clock{0, Date{1767225600}};
    ToviCore::AppInfo mail{"Mail", "com.apple.mail", 42};
    // The bytes of the line that `record(task, click, step)` writes.
    std::size_t lineSize(const std::string& task, const StepRecord& s) {
        // The line is written to a folder of its own, so measuring it leaves the log under test
        // untouched. A second call in the same test would append to the same scratch file and
        // return the sum of both lines.
        AuditLog scratch(root / "scratch", false, AuditLog::defaultMaxBytes, clock);
        scratch.record(task, mail, click(), s);
        // The file is read directly, so the pending line has to be on disk first. Tests that go
        // through entries() are expected to see their records without a flush.
        scratch.flush();
        return readAll(scratch.url()).size();
    }
};

TEST_F(AuditTest, LinesCarryTheEntryWithSortedKeys) {
    AuditLog log(dir, false, AuditLog::defaultMaxBytes, clock);
    log.record("T1", mail, click(), step(true));
    // With no app given, both the app and the bundleID key are left out of the line rather than
    // written as null.
    log.record("T2", std::nullopt, click(), step(false, "It failed"));
    log.flush();
    EXPECT_EQ(modeOf(log.url()), 0600u);
    const std::string bytes = readAll(log.url());
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 2);
    // Plain keys in jq would sort the names itself and hide a wrong order; keys_unsorted shows
    // them as they stand in the file.
    EXPECT_EQ(jq("keys_unsorted", log.url()),
              "[\"action\",\"app\",\"bundleID\",\"gate\",\"ok\",\"summary\",\"task\",\"time\",\"via\"]\n"
              "[\"action\",\"detail\",\"gate\",\"ok\",\"summary\",\"task\",\"time\",\"via\"]");
    // jq gives null for a missing key as well, so this check alone could not tell an absent app or
    // detail from a written null. The key lists above settle that.
    EXPECT_EQ(jq("[.task, .app, .action, .ok, .via, .gate, .time, .detail]", log.url()),
              "[\"T1\",\"Mail\",\"click\",true,\"ax\",\"allow\",\"2026-01-01T00:00:00Z\",null]\n"
              "[\"T2\",null,\"click\",false,\"ax\",\"allow\",\"2026-01-01T00:00:00Z\",\"It failed\"]");
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].bundleID, "com.apple.mail");
    EXPECT_EQ(entries[1].app, std::nullopt);
    // The summary is derived from the action; the step's own summary, "Click", is not used when an
    // action is given.
    EXPECT_EQ(entries[1].summary, ActionCodec::describe(click(), nullptr, true));
}

TEST_F(AuditTest, DisabledRecordsNothing) {
    AuditLog log(dir, false, AuditLog::defaultMaxBytes, clock);
    log.setEnabled(false);
    log.record("T", mail, click(), step(true));
    EXPECT_TRUE(log.entries().empty());
    // Neither the dropped record nor the reading by entries() may create the file.
    EXPECT_FALSE(std::filesystem::exists(log.url()));
    log.setEnabled(true);
    log.record("T", mail, click(), step(true));
    EXPECT_EQ(log.entries().size(), 1u);
}

TEST_F(AuditTest, Detail) {
    const std::string quoted = "No \"Save\" button. Options: Save, Cancel";
    const std::string longText(400, 'x');
    // One row of the table: the function is called without a log, and a want of nullopt means that
    // the entry gets no detail.
    struct Case {
        const char* what;
        Action action;
        StepRecord step;
        bool showText;
        std::optional<std::string> want;
    };
    // The cut is at 300 characters: 400 x become 299 x and an ellipsis. For a click, quoted names
    // and the list after "Options:" are blanked, since they come from the screen. Typed text that
    // may be shown keeps its words, but double quotes turn into single ones and the line break
    // into a space. An empty detail still counts as given, so it blocks the message and yields
    // nothing.
    const std::vector<Case> cases{
        {"worked", click(), step(true, "detail"), false, std::nullopt},
        {"click cleaned", click(), step(false, quoted), false, "No '\u2026' button. Options: \u2026"},
        {"click cut", click(), step(false, longText), false, std::string(299, 'x') + "\u2026"},
        {"click from message", click(), step(false, std::nullopt, "Missed it"), false, "Missed it"},
        {"empty detail beats message", click(), step(false, "", "Missed it"), false, std::nullopt},
        {"not a kept kind", shell(), step(false, "boom"), false, std::nullopt},
        {"not a kept kind with text", shell(), step(false, "boom"), true, std::nullopt},
        {"type hidden", typing("secret"), step(false, "typed \"secret\""), false, std::nullopt},
        {"type shown uncleaned", typing("secret"), step(false, "typed \"secret\"\nthen"), true, "typed 'secret' then"},
        {"type shown cut", typing("secret"), step(false, longText), true, std::string(299, 'x') + "\u2026"},
    };
    // The row's name is printed on a mismatch, and the remaining rows still run.
    for (const auto& c : cases) EXPECT_EQ(AuditLog::detail(c.action, c.step, c.showText), c.want) << c.what;
}

TEST_F(AuditTest, TypedTextStaysOutUnlessAllowed) {
    AuditLog log(dir, false, AuditLog::defaultMaxBytes, clock);
    log.record("T", mail, typing("hunter2"), step(false, "could not type \"hunter2\""));
    log.setIncludeText(true);
    log.record("T", mail, typing("hunter2"), step(false, "could not type \"hunter2\""));
    // Both entries are read after the switch, yet the first must still hide the text: the choice
    // is made when a line is recorded, not when it is read.
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].summary.find("hunter2"), std::string::npos) << entries[0].summary;
    EXPECT_EQ(entries[0].detail, std::nullopt);
    EXPECT_NE(entries[1].summary.find("hunter2"), std::string::npos) << entries[1].summary;
    EXPECT_EQ(entries[1].detail, "could not type 'hunter2'");
}

// A card number keeps its last four digits in an entry, typed text kept or
// not, and in a step the agent took through no action of its own.
TEST_F(AuditTest, ACardNumberKeepsOnlyItsLastFourDigits) {
    AuditLog log(dir, true, AuditLog::defaultMaxBytes, clock);
    const Action card = typing("4242 4242 4242 4242");
    log.record("T", mail, card, step(false, "could not type 4242 4242 4242 4242"));
    // This overload takes no action, so the summary comes from the step itself and has to be
    // masked on that path too.
    log.record("T", StepRecord{.id = "S", .index = 1, .action = "note", .summary = "card 4242-4242-4242-4242"});
    log.setIncludeText(false);
    // The number here is the name of a click target and has no separators, so masking cannot
    // depend on the action being typing or on the digits being grouped.
    log.record("T", mail, Action(Action::Click{Target::named("Visa 4242424242424242")}), step(true));
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 3u);
    const std::string mask = "\u2022\u2022\u2022\u2022 4242";
    EXPECT_NE(entries[0].summary.find(mask), std::string::npos) << entries[0].summary;
    EXPECT_EQ(entries[0].detail, "could not type " + mask);
    EXPECT_EQ(entries[1].summary, "card " + mask);
    EXPECT_NE(entries[2].summary.find(mask), std::string::npos) << entries[2].summary;
    // The raw bytes are searched because masking on reading alone would satisfy the checks above.
    // Each of the three spellings needs its own search, and the mask matches none of them, as it
    // holds four digits only.
    const std::string bytes = readAll(log.url());
    EXPECT_EQ(bytes.find("4242 4242"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("4242-4242"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("42424242"), std::string::npos) << bytes;
}

// A file of 60 bytes and a line of L bytes: with a limit of 60 + L the line
// is appended; one byte less rotates, replacing an older rotated file.
TEST_F(AuditTest, RotatesPastTheByteLimit) {
    // Measured with the same task and step as the record below, as a longer task would shift the
    // boundary.
    const std::size_t line = lineSize("T", step(true));
    const std::string sixty = std::string(59, 'o') + "\n";
    struct Case {
        std::int64_t maxBytes;
        bool rotates;
    };
    // If L were 200, a limit of 260 would take the line, since 60 + 200 does not exceed it, while
    // 259 would rotate.
    for (const Case c :
         {Case{static_cast<std::int64_t>(60 + line), false}, Case{static_cast<std::int64_t>(60 + line - 1), true}}) {
        // Each pass starts from an empty folder, otherwise the files of the first would decide the
        // second.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        AuditLog log(dir, false, c.maxBytes, clock);
        // The log is filled after the object is made, so the size that decides rotation cannot be
        // one remembered from construction.
        writeAll(log.url(), sixty);
        writeAll(log.rotatedURL(), "older\n");
        log.record("T", mail, click(), step(true));
        log.flush();
        if (c.rotates) {
            EXPECT_EQ(readAll(log.rotatedURL()), sixty);
            EXPECT_EQ(readAll(log.url()).size(), line);
        } else {
            EXPECT_EQ(readAll(log.rotatedURL()), "older\n");
            EXPECT_EQ(readAll(log.url()).size(), 60 + line);
        }
        EXPECT_EQ(log.rotatedURL().filename(), "audit.1.jsonl");
    }
}

// A line longer than the limit is written whole; an empty log is not rotated
// for it, so the older rotated file survives.
TEST_F(AuditTest, ALineLongerThanTheLimitLosesNoOlderLines) {
    const std::size_t line = lineSize("T", step(true));
    // Half a line as the limit makes each record too long, even for an empty file.
    AuditLog log(dir, false, static_cast<std::int64_t>(line / 2), clock);
    std::filesystem::create_directories(dir);
    writeAll(log.url(), "");
    writeAll(log.rotatedURL(), "older\n");
    log.record("T", mail, click(), step(true));
    log.flush();
    EXPECT_EQ(readAll(log.rotatedURL()), "older\n");
    EXPECT_EQ(readAll(log.url()).size(), line);
    // The log now holds one line, so this record does rotate: the first line replaces "older" in
    // the rotated file.
    log.record("T", mail, click(), step(true));
    log.flush();
    EXPECT_EQ(readAll(log.rotatedURL()).size(), line);
    // Two lines exist on disk, but entries() reads the current file and not the rotated one.
    EXPECT_EQ(log.entries().size(), 1u);
}

TEST_F(AuditTest, EntriesSkipBadLines) {
    AuditLog log(dir, false, AuditLog::defaultMaxBytes, clock);
    EXPECT_TRUE(log.entries().empty());
    log.record("A", mail, click(), step(true));
    // Without the flush, the bytes appended by hand could land ahead of line A.
    log.flush();
    // Three kinds of bad line: broken JSON, an empty line, and valid JSON that lacks the other
    // keys. Reading must pass over each and still reach B.
    ToviPlatform::Files::append(log.url(), "{\"broken\n\n{\"task\":\"no other keys\"}\n");
    log.record("B", mail, click(), step(true));
    std::vector<std::string> tasks;
    for (const auto& e : log.entries()) tasks.push_back(e.task);
    EXPECT_EQ(tasks, (std::vector<std::string>{"A", "B"}));
    // A line that is not UTF-8 (one cut inside a character) costs only itself.
    ToviPlatform::Files::append(log.url(), "{\"task\":\"\xe2\x80\n");
    log.record("C", mail, click(), step(true));
    tasks.clear();
    for (const auto& e : log.entries()) tasks.push_back(e.task);
    EXPECT_EQ(tasks, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(AuditTest, LinesFromManyThreadsAreAllKeptInEachThreadsOrder) {
    AuditLog log(dir, false, AuditLog::defaultMaxBytes, clock);
    constexpr int threads = 6, each = 40;
    ASSERT_TRUE(runTogether(threads, [&](int t) {
        for (int i = 0; i < each; ++i)
            log.record(std::to_string(t) + ":" + std::to_string(i), mail, click(), step(true));
    }));
    const auto entries = log.entries();
    // The count rules out lost lines. It also relies on the default limit being large enough for
    // 240 lines, because a rotation would move some out of reach of entries().
    ASSERT_EQ(entries.size(), static_cast<size_t>(threads * each));
    // Holds the number expected next from each thread. After "3:0" the next entry of thread 3 must
    // be "3:1", while lines of other threads may come between them.
    std::vector<int> next(threads, 0);
    for (const auto& e : entries) {
        const int t = std::stoi(e.task.substr(0, e.task.find(':')));
        EXPECT_EQ(e.task, std::to_string(t) + ":" + std::to_string(next[t]++));
    }
}

TEST_F(AuditTest, AFailedWriteIsLogged) {
    // A folder at the path of the log makes opening it for writing fail.
    std::filesystem::create_directories(dir / "audit.jsonl");
    AuditLog log(dir, false, AuditLog::defaultMaxBytes, clock);
    log.record("T", mail, click(), step(true));
    // The failure is reported when the line is written, so the message is looked for after the
    // flush.
    log.flush();
    const auto logged = storeLog();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, ToviPlatform::LogLevel::error);
    EXPECT_TRUE(logged[0].message.starts_with("could not write an audit line to audit.jsonl")) << logged[0].message;
}

}  // namespace
}  // namespace ToviAgent
