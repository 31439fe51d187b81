/*
 * Checks how waived uses are counted per kind, given back, renewed and merged between ledgers.
 * Most tests fill the ledger's public maps by hand, run one operation, then read the result
 * through spent or compare whole ledgers. TaskGate depends on these rules: it judges a step on a
 * copy of its ledger, folds the changes back with apply, and calls refundStep when the step turns
 * out never to have run. The last test covers the ledger shared between threads.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ToviReflex/Evidence/WaiverLedger.h"

namespace ToviReflex {
namespace {

using K = WaiverKind;

// The enumerator needs its underscore because delete is a C++ keyword, but its raw text has none.
// Lookup is by exact text, so a capital or an extra letter gives nullopt.
TEST(WaiverKind, RawValuesAreExactAndInOrder) {
    EXPECT_EQ(ToviCore::allCases<K>(), (std::vector<K>{K::delete_, K::send, K::call}));
    EXPECT_EQ(rawValue(K::delete_), "delete");
    EXPECT_EQ(ToviCore::fromRaw<K>("send"), K::send);
    EXPECT_EQ(ToviCore::fromRaw<K>("Delete"), std::nullopt);
    EXPECT_EQ(ToviCore::fromRaw<K>("calls"), std::nullopt);
}

TEST(WaiverLedger, NewLedgerIsEmpty) {
    WaiverLedger ledger;
    for (K k : ToviCore::allCases<K>()) EXPECT_EQ(ledger.spent(k), 0);
    EXPECT_TRUE(ledger.counted().empty());
    EXPECT_EQ(ledger.seq, 0);
}

TEST(WaiverLedger, RefundNeverGoesBelowTheBase) {
    WaiverLedger ledger;
    ledger.used[K::send] = 3;
    ledger.base[K::send] = 1;
    ledger.lastCounted[K::send] = {.seq = 4, .dialogs = {"sheet@1,2,3,4"}};
    // Taking 5 from 3 would give -2, so the count stops at the base of 1. The lastCounted entry
    // goes even though the amount was more than could be given back.
    ledger.refund(K::send, 5);
    EXPECT_EQ(ledger.used[K::send], 1);
    EXPECT_FALSE(ledger.lastCounted.count(K::send));
}

TEST(WaiverLedger, RefundOfNothingStoresTheEntryAndKeepsLastCounted) {
    for (std::int64_t n : {0, -3}) {
        WaiverLedger ledger;
        ledger.lastCounted[K::call] = {.seq = 2};
        ledger.used[K::delete_] = 2;
        ledger.refund(K::call, n);
        ledger.refund(K::delete_, n);
        // at() throws for a missing key, so this also proves that a refund of 0 or -3 created the
        // entry for a kind never counted.
        EXPECT_EQ(ledger.used.at(K::call), 0);
        EXPECT_EQ(ledger.used.at(K::delete_), 2);
        EXPECT_TRUE(ledger.lastCounted.count(K::call));
        WaiverLedger empty;
        EXPECT_NE(ledger, empty);
    }
}

TEST(WaiverLedger, RefundOfAHugeAmountDoesNotOverflow) {
    WaiverLedger ledger;
    ledger.used[K::send] = 2;
    // With no base set the floor is 0, so 2 less the largest int64 ends at 0.
    ledger.refund(K::send, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ledger.used[K::send], 0);
}

TEST(WaiverLedger, SyncStartsANewCountOnlyForChangedEpochs) {
    WaiverLedger ledger;
    ledger.used = {{K::delete_, 2}, {K::send, 1}};
    ledger.lastCounted = {{K::delete_, {.seq = 3}}, {K::send, {.seq = 3}}};
    const WaiverLedger before = ledger;

    ledger.sync({});
    EXPECT_EQ(ledger, before);  // missing on both sides
    ledger.sync({{K::send, 0}});
    EXPECT_EQ(ledger, before);  // 0 in the map, missing in the ledger

    // Only delete_ moves, from a missing epoch, read as 0, to 1. send is missing on both sides, so
    // its count and lastCounted stay.
    ledger.sync({{K::delete_, 1}});
    EXPECT_EQ(ledger.spent(K::delete_), 0);
    EXPECT_FALSE(ledger.lastCounted.count(K::delete_));
    EXPECT_EQ(ledger.spent(K::send), 1);
    EXPECT_TRUE(ledger.lastCounted.count(K::send));
    EXPECT_EQ(ledger.epoch.at(K::delete_), 1);

    // The grant withdrawn once more: back to epoch 0 with a new base again.
    ledger.used[K::delete_] = 4;
    // An empty map means epoch 0, which differs from the stored 1, so a lower epoch renews the
    // count just as a higher one does. The 4 set above makes the 0 below depend on this sync.
    ledger.sync({});
    EXPECT_EQ(ledger.epoch.at(K::delete_), 0);
    EXPECT_EQ(ledger.spent(K::delete_), 0);
}

TEST(WaiverLedger, CountAtLeastRaisesCountsAndSeqOnly) {
    WaiverLedger mine;
    mine.used = {{K::send, 2}};
    mine.base = {{K::send, 1}};
    mine.seq = 7;
    mine.lastCounted = {{K::send, {.seq = 7, .dialogs = {"a"}}}};

    WaiverLedger lower;
    lower.used = {{K::send, 1}};
    lower.seq = 9;
    lower.lastCounted = {{K::send, {.seq = 9}}};
    WaiverLedger raised = mine;
    // Each kind keeps the larger count: send stays 2 against 1, so the other ledger's lastCounted
    // is not copied either. seq is raised by itself, from 7 to 9.
    raised.countAtLeast(lower);
    WaiverLedger expected = mine;
    expected.seq = 9;
    EXPECT_EQ(raised, expected);

    WaiverLedger higher;
    higher.used = {{K::send, 3}, {K::call, 1}};
    higher.base = {{K::send, 3}};
    higher.lastCounted = {{K::call, {.seq = 2, .dialogs = {"b"}}}};
    // send rises from 2 to 3, and call from no entry to 1. This ledger's seq was left at its
    // default of 0, so 9 stays.
    raised.countAtLeast(higher);
    EXPECT_EQ(raised.used.at(K::send), 3);
    EXPECT_EQ(raised.used.at(K::call), 1);
    EXPECT_EQ(raised.base, mine.base);                                              // base is not touched
    EXPECT_EQ(raised.lastCounted.at(K::send).dialogs, std::set<std::string>{"a"});  // no entry to copy
    EXPECT_EQ(raised.lastCounted.at(K::call).dialogs, std::set<std::string>{"b"});
    EXPECT_EQ(raised.seq, 9);
}

// One judgement's changes go onto the ledger as it stands, over what happened meanwhile.
TEST(WaiverLedger, ApplyAddsOneJudgementsChangesOverTheLedgerAsItStands) {
    WaiverLedger before;
    before.used = {{K::delete_, 1}};
    before.seq = 4;
    before.lastCounted = {{K::delete_, {.seq = 4}}};
    // The judgement, on its copy: one step more, one send counted there, delete untouched.
    WaiverLedger after = before;
    after.seq = 5;
    after.used[K::send] = 1;
    after.lastCounted[K::send] = {.seq = 5, .dialogs = {"sheet"}};

    // Meanwhile the delete was given back and another step judged.
    WaiverLedger now = before;
    now.refund(K::delete_, 1);
    now.seq = 6;
    // Differences are added, not values copied: seq gains 5 - 4 = 1 and goes from 6 to 7, send
    // gains 1, and delete_ gains 1 - 1 = 0. Copying the judged ledger whole would bring back the
    // refunded delete and set seq back to 5.
    now.apply(before, after);
    EXPECT_EQ(now.spent(K::delete_), 0) << "the refund stands";
    EXPECT_FALSE(now.lastCounted.count(K::delete_));
    EXPECT_EQ(now.spent(K::send), 1);
    EXPECT_EQ(now.seq, 7);
    EXPECT_EQ(now.lastCounted.at(K::send), (WaiverLedger::Counted{.seq = 7, .dialogs = {"sheet"}}))
        << "counted at this ledger's own latest step";

    // A grant given anew in the judgement starts a new count here too; applying nothing changes nothing.
    WaiverLedger renewed = before;
    renewed.epoch[K::delete_] = 1;
    WaiverLedger counted = before;
    counted.used[K::delete_] = 3;
    WaiverLedger unchanged = counted;
    // The two arguments differ only in the epoch of delete_, and that alone brings spent to 0
    // despite the 3 uses counted here.
    counted.apply(before, renewed);
    EXPECT_EQ(counted.epoch.at(K::delete_), 1);
    EXPECT_EQ(counted.spent(K::delete_), 0);
    unchanged.apply(before, before);
    WaiverLedger expected = before;
    expected.used[K::delete_] = 3;
    EXPECT_EQ(unchanged, expected);
}

// TaskGate::stepEnded asks this before giving uses back, so a wrong yes would let an action that
// already happened be waived a second time.
TEST(WaiverLedger, OnlyAStepThatNeverRanIsRefundable) {
    using E = WaiverLedger::StepEnd;
    EXPECT_TRUE(WaiverLedger::refundable(E::declined));
    EXPECT_TRUE(WaiverLedger::refundable(E::refusedBeforeActing));
    EXPECT_FALSE(WaiverLedger::refundable(E::succeeded));
    EXPECT_FALSE(WaiverLedger::refundable(E::stopped));
    // A send that failed half-way may have gone out: a retry must ask again.
    EXPECT_FALSE(WaiverLedger::refundable(E::failedWhileActing));
}

TEST(WaiverLedger, AStepThatFailedWhileActingKeepsItsUses) {
    // One send asked for, one send counted; the send failed half-way.
    WaiverLedger ledger;
    ledger.used[K::send] = 1;
    ledger.lastCounted[K::send] = {.seq = 1};
    ledger.refundStep({{K::send, 1}}, WaiverLedger::StepEnd::failedWhileActing);
    EXPECT_EQ(ledger.spent(K::send), 1);  // a retry is over the ask and is put to the person
    EXPECT_TRUE(ledger.lastCounted.count(K::send));
    ledger.refundStep({{K::send, 1}}, WaiverLedger::StepEnd::stopped);
    EXPECT_EQ(ledger.spent(K::send), 1);
    // The same ledger goes through all three ends, so declined must come last: it is the one that
    // empties the count.
    ledger.refundStep({{K::send, 1}}, WaiverLedger::StepEnd::declined);
    EXPECT_EQ(ledger.spent(K::send), 0);
    EXPECT_FALSE(ledger.lastCounted.count(K::send));
}

TEST(SharedWaiverLedger, ChangesFromManyThreadsAreAllKept) {
    SharedWaiverLedger shared;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                shared.update([](WaiverLedger& ledger) {
                    // These are plain increments, so the total of 4 x 1000 holds only if update
                    // runs one callback at a time.
                    ++ledger.seq;
                    ++ledger.used[K::delete_];
                });
        });
    // Joining first means the snapshot sees every update; destroying a std::thread that is still
    // joinable would end the program.
    for (auto& thread : threads) thread.join();
    const WaiverLedger ledger = shared.snapshot();
    EXPECT_EQ(ledger.seq, 4000);
    EXPECT_EQ(ledger.spent(K::delete_), 4000);
    shared.reset();
    EXPECT_EQ(shared.snapshot(), WaiverLedger{});
}

}  // namespace
}  // namespace ToviReflex
