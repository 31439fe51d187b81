/*
 * Checks what the engine keeps from a finished task's ledger of tried approaches. A test fills a
 * ledger by hand and ends the task with it; the engine then carries the approaches that failed
 * into notes for later tasks, and writes lasting ones to the lesson store. An approach that works
 * later cancels what was kept about it, matched by its key. The last test covers the pictures a
 * task remembers from its looks.
 */
#include <gtest/gtest.h>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Engine/tests/EngineTestSupport.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent {
namespace {

using EngineTesting::AgentEngineTest;
using Entry = TriedLedger::Entry;

// The id also serves as the attempt's key, by which later tasks are matched, and "click " plus the
// id is the text that notes and lessons show.
Entry failed(std::string id, std::int64_t tries, std::int64_t bounces = 0,
             TriedLedger::FailHow how = TriedLedger::FailHow::ran) {
    Entry entry{.id = id, .tries = tries, .bounces = bounces, .last = TriedLedger::Failed{.message = "no", .how = how}};
    entry.attempt.key = id;
    entry.attempt.kept = "click " + id;
    return entry;
}

Entry bounced(std::string id, std::int64_t bounces) {
    // One try with the given number of bounces. The entry is built as failed and its outcome is
    // then replaced, so key and text follow the same pattern.
    Entry entry = failed(std::move(id), 1, bounces);
    entry.last = TriedLedger::Bounced{};
    return entry;
}

// Without a scope it is enough to cancel a carried approach. The lesson test also gives the scope
// under which its lesson was stored.
Entry worked(std::string id, std::optional<std::string> scope = std::nullopt) {
    Entry entry{.id = id, .tries = 1, .last = TriedLedger::Ok{}};
    entry.attempt.key = id;
    entry.attempt.kept = "click " + id;
    entry.attempt.scope = std::move(scope);
    return entry;
}

class Learning : public AgentEngineTest {
protected:
    void SetUp() override { engine = makeEngine(noCeiling(), jobs.spawn()); }
    // A model task whose turn started, sealed with the ledger given.
    void sealed(std::vector<Entry> entries, TaskState state = TaskState::failed) {
        // modelTurnStarted has to be set, since a task that never reached the model carries
        // nothing. The ledger is filled before end, because end is where the engine learns from
        // it.
        auto task = engine->begin("do it", "model", [&](TaskContext& t) { t.modelTurnStarted = true; });
        task->tried([&](TriedLedger& ledger) { ledger.entries = entries; });
        engine->end(task, state, "", std::nullopt, false);
    }
    std::vector<std::string> carriedKeys() {
        std::vector<std::string> keys;
        for (const auto& t : engine->carried()) keys.push_back(t.key);
        return keys;
    }
    std::shared_ptr<AgentEngine> engine;
};

// Six entries, four places. b has three tries; c has one try but three bounces, and still comes
// before d and e with two tries each. a and f, tried once, fall out.
TEST_F(Learning, TheFourMostTriedApproachesAreCarried) {
    sealed({failed("a", 1), failed("b", 3), bounced("c", 3), failed("d", 2), failed("e", 2), failed("f", 1)});
    EXPECT_EQ(carriedKeys(), (std::vector<std::string>{"b", "c", "d", "e"})) << "d before e: the ledger's order";
    const auto carried = engine->carried();
    EXPECT_EQ(carried[0].words, "failed");
    EXPECT_EQ(carried[1].words, "led to another page or window and straight back");
    EXPECT_EQ(carried[0].at, 1000);
    EXPECT_EQ(carried[0].shown, 0);
}

TEST_F(Learning, WhatTheGateRefusedIsCarriedAsNotAllowed) {
    // Refused by the gate, not failed while running. That difference sets notAllowed and changes
    // the words from "failed" to "not allowed".
    sealed({failed("send", 1, 0, TriedLedger::FailHow::gate)});
    ASSERT_EQ(engine->carried().size(), 1u);
    EXPECT_TRUE(engine->carried()[0].notAllowed);
    EXPECT_EQ(engine->carried()[0].words, "not allowed");
}

TEST_F(Learning, AnApproachThatWorkedLaterIsNoLongerCarried) {
    sealed({failed("a", 2), failed("b", 1)});
    // The second task brings c and clears a, which had failed before and has now worked. b is
    // untouched and moves behind the newer c.
    sealed({worked("a"), failed("c", 1)});
    EXPECT_EQ(carriedKeys(), (std::vector<std::string>{"c", "b"})) << "the newest task's first";
}

TEST_F(Learning, WithoutRecordingTriesNothingIsKept) {
    EngineSettings settings = noCeiling();
    settings.recordTries = false;
    engine->update(settings);
    sealed({failed("a", 2)});
    EXPECT_TRUE(engine->carried().empty());
}

TEST_F(Learning, ATaskOfAnEarlierConversationCarriesNothing) {
    auto task = engine->begin("do it", "model", [&](TaskContext& t) { t.modelTurnStarted = true; });
    task->tried([&](TriedLedger& ledger) { ledger.entries = {failed("a", 2)}; });
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // Any number that differs from the engine's current conversation will do. It is set before
        // end, which compares the two when the task is sealed.
        task->conversationGen = 7;
    }
    engine->end(task, TaskState::failed, "", std::nullopt, false);
    EXPECT_TRUE(engine->carried().empty());
}

TEST_F(Learning, ATaskThatNeverReachedTheModelCarriesNothing) {
    // Begun without the setup callback, so modelTurnStarted stays unset, and the failed entry is
    // ignored although it would otherwise be carried.
    auto task = engine->begin("do it", "model");
    task->tried([&](TriedLedger& ledger) { ledger.entries = {failed("a", 2)}; });
    engine->end(task, TaskState::failed, "", std::nullopt, false);
    EXPECT_TRUE(engine->carried().empty());
}

TEST_F(Learning, AnApproachIsNamedInThreeNotesAtMost) {
    sealed({failed("a", 2)});
    // Asking for the note is not a mere read: each call that names an approach uses up one of its
    // three showings. After the third the approach is dropped from the carried list too.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(engine->carriedNote()) << i;
    EXPECT_FALSE(engine->carriedNote());
    EXPECT_TRUE(engine->carried().empty());
}

struct AgeCase {
    double seconds;
    bool named;
};

class CarriedAges : public Learning, public testing::WithParamInterface<AgeCase> {};

// Fifteen minutes are 900 s, and the limit is excluded: at 899 s the approach is still named, at
// 900 s there is no note at all.
TEST_P(CarriedAges, AreNamedForFifteenMinutes) {
    sealed({failed("a", 2)});
    clock.advance(GetParam().seconds);
    const auto note = engine->carriedNote();
    EXPECT_EQ(note.has_value(), GetParam().named);
    if (note) {
        EXPECT_NE(note->find("click a"), std::string::npos) << *note;
    }
}

INSTANTIATE_TEST_SUITE_P(Ages, CarriedAges, testing::Values(AgeCase{899, true}, AgeCase{900, false}));

TEST_F(Learning, LessonsAreAddedAndThoseAWorkingApproachAnsweredRemoved) {
    lessons = std::make_shared<LessonStore>(std::nullopt, false, clock);
    // SetUp has already built an engine without this store, so a second one is made that shares it
    // with the test.
    engine = makeEngine(noCeiling(), jobs.spawn());
    Entry stuck = failed("menu", 3);
    // Together with the three tries, keepable and the scope, this makes the entry fit for a
    // lasting lesson and not just a carried note. The lesson's text joins the kept words, the
    // outcome and the number of tries.
    stuck.bad = 2;
    stuck.attempt.keepable = true;
    stuck.attempt.scope = "mail";
    sealed({stuck}, TaskState::failed);
    // Flushed before each look into the store, so that the test sees what the task just sealed has
    // changed.
    engine->flushLessons();
    auto kept = lessons->lessons("mail", clock.date());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].text, "click menu: failed (3 tries).");
    EXPECT_EQ(kept[0].key, "menu");
    sealed({worked("menu", "mail")}, TaskState::failed);
    engine->flushLessons();
    EXPECT_EQ(lessons->lessons("mail", clock.date()).size(), 1u) << "a task that did not end done removes nothing";
    sealed({worked("menu", "mail")}, TaskState::done);
    engine->flushLessons();
    EXPECT_TRUE(lessons->lessons("mail", clock.date()).empty());
}

// Two pictured looks are remembered with an action between them. The action raises the epoch from
// 0 to 1, and the reference moves to the second look together with that epoch.
TEST_F(Learning, TheReferencePictureIsTheLatestTheThumbnailTheFirst) {
    auto task = EngineTesting::makeTask(clock);
    auto blank = std::make_shared<const ToviCore::Observation>(ToviTesting::look({.id = 1}));
    engine->rememberForSight(*task, blank);
    {
        std::lock_guard<std::mutex> guard(task->lock);
        EXPECT_FALSE(task->sight) << "a look without a picture";
    }
    ToviCore::Observation pictured = ToviTesting::look({.id = 2});
    pictured.screenshot = ToviCore::Screenshot{.jpeg = "not a picture", .width = 10, .height = 10};
    auto first = std::make_shared<const ToviCore::Observation>(pictured);
    engine->rememberForSight(*task, first);
    engine->markAction();
    // Changed only after the first look was copied into its own object, so the two looks stay
    // distinct and the pointer comparison below can tell them apart.
    pictured.id = 3;
    auto second = std::make_shared<const ToviCore::Observation>(pictured);
    {
        std::lock_guard<std::mutex> guard(task->lock);
        // The jpeg text is no real image, so a thumbnail is planted here by hand. The second look
        // must then leave these three bytes as they are.
        task->lastThumb = std::vector<std::uint8_t>{1, 2, 3};
    }
    engine->rememberForSight(*task, second);
    std::lock_guard<std::mutex> guard(task->lock);
    ASSERT_TRUE(task->sight);
    EXPECT_EQ(task->sight->second, second);
    EXPECT_EQ(task->sight->first, 1) << "the epoch of its look";
    EXPECT_EQ(task->lastThumb, (std::vector<std::uint8_t>{1, 2, 3})) << "never replaced";
}

}  // namespace
}  // namespace ToviAgent
