/*
 * Exercises the queue between the code that receives server events and the one taker that waits
 * for them. Events are numbered from 1 as they are pushed, and either go straight to a waiting
 * taker or are kept in order. Most tests run on a manual clock, so time-outs happen only when the
 * test advances it; one uses real threads and the system clock to provoke races. The last two
 * cover the limits: what is joined, what is dropped and how an overflow is reported.
 */
#include "ToviModels/Live/LiveEventQueue.h"

#include <gtest/gtest.h>

#include <future>

#include "ToviCore/Runtime/Clock.h"
#include "ToviTesting/BoundedWaits.h"

using namespace ToviModels;
using E = LiveEvent;
using Item = LiveEventQueue::Item;

namespace {

struct QueueFixture : ::testing::Test {
    // Declared before the queue, which holds its address, so it is built first and destroyed last.
    // Starting at 100 keeps a real time apart from the 0 that means no words yet.
    ToviCore::ManualClock clock{100};
    LiveEventQueue queue{Timing{&clock, &clock}};

    std::future<std::optional<Item>> takeLater(double timeout) {
        auto taken = std::async(std::launch::async, [this, timeout] { return queue.take(timeout); });
        // Returns only once the taker sleeps on the clock. Otherwise a later push or advance could
        // run before the wait has begun.
        EXPECT_TRUE(clock.waitForSleepers(1));
        return taken;
    }
};

}  // namespace

TEST_F(QueueFixture, QueuedEventsComeOldestFirstAtOnce) {
    queue.push(E::Text{.text = "a"});
    queue.push(E::Closed{});
    EXPECT_EQ(queue.take(5), (Item{.seq = 1, .event = E::Text{.text = "a"}}));
    EXPECT_EQ(queue.takeQueued(), (Item{.seq = 2, .event = E::Closed{}}));
    EXPECT_EQ(queue.takeQueued(), std::nullopt);
    // take found an event and so never began to wait.
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST_F(QueueFixture, AnEmptyQueueTimesOutOnTheClock) {
    EXPECT_EQ(queue.take(0), std::nullopt);
    // Zero and negative time-outs return at once; the clock stands still here, so a wait would
    // hang the test.
    EXPECT_EQ(queue.take(-3), std::nullopt);
    auto taken = takeLater(2);
    clock.advance(1.9);
    EXPECT_EQ(taken.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    clock.advance(0.1);
    // 1.9 and 0.1 make up the full 2, and only then may the wait end.
    ASSERT_TRUE(ToviTesting::settles(taken));
    EXPECT_EQ(taken.get(), std::nullopt);
    queue.push(E::Other{});  // stays for the next take
    EXPECT_EQ(queue.takeQueued(), (Item{.seq = 1, .event = E::Other{}}));
}

TEST_F(QueueFixture, APushWhileTakingGoesToTheTakerNotTheQueue) {
    auto taken = takeLater(10);
    EXPECT_EQ(queue.takeQueued(), std::nullopt);
    queue.push(E::Text{.text = "hi"});
    // Still empty right after the push: the event was handed over directly and cannot be taken
    // twice.
    EXPECT_EQ(queue.takeQueued(), std::nullopt);
    ASSERT_TRUE(ToviTesting::settles(taken));
    EXPECT_EQ(taken.get(), (Item{.seq = 1, .event = E::Text{.text = "hi"}}));
    clock.advance(20);  // the old wait's end finds nothing to do
    queue.push(E::Closed{});
    EXPECT_EQ(queue.takeQueued(), (Item{.seq = 2, .event = E::Closed{}}));
}

TEST_F(QueueFixture, ASecondTakerGetsNothingAtOnce) {
    auto first = takeLater(10);
    // Only one taker may wait. The second gets nothing without the clock moving, and the first
    // keeps its claim to the next event.
    EXPECT_EQ(queue.take(10), std::nullopt);
    queue.push(E::ResponseDone{});
    ASSERT_TRUE(ToviTesting::settles(first));
    EXPECT_EQ(first.get(), (Item{.seq = 1, .event = E::ResponseDone{}}));
}

TEST_F(QueueFixture, CountsWhatTheServerSent) {
    struct Case {
        LiveEvent event;
        bool model;
    };
    const std::vector<Case> cases{
        {E::Ready{}, false},          {E::Failed{}, false},      {E::Closed{}, false},
        {E::Other{}, false},          {E::Reconnect{}, false},   {E::Interrupted{}, false},
        {E::ResponseStarted{}, true}, {E::ResponseDone{}, true}, {E::ResponseCancelled{}, true},
    };
    std::int64_t model = 0;
    for (const auto& c : cases) {
        queue.push(c.event);
        // The flag adds 1 or 0, so the count is checked after each push and a wrong event type
        // shows at once.
        model += c.model;
        EXPECT_EQ(queue.modelEvents(), model);
    }
    EXPECT_EQ(queue.pushed(), 9);
    EXPECT_EQ(queue.lastWordsAt(), 0);
    // A response was started, but with an empty id, which does not count as a name.
    EXPECT_FALSE(queue.namesResponses());
    clock.advance(1);
    queue.push(E::Text{.text = "w"});
    EXPECT_EQ(queue.lastWordsAt(), 101);
    clock.advance(1);
    queue.push(E::ToolCall{.id = "c", .name = "act", .arguments = "{}"});
    // A tool call counts as words too and moves the time on.
    EXPECT_EQ(queue.lastWordsAt(), 102);
    EXPECT_FALSE(queue.callsNameResponses());
    queue.push(E::ToolCall{.id = "c", .name = "act", .arguments = "{}", .responseID = "r"});
    queue.push(E::ResponseStarted{.id = "r"});
    EXPECT_TRUE(queue.callsNameResponses());
    EXPECT_TRUE(queue.namesResponses());
    // Three from the table, then one text, two tool calls and one named start.
    EXPECT_EQ(queue.modelEvents(), 7);
    EXPECT_EQ(queue.pushed(), 13);
}

TEST(LiveEventQueue, EventsPushedWhileATakerComesAndGoesKeepTheirOrder) {
    // A push between the taker's look at the queue and its wait once left
    // that event behind a later one (or the taker asleep beside it).
    constexpr int kEvents = 20000;
    // Never half full, so that every event is kept apart.
    LiveEventQueue queue{Timing::system(), LiveEventQueue::Limits{.events = 2 * kEvents + 2}};
    std::thread pusher([&] {
        for (int i = 0; i < kEvents; ++i) queue.push(E::Other{});
    });
    std::int64_t last = 0;
    for (int got = 0; got < kEvents; ++got) {
        auto item = queue.take(60);
        ASSERT_TRUE(item);
        // Numbers without a gap prove that nothing was lost, doubled or overtaken.
        ASSERT_EQ(item->seq, last + 1);
        last = item->seq;
    }
    pusher.join();
}

TEST(LiveEventQueue, AFloodNobodyTakesIsCappedClosedOnceAndReported) {
    ToviCore::ManualClock clock;
    int overflows = 0;
    LiveEventQueue queue(Timing{&clock, &clock}, {.events = 3, .bytes = 1000}, [&] { ++overflows; });
    for (int i = 0; i < 10; ++i) queue.push(E::ResponseDone{});
    EXPECT_EQ(overflows, 1);
    EXPECT_TRUE(queue.overflowed());
    // Three events fit; the fourth is replaced by a closing failure numbered 4, and the remaining
    // six are neither kept nor counted.
    EXPECT_EQ(queue.pushed(), 4);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(queue.takeQueued(), (Item{.seq = i, .event = E::ResponseDone{}}));
    EXPECT_EQ(queue.takeQueued(),
              (Item{.seq = 4, .event = E::Failed{.code = "closed", .message = LiveEventQueue::overflowSentence}}));
    EXPECT_EQ(queue.takeQueued(), std::nullopt);

    LiveEventQueue bytes(Timing{&clock, &clock}, {.events = 100, .bytes = 10});
    // Ten bytes fill the limit of ten exactly and still fit; the single byte after them overflows
    // it.
    bytes.push(E::Text{.text = std::string(10, 'a')});
    bytes.push(E::Text{.text = "b"});
    EXPECT_TRUE(bytes.overflowed());
    EXPECT_EQ(bytes.pushed(), 2);
}

TEST(LiveEventQueue, PastHalfFullWordsJoinAndSignsOfLifeAreKeptOnceSoTalkingNeverOverflows) {
    // A tool call runs while the model goes on talking: nobody takes.
    ToviCore::ManualClock clock;
    int overflows = 0;
    // Half of eight is four, so joining starts with the fourth event. The 1001 bytes of joined
    // text stay well below 3000.
    LiveEventQueue queue(Timing{&clock, &clock}, {.events = 8, .bytes = 3000}, [&] { ++overflows; });
    const E::ToolCall call{.id = "c1", .name = "computer", .arguments = "{}", .responseID = "r1"};
    queue.push(E::ResponseStarted{.id = "r1"});
    queue.push(call);
    queue.push(E::Other{});
    queue.push(E::Text{.text = "a"});  // half full from here on
    for (int i = 0; i < 1000; ++i) {
        queue.push(E::Other{});
        queue.push(E::Text{.text = "b"});
    }
    queue.push(E::ResponseDone{});
    EXPECT_EQ(overflows, 0);
    EXPECT_FALSE(queue.overflowed());
    // Four at first, 2000 in the loop and one at the end.
    EXPECT_EQ(queue.pushed(), 2005) << "every event counts as pushed";
    // The 1001 texts, the start, the call and the end; the Other events are not counted.
    EXPECT_EQ(queue.modelEvents(), 1004);
    // Joined words keep the number of the first piece, so the numbers jump from 4 to 2005. A taker
    // must not expect them to be gapless once the queue has been half full.
    const std::vector<Item> kept{
        {.seq = 1, .event = E::ResponseStarted{.id = "r1"}},
        {.seq = 2, .event = call},
        {.seq = 3, .event = E::Other{}},
        {.seq = 4, .event = E::Text{.text = "a" + std::string(1000, 'b')}},
        {.seq = 2005, .event = E::ResponseDone{}},
    };
    EXPECT_EQ(queue.queued(), kept.size());
    for (const auto& item : kept) EXPECT_EQ(queue.takeQueued(), item);

    // What cannot be joined still fills it (words beyond the bytes too, as above).
    for (int i = 0; i < 10; ++i) queue.push(E::ResponseDone{});
    // The queue was emptied first, so eight fit again and the ninth overflows; the callback still
    // runs only once.
    EXPECT_EQ(overflows, 1);
    EXPECT_TRUE(queue.overflowed());
}
