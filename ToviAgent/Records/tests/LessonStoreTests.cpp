// The lesson store: ageing, subjects, caps, cutting and the change callback.
#include <gtest/gtest.h>

#include "ToviAgent/Records/tests/StoreTestSupport.h"
#include "ToviAgent/Records/LessonStore.h"
#include "ToviCore/Runtime/Clock.h"

namespace ToviAgent {
namespace {

using namespace StoreTest;
using ToviPlatform::Date;
using Subject = LessonStore::Subject;

// Adds a settable clock to the base that counts file writes in `writes`, so a test can age lessons
// and tell a real save from a call that changed nothing.
class LessonTest : public CountedWritesTest {
protected:
    // The arguments are in a different order from the fields of Lesson, where the text comes
    // second. The creation date is the clock's current time, so advance the clock before the call
    // to get a younger lesson.
    Lesson lesson(const std::string& id, const std::string& scope, const std::string& key,
                  const std::string& text = "text") {
        return Lesson{id, text, scope, key, clock.date()};
    }
    ToviCore::ManualClock clock{0, Date{1767225600}};
};

TEST_F(LessonTest, LessonsAgeAtExactlyThirtyDays) {
    LessonStore store(dir, true, clock);
    store.update({}, {lesson("OLD", "Mail", "a")}, clock.date());
    // One second between the two lessons lets a single later step put OLD past the limit while NEW
    // sits exactly on it.
    clock.advance(1);
    store.update({}, {lesson("NEW", "Mail", "b")}, clock.date());
    clock.advance(LessonStore::maxAgeSeconds - 1);  // OLD is exactly 30 days old
    EXPECT_EQ(ids(store.lessons("Mail", clock.date())), (std::vector<std::string>{"OLD", "NEW"}));
    // An update with nothing to do still looks for aged lessons, and at exactly 30 days it must
    // find none.
    store.update({}, {}, clock.date());
    EXPECT_EQ(ids(store.all(clock.date())), (std::vector<std::string>{"OLD", "NEW"}));
    clock.advance(1);  // one second more
    EXPECT_EQ(ids(store.lessons("Mail", clock.date())), std::vector<std::string>{"NEW"});
    const int writesBefore = writes;
    EXPECT_EQ(jq("length", store.url()), "2");  // readers never delete
    // Now OLD is 30 days and one second old, so the same empty update drops it and saves once.
    store.update({}, {}, clock.date());
    EXPECT_EQ(writes, writesBefore + 1);
    EXPECT_EQ(jq("[.[].id]", store.url()), R"(["NEW"])");
}

TEST_F(LessonTest, ReadersFilterOnlyAndNeverWrite) {
    LessonStore store(dir, true, clock);
    store.update({}, {lesson("L", "Mail", "a")}, clock.date());
    const std::string before = readAll(store.url());
    // The date is passed in and the clock stays put: 40 days is past the limit, so the lesson is
    // hidden from the result while the file keeps its bytes.
    EXPECT_TRUE(store.all(clock.date().addingSeconds(40 * 86400)).empty());
    EXPECT_TRUE(store.lessons("Mail", clock.date().addingSeconds(40 * 86400)).empty());
    EXPECT_EQ(readAll(store.url()), before);
    // Scopes are compared with case, so "mail" does not find a lesson of "Mail".
    EXPECT_TRUE(store.lessons("mail", clock.date()).empty());
}

TEST_F(LessonTest, SameSubjectReplacesKeepingTheIdAndMovesToTheEnd) {
    LessonStore store(dir, false, clock);
    store.update({}, {lesson("A", "Mail", "send"), lesson("B", "Mail", "other")}, clock.date());
    clock.advance(60);
    store.update({}, {lesson("C", "Mail", "send", "newer")}, clock.date());
    const auto all = store.all(clock.date());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, "B");
    // The subject is scope and key together. The text and date are the new ones, the id is that of
    // A, and the place at the end makes the lesson count as the youngest for the caps.
    EXPECT_EQ(all[1], (Lesson{"A", "newer", "Mail", "send", clock.date()}));
}

TEST_F(LessonTest, TwoOfOneSubjectInOneUpdateLeaveTheSecondWithTheFirstsId) {
    LessonStore store(dir, false, clock);
    // The additions of one update are applied in turn, so the second meets the first as if it had
    // been stored earlier.
    store.update({}, {lesson("ONE", "Mail", "k", "first"), lesson("TWO", "Mail", "k", "second")}, clock.date());
    const auto all = store.all(clock.date());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, "ONE");
    EXPECT_EQ(all[0].text, "second");
}

TEST_F(LessonTest, RemovalComesBeforeAddition) {
    LessonStore store(dir, false, clock);
    store.update({}, {lesson("OLD", "Mail", "k", "old")}, clock.date());
    // The id tells the order: adding first would replace OLD under its old id, and the removal
    // would then take the lesson away altogether.
    store.update({Subject{"Mail", "k"}}, {lesson("NEW", "Mail", "k", "new")}, clock.date());
    EXPECT_EQ(ids(store.all(clock.date())), std::vector<std::string>{"NEW"});
    // Neither subject matches, as scope and key are both compared with case.
    store.update({Subject{"mail", "k"}, Subject{"Mail", "K"}}, {}, clock.date());
    EXPECT_EQ(ids(store.all(clock.date())), std::vector<std::string>{"NEW"});
}

TEST_F(LessonTest, CapsPerScopeAndInAll) {
    LessonStore store(dir, false, clock);
    std::vector<Lesson> add;
    add.push_back(lesson("other", "Safari", "x"));
    for (int i = 0; i < 5; ++i) add.push_back(lesson("m" + std::to_string(i), "Mail", "k" + std::to_string(i)));
    store.update({}, add, clock.date());
    // Mail already has its five lessons, so the sixth pushes out m0, the oldest of that scope. The
    // older Safari lesson stays, because the store as a whole is below its cap.
    store.update({}, {lesson("m5", "Mail", "k5")}, clock.date());
    EXPECT_EQ(ids(store.all(clock.date())), (std::vector<std::string>{"other", "m1", "m2", "m3", "m4", "m5"}));

    LessonStore many(dir, false, clock);
    std::vector<Lesson> sixty;
    // Each lesson gets its own scope so that the cap of five cannot act. The 61st lesson then
    // pushes out s0, the oldest of all.
    for (int i = 0; i < 60; ++i) sixty.push_back(lesson("s" + std::to_string(i), "scope" + std::to_string(i), "k"));
    many.update({}, sixty, clock.date());
    many.update({}, {lesson("s60", "scope60", "k")}, clock.date());
    const auto all = many.all(clock.date());
    ASSERT_EQ(all.size(), 60u);
    EXPECT_EQ(all.front().id, "s1");
    EXPECT_EQ(all.back().id, "s60");
}

TEST_F(LessonTest, TextsAreCleanedAndCut) {
    const std::string a220(220, 'a');
    const std::string a221(221, 'a');
    // A stored value of nullopt means that the lesson is refused.
    struct Case {
        std::string text;
        std::optional<std::string> stored;
    };
    // 220 characters fit. With 221, the first 219 are kept and the ellipsis makes 220 again. Runs
    // of white space become one space and the ends are trimmed, so a text of white space alone is
    // empty and is refused.
    const std::vector<Case> cases{
        {a220, a220},
        {a221, std::string(219, 'a') + "\u2026"},
        {"  two\nlines \n", "two lines"},
        {" \n\t", std::nullopt},
        {"click \u201CVisa 4242 4242 4242 4242\u201D: failed",
         "click \u201CVisa \u2022\u2022\u2022\u2022 4242\u201D: failed"},
    };
    for (const auto& c : cases) {
        // The folder is the same for each row, but a store made with false does not read back what
        // an earlier one held. The row with the blank text depends on that, or it would find the
        // lesson before it.
        LessonStore store(dir, false, clock);
        store.update({}, {lesson("L", "Mail", "k", c.text)}, clock.date());
        const auto all = store.all(clock.date());
        if (!c.stored) {
            EXPECT_TRUE(all.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].text, *c.stored);
    }
    LessonStore store(dir, false, clock);
    // A lesson without a scope or without a key is refused, even with a good text.
    store.update({}, {lesson("E", "", "k"), lesson("F", "Mail", "")}, clock.date());
    EXPECT_TRUE(store.all(clock.date()).empty());
}

// A key with a card number keeps its last four digits, and a removal by the
// key as it came still finds it.
TEST_F(LessonTest, AKeyKeepsOnlyACardNumbersLastFourDigits) {
    LessonStore store(dir, false, clock);
    const std::string key = "click:left\u00D71:button|visa 4242 4242 4242 4242";
    store.update({}, {lesson("L", "Shop", key)}, clock.date());
    ASSERT_EQ(store.all(clock.date()).size(), 1u);
    EXPECT_EQ(store.all(clock.date())[0].key, "click:left\u00D71:button|visa \u2022\u2022\u2022\u2022 4242");
    // The stored key no longer holds the full number, so the key in the subject must be masked in
    // the same way before the two are compared.
    store.update({Subject{"Shop", key}}, {}, clock.date());
    EXPECT_TRUE(store.all(clock.date()).empty());
}

TEST_F(LessonTest, OnlyRealChangesWriteAndNotify) {
    LessonStore store(dir, true, clock);
    int calls = 0;
    // Called after the lock is released: reading the store from it must not hang.
    store.setOnChange([&] {
        ++calls;
        store.all(clock.date());
    });
    store.update({}, {lesson("A", "Mail", "k")}, clock.date());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(writes, 1);
    // The removal matches nothing and the addition is refused for its empty scope, so the list is
    // unchanged and there is neither a write nor a call.
    store.update({Subject{"Mail", "nothing"}}, {lesson("X", "", "k")}, clock.date());
    store.remove("no such id");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(writes, 1);
    store.remove("A");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(writes, 2);
    // Removing the last lesson writes an empty list; the file is not deleted.
    EXPECT_EQ(readAll(store.url()), "[]");
}

TEST_F(LessonTest, FileReadsBackWithJq) {
    LessonStore store(dir, true, clock);
    store.update({}, {lesson("A", "Mail", "send", "Use the Send button")}, clock.date());
    EXPECT_EQ(modeOf(store.url()), 0600u);
    EXPECT_EQ(jq(".[0] | keys_unsorted", store.url()), R"(["created","id","key","scope","text"])");
    EXPECT_EQ(jq(".[0].created", store.url()), R"("2026-01-01T00:00:00Z")");
    // A second store has to load the lessons from the file, so equality covers each field, the
    // date included.
    LessonStore again(dir, true, clock);
    EXPECT_EQ(again.all(clock.date()), store.all(clock.date()));
}

TEST_F(LessonTest, AFailedWriteIsLoggedAndTheLessonKept) {
    std::filesystem::create_directories(root);
    // A plain file in the place of the folder makes the save fail, while the lesson stays
    // available in memory.
    writeAll(dir, "a file where the folder should be");
    LessonStore store(dir, true, clock);
    store.update({}, {lesson("A", "Mail", "a")}, clock.date());
    EXPECT_EQ(ids(store.all(clock.date())), std::vector<std::string>{"A"});
    const auto log = storeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, ToviPlatform::LogLevel::error);
    EXPECT_TRUE(log[0].message.starts_with("could not write lessons.json (")) << log[0].message;
}

TEST_F(LessonTest, UnreadableAndUndecodableFiles) {
    std::filesystem::create_directories(dir);
    // Valid JSON, but the lesson has no key field, so decoding fails rather than parsing.
    writeAll(dir / "lessons.json", R"([{"id":"A","text":"t","scope":"s","created":"2026-01-01T00:00:00Z"}])");
    {
        LessonStore store(dir, true, clock);
        EXPECT_TRUE(store.all(clock.date()).empty());
        EXPECT_EQ(store.readOnlyReason(), std::nullopt);
        // The file is moved aside, not deleted, under the clock's time with hyphens for the
        // colons. The store starts empty and can still save.
        EXPECT_EQ(folderNames(), std::vector<std::string>{"lessons.unreadable-2026-01-01T00-00-00Z.json"});
    }
    // A folder under the file's name exists but cannot be read, which is handled differently: the
    // store turns read-only, so it keeps the lesson in memory and calls back but writes nothing.
    std::filesystem::create_directories(dir / "lessons.json");
    LessonStore store(dir, true, clock);
    int calls = 0;
    store.setOnChange([&] { ++calls; });
    store.update({}, {lesson("A", "Mail", "k")}, clock.date());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(store.all(clock.date()).size(), 1u);
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(store.readOnlyReason()->starts_with("lessons.json exists but cannot be read ("));
}

}  // namespace
}  // namespace ToviAgent
