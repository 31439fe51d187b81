/*
 * Checks a reply that can be answered once: the first resolve wins, and a wait ends with that
 * value, or with none at its deadline or on a cancelled token. The waits run on threads of their
 * own while the test thread drives a manual clock, so no deadline costs real seconds. The order
 * matters there: start the wait, see that the clock has a sleeper, and only then advance, cancel,
 * resolve or close. The later tests add replies to a shared set that answers the open ones with
 * the fallback each was added with, and race threads for one reply.
 */
#include "ToviKit/Coordinator/OnceReply.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <string>

#include "ToviTesting/BoundedWaits.h"

namespace ToviKit {
namespace {

struct OnceReplyTest : testing::Test {
    std::shared_ptr<ToviCore::ManualClock> clock = std::make_shared<ToviCore::ManualClock>();
    // One manual clock both tells the time and does the sleeping, so an advance moves the deadline
    // closer and wakes the wait. It is declared first because this initialiser copies it.
    ReplyTime time{.clock = clock, .sleeper = clock};
};

TEST_F(OnceReplyTest, TheFirstResolveWinsAndLaterOnesChangeNothing) {
    auto reply = OnceReply<int>::make(time, 10);
    EXPECT_FALSE(reply->isResolved());
    EXPECT_TRUE(reply->resolve(1));
    EXPECT_FALSE(reply->resolve(2));
    EXPECT_EQ(reply->value(), 1);
    EXPECT_EQ(reply->wait(), 1);
}

TEST_F(OnceReplyTest, AWaitEndsAtItsDeadlineOnTheReplysClock) {
    auto reply = OnceReply<int>::make(time, 30);
    auto waited = std::async(std::launch::async, [&] { return reply->wait(); });
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(29);
    // With 29 of the 30 seconds gone, a sleeper still there shows that the wait did not end early.
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(1);
    ASSERT_TRUE(ToviTesting::settles(waited));
    EXPECT_EQ(waited.get(), std::nullopt);
    // Running out of time is no answer: the wait gives none and the reply stays open.
    EXPECT_FALSE(reply->isResolved());
}

TEST_F(OnceReplyTest, MovingTheDeadlineShortensOrLengthensAWaitUnderWay) {
    auto reply = OnceReply<int>::make(time, 120);
    auto waited = std::async(std::launch::async, [&] { return reply->wait(); });
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(5);
    reply->setTimeout(20);  // now ends at 25
    // The new timeout counts from the call at 5, not from the making of the reply, which would end
    // it at 20. At 5 + 19 = 24 the wait is still under way.
    clock->advance(19);
    ASSERT_TRUE(clock->waitForSleepers(1));
    EXPECT_EQ(waited.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    clock->advance(1);
    ASSERT_TRUE(ToviTesting::settles(waited));
    EXPECT_EQ(waited.get(), std::nullopt);
    EXPECT_DOUBLE_EQ(clock->now(), 25);
}

TEST_F(OnceReplyTest, CancellingTheTokenEndsTheWaitWithoutResolving) {
    auto reply = OnceReply<int>::make(time, 60);
    auto token = ToviCore::CancelToken::make();
    auto waited = std::async(std::launch::async, [&] { return reply->wait(token.get()); });
    ASSERT_TRUE(clock->waitForSleepers(1));
    token->cancel("stopped");
    ASSERT_TRUE(ToviTesting::settles(waited));
    EXPECT_EQ(waited.get(), std::nullopt);
    EXPECT_FALSE(reply->isResolved());
}

TEST_F(OnceReplyTest, AResolveFromAnotherThreadWakesTheWaiter) {
    auto reply = OnceReply<std::string>::make(time, 60);
    auto waited = std::async(std::launch::async, [&] { return reply->wait(); });
    ASSERT_TRUE(clock->waitForSleepers(1));
    EXPECT_TRUE(reply->resolve("yes"));
    ASSERT_TRUE(ToviTesting::settles(waited));
    EXPECT_EQ(waited.get(), "yes");
}

TEST_F(OnceReplyTest, ResolveAllAnswersEveryOpenReplyWithItsFallback) {
    OpenReplies open;
    auto flag = OnceReply<bool>::make(time, 60);
    auto text = OnceReply<std::optional<std::string>>::make(time, 60);
    auto answered = OnceReply<bool>::make(time, 60);
    EXPECT_TRUE(open.add(flag, false));
    EXPECT_TRUE(open.add<std::optional<std::string>>(text, std::nullopt));
    EXPECT_TRUE(open.add(answered, false));
    // Answered beforehand with the opposite of its fallback, so an overwrite by resolveAll would
    // show.
    answered->resolve(true);
    open.resolveAll();
    EXPECT_EQ(flag->value(), false);
    // An optional inside an optional: answered with nothing differs from not answered. The outer
    // one must hold a value before it is dereferenced.
    ASSERT_TRUE(text->isResolved());
    EXPECT_EQ(*text->value(), std::nullopt);
    EXPECT_EQ(answered->value(), true);
    // Not closed: a later reply waits as usual.
    auto later = OnceReply<bool>::make(time, 60);
    EXPECT_TRUE(open.add(later, false));
    EXPECT_FALSE(later->isResolved());
}

TEST_F(OnceReplyTest, AfterCloseEveryReplyIsAnsweredAtOnce) {
    OpenReplies open;
    auto waiting = OnceReply<bool>::make(time, 60);
    ASSERT_TRUE(open.add(waiting, false));
    auto waited = std::async(std::launch::async, [&] { return waiting->wait(); });
    ASSERT_TRUE(clock->waitForSleepers(1));
    open.close();
    ASSERT_TRUE(ToviTesting::settles(waited));
    EXPECT_EQ(waited.get(), false);
    auto later = OnceReply<bool>::make(time, 60);
    // The fallback is true here, unlike the earlier false, so the value read next can only come
    // from this refused add.
    EXPECT_FALSE(open.add(later, true));
    EXPECT_EQ(later->value(), true);
    EXPECT_TRUE(open.isClosed());
}

TEST_F(OnceReplyTest, ManyThreadsRacingResolveHaveOneWinner) {
    for (int round = 0; round < 50; ++round) {
        auto reply = OnceReply<int>::make(time, 60);
        std::vector<std::future<bool>> racers;
        for (int i = 0; i < 8; ++i)
            racers.push_back(std::async(std::launch::async, [reply, i] { return reply->resolve(i); }));
        int winners = 0;
        for (auto& racer : racers) {
            ASSERT_TRUE(ToviTesting::settles(racer));
            winners += racer.get() ? 1 : 0;
        }
        EXPECT_EQ(winners, 1);
    }
}

}  // namespace
}  // namespace ToviKit
