// The stores under faults: child processes killed at many points while they
// write, and a disk that fills up. After each fault every store loads with
// its own reader and with jq, keeps what a returned write promised, moves
// nothing aside and leaves no temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>

#include "ToviAgent/Records/tests/StoreTestSupport.h"
#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Records/AuditLog.h"
#include "ToviAgent/Records/LessonStore.h"
#include "ToviAgent/Records/MemoryStore.h"
#include "ToviAgent/Records/TaskHistory.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/System/Files.h"

namespace ToviAgent {
namespace {

using namespace StoreTest;
namespace Files = ToviPlatform::Files;
using ToviCore::Action;
using ToviCore::Target;

StepRecord okStep() {
    return StepRecord{"S", 1, "click", "Click", true, "ax", "msg", 4, "allow", std::nullopt, std::nullopt};
}

TaskRecord taskRecord(const std::string& id) {
    TaskRecord r;
    r.id = id;
    r.text = "task " + id + " \u00E9t\u00E9 \U0001F600";
    r.kind = "model";
    r.started = ToviPlatform::Date{1767225600};
    return r;
}

// What a child wrote and was told had been written (its writes returned).
struct Promised {
    std::string history;           // newest history id flushed
    std::string memory;            // newest note text added
    std::string lesson;            // newest lesson id added
    std::set<std::string> audits;  // audit task labels flushed
};

class StoreFaultTest : public StoreFolderTest {
protected:
    ToviCore::ManualClock clock{0, ToviPlatform::Date{1767225600}};

    // One writer: round `round` writes entries to every store in turn and
    // reports each one whose write returned, until killed.
    [[noreturn]] void writer(int round, const Say& say) {
        HistoryStore history(dir, 500);
        MemoryStore memory(dir, true, clock);
        LessonStore lessons(dir, true, clock);
        AuditLog audit(dir, false, 64 * 1024 * 1024, clock);
        for (int i = 0;; ++i) {
            const std::string id = std::to_string(round) + "-" + std::to_string(i);
            history.append(taskRecord(id));
            history.flush();
            say("h" + id);
            if (memory.add("note " + id, "agent")) say("mnote " + id);
            lessons.update({}, {Lesson{id, "lesson " + id, "Mail", "k" + id, clock.date()}}, clock.date());
            say("l" + id);
            audit.record(id, ToviCore::AppInfo{"Mail", "com.apple.mail", 42},
                         Action(Action::Click{Target::point(10, 20)}), okStep());
            audit.flush();
            say("a" + id);
        }
    }

    // Runs one writer, kills it once it has reported `acks` writes (or in
    // its `dieInWrite`th write), and returns everything it reported.
    Promised killAfter(int round, int acks, int dieInWrite = -1) {
        Promised promised;
        const auto lines = killedWriter([&](const Say& say) { writer(round, say); }, acks, dieInWrite);
        for (const std::string& line : lines) {
            const std::string what = line.substr(1);
            switch (line[0]) {
                case 'h':
                    promised.history = what;
                    break;
                case 'm':
                    promised.memory = what;
                    break;
                case 'l':
                    promised.lesson = what;
                    break;
                case 'a':
                    promised.audits.insert(what);
                    break;
            }
        }
        return promised;
    }

    std::vector<std::string> temporaries() const {
        std::vector<std::string> out;
        for (const auto& name : folderNames())
            if (name.find(".tmp-") != std::string::npos) out.push_back(name);
        return out;
    }

    // Every store loads, keeps what was promised, and nothing is moved aside.
    void expectIntact(const Promised& promised, const std::string& when) {
        SCOPED_TRACE(when);
        HistoryStore history(dir, 500);
        EXPECT_EQ(history.readOnlyReason(), std::nullopt);
        if (!promised.history.empty()) {
            const auto ids = StoreTest::ids(history.list(std::nullopt));
            EXPECT_NE(std::find(ids.begin(), ids.end(), promised.history), ids.end()) << promised.history;
        }
        MemoryStore memory(dir, true, clock);
        EXPECT_EQ(memory.readOnlyReason(), std::nullopt);
        if (!promised.memory.empty()) {
            const auto notes = memory.notes();
            EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const MemoryNote& n) {
                return n.text == promised.memory;
            })) << promised.memory;
        }
        LessonStore lessons(dir, true, clock);
        EXPECT_EQ(lessons.readOnlyReason(), std::nullopt);
        if (!promised.lesson.empty()) {
            const auto all = lessons.all(clock.date());
            EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Lesson& l) { return l.id == promised.lesson; }))
                << promised.lesson;
        }
        AuditLog audit(dir, false, 64 * 1024 * 1024, clock);
        std::set<std::string> logged;
        for (const auto& entry : audit.entries()) logged.insert(entry.task);
        for (const auto& task : promised.audits) EXPECT_TRUE(logged.count(task)) << "audit line " << task;

        for (const auto& name : folderNames()) EXPECT_EQ(name.find("unreadable"), std::string::npos) << name;
        EXPECT_TRUE(temporaries().empty()) << temporaries().front();
        // A standard reader agrees: each store file is JSON, and every line
        // of the audit log but possibly the last is.
        for (const char* file : {"history.json", "memory.json", "lessons.json"}) {
            if (Files::exists(dir / file)) {
                EXPECT_EQ(jq("type", dir / file).substr(0, 1), "\"") << file;
            }
        }
        if (Files::exists(audit.url())) {
            const std::string bytes = readAll(audit.url());
            std::size_t lines = std::count(bytes.begin(), bytes.end(), '\n');
            const std::string checked = dir.string() + "/checked.jsonl";
            std::string whole = bytes.substr(0, bytes.rfind('\n') + 1);
            std::ofstream(checked, std::ios::binary) << whole;
            const std::string types = jq("type", checked);
            EXPECT_EQ(std::count(types.begin(), types.end(), '\n') + (types.empty() ? 0 : 1),
                      static_cast<std::ptrdiff_t>(lines))
                << types.substr(0, 400);
            Files::remove(checked);
        }
    }
};

TEST_F(StoreFaultTest, KilledWritersLoseNothingTheyWereToldWasWritten) {
    std::mt19937 random(20261231);
    std::size_t leftBehind = 0;
    for (int round = 0; round < 32; ++round) {
        // Even rounds: killed from outside after some reported writes, at
        // whatever point the writer has reached. Odd rounds: killed in the
        // middle of an atomic write, which leaves its temporary file.
        const bool inside = round % 2 == 1;
        const int count = std::uniform_int_distribution<int>(0, 40)(random);
        const Promised promised = inside ? killAfter(round, 0, count) : killAfter(round, count);
        leftBehind += temporaries().size();
        expectIntact(promised, "round " + std::to_string(round) + (inside ? " killed in write " : " killed after ") +
                                   std::to_string(count));
        if (HasFailure()) return;
    }
    EXPECT_GE(leftBehind, 16u);
}

TEST_F(StoreFaultTest, AnAuditLineCutByAKillCostsOnlyItself) {
    AuditLog audit(dir, false, AuditLog::defaultMaxBytes, clock);
    const auto click = Action(Action::Click{Target::point(10, 20)});
    audit.record("before", std::nullopt, click, okStep());
    audit.flush();
    // What a kill partway through a line leaves: the line's first bytes,
    // here cut inside a character.
    Files::append(audit.url(), "{\"action\":\"click\",\"task\":\"cut \xE2\x80");
    audit.record("after", std::nullopt, click, okStep());
    audit.flush();
    std::vector<std::string> tasks;
    for (const auto& entry : audit.entries()) tasks.push_back(entry.task);
    EXPECT_EQ(tasks, (std::vector<std::string>{"before", "after"}));
    const std::string bytes = readAll(audit.url());
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 3);
    EXPECT_NE(bytes.find("\xE2\x80\n{"), std::string::npos);
}

TEST_F(StoreFaultTest, OpeningTheAuditLogCutsALineAKillLeftUnfinished) {
    const auto click = Action(Action::Click{Target::point(10, 20)});
    const std::string whole = [&] {
        AuditLog audit(dir, false, AuditLog::defaultMaxBytes, clock);
        audit.record("before", std::nullopt, click, okStep());
        audit.flush();
        return readAll(audit.url());
    }();
    struct Case {
        const char* what;
        std::string start;  // the file before the cut line
        std::string cut;
    };
    const std::vector<Case> cases = {
        {"a cut inside a character", whole, "{\"action\":\"click\",\"task\":\"cut \xE2\x80"},
        {"a cut line longer than a read", whole, "{\"task\":\"" + std::string(10000, 'x')},
        {"a file that is only a cut line", "", "{\"task\":"},
        {"nothing cut", whole, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(dir / "audit.jsonl", c.start + c.cut);
        AuditLog audit(dir, false, AuditLog::defaultMaxBytes, clock);
        audit.flush();
        EXPECT_EQ(readAll(audit.url()), c.start) << "the file is back at its last whole line";
        audit.record("after", std::nullopt, click, okStep());
        audit.flush();
        std::vector<std::string> tasks;
        for (const auto& entry : audit.entries()) tasks.push_back(entry.task);
        EXPECT_EQ(tasks,
                  c.start.empty() ? std::vector<std::string>{"after"} : (std::vector<std::string>{"before", "after"}));
        // Any reader of one object a line reads every line.
        const std::string types = jq("type", audit.url());
        EXPECT_EQ(types, c.start.empty() ? "\"object\"" : "\"object\"\n\"object\"");
    }
}

TEST_F(StoreFaultTest, AFullDiskLeavesEveryFileAsItWas) {
    AuditLog audit(dir, false, AuditLog::defaultMaxBytes, clock);
    HistoryStore history(dir, 500);
    MemoryStore memory(dir, true, clock);
    const auto click = Action(Action::Click{Target::point(10, 20)});
    audit.record("kept", std::nullopt, click, okStep());
    audit.flush();
    history.append(taskRecord("kept"));
    history.flush();
    EXPECT_EQ(history.notKept(), std::nullopt);
    ASSERT_TRUE(memory.add("kept note", "agent"));
    const std::string auditBefore = readAll(audit.url());
    const std::string historyBefore = readAll(history.url());
    const std::string memoryBefore = readAll(memory.url());

    // Every write from now on gets a few bytes onto the disk, then no room.
    for (std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{17}}) {
        SCOPED_TRACE(room);
        Files::setWriteFaultForTesting([room](const Files::Path&, std::size_t) { return room; });
        audit.record("lost", std::nullopt, click, okStep());
        audit.flush();
        history.append(taskRecord("lost"));
        history.flush();
        EXPECT_EQ(history.notKept(), "history.json could not be written") << "the person is told";
        // The note stays in memory for this run; the file keeps what it had.
        static_cast<void>(memory.add("lost note " + std::to_string(room), "agent"));
        Files::setWriteFaultForTesting({});
        EXPECT_EQ(readAll(audit.url()), auditBefore);
        EXPECT_EQ(readAll(history.url()), historyBefore);
        EXPECT_EQ(readAll(memory.url()), memoryBefore);
        EXPECT_TRUE(temporaries().empty());
    }
    // With room again the next lines and writes land whole.
    audit.record("later", std::nullopt, click, okStep());
    audit.flush();
    history.append(taskRecord("later"));
    history.flush();
    EXPECT_EQ(history.notKept(), std::nullopt);
    std::vector<std::string> tasks;
    for (const auto& entry : audit.entries()) tasks.push_back(entry.task);
    EXPECT_EQ(tasks, (std::vector<std::string>{"kept", "later"}));
}

TEST_F(StoreFaultTest, AHistoryThatCannotBeReadSaysItKeepsNothing) {
    ToviPlatform::Files::createFolder(dir / "history.json");  // a folder where the file should be
    HistoryStore history(dir, 500);
    history.append(taskRecord("unkept"));
    history.flush();
    const auto why = history.notKept();
    ASSERT_TRUE(why);
    EXPECT_NE(why->find("history.json"), std::string::npos) << *why;
}

TEST_F(StoreFaultTest, StaleTemporaryFilesAreRemovedOnLoadAndNeverRead) {
    ToviPlatform::Files::createFolder(dir);
    // Copies left by writes killed midway, and one unrelated hidden file.
    std::ofstream(dir / ".history.json.tmp-0a1b2c3d4e5f") << "[{\"id\":\"ghost\"}]";
    std::ofstream(dir / ".history.json.tmp-ffffffffffff") << "[";
    std::ofstream(dir / ".memory.json.tmp-000000000001") << "{}";
    std::ofstream(dir / ".notes.txt") << "mine";
    EXPECT_TRUE(HistoryStore(dir, 500).list(std::nullopt).empty());
    MemoryStore memory(dir, true, clock);
    EXPECT_TRUE(memory.notes().empty());
    EXPECT_TRUE(temporaries().empty());
    EXPECT_TRUE(Files::exists(dir / ".notes.txt"));
}

TEST_F(StoreFaultTest, AWriteRunningNowKeepsItsTemporaryFile) {
    // While one write is between creating its temporary file and renaming
    // it, a load beside it must not take that file away.
    std::size_t removedDuringWrite = 99;
    ToviPlatform::Files::createFolder(dir);
    Files::setBeforeWriteHookForTesting([&](const Files::Path& temporary) {
        removedDuringWrite = Files::removeStaleTemporaries(dir / "history.json");
        EXPECT_TRUE(Files::exists(temporary));
    });
    HistoryStore history(dir, 500);
    history.append(taskRecord("one"));
    history.flush();
    Files::setBeforeWriteHookForTesting({});
    EXPECT_EQ(removedDuringWrite, 0u);
    EXPECT_EQ(StoreTest::ids(HistoryStore(dir, 500).list(std::nullopt)), (std::vector<std::string>{"one"}));
}

}  // namespace
}  // namespace ToviAgent
