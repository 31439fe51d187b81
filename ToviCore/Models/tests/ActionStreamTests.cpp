/*
 * Checks the stream that carries JSON action strings from a producer to a reader blocked in
 * next(): order, endings, recorded arguments, superseded readers and cancellation. Single-threaded
 * tests queue items, end the stream or cancel the token before calling next(), so the call has
 * something to return. The other tests start a reader on its own thread, use awaitReader to see it
 * block, and only then push, end or cancel. Futures go through settles before get(), which turns a
 * stuck thread into a test failure. The race tests release their threads from one StartLine and
 * repeat in rounds to vary the interleaving.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "ToviCore/Models/ActionStream.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviTesting/BoundedWaits.h"

using namespace ToviCore;
using Item = ActionStream::Item;
using ToviTesting::runAsync;
using ToviTesting::settles;

namespace {

const char* const A = R"({"do":"click","id":3})";
const char* const B = R"({"do":"type","text":"hi"})";

// What a reader that never came back is taken to have got; it equals no real item.
Item neverResumed() { return Item::failed("<reader never resumed>"); }

// Shared ownership is needed because reader and producer lambdas copy the pointer; a thread that
// outlives its test still holds a live stream.
std::shared_ptr<ActionStream> makeStream() { return std::make_shared<ActionStream>(); }

// Runs next() on a detached thread that shares the stream, so a reader stuck
// by a fault fails the test instead of hanging it.
struct Reader {
    // Good for one get(), which empties the future; isDone() has to be called before that.
    std::future<Item> result;

    explicit Reader(std::shared_ptr<ActionStream> stream, std::shared_ptr<CancelToken> cancel = nullptr)
        : result(runAsync([stream, cancel] { return stream->next(cancel); })) {}
    // A zero wait polls without blocking. False means only that the reader has not returned yet.
    bool isDone() { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    Item get() {
        // Without this check a stuck reader would block the test in result.get() for good.
        if (!settles(result)) {
            // ADD_FAILURE instead of an ASSERT macro, since those return void and cannot be used
            // in a function that returns an Item.
            ADD_FAILURE() << "reader never resumed";
            return neverResumed();
        }
        return result.get();
    }
};

// Waits, under the guard, until a reader is blocked in next().
void awaitReader(const ActionStream& stream) {
    const auto deadline = std::chrono::steady_clock::now() + ToviTesting::kGuard;
    // The reader thread starts at its own pace, so a push without this wait could land in the
    // queue before next() is called, and the direct handover would go untested.
    while (!stream.hasWaitingReader()) {
        // A fatal assertion leaves only this helper. The calling test carries on and meets the
        // missing reader in its own checks.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no reader came to wait";
        std::this_thread::yield();
    }
}

}  // namespace

TEST(ActionStreamOrder, ActionsThenEndForever) {
    ActionStream stream;
    stream.push(A);
    stream.push(B);
    stream.finish();
    // True although both actions are still unread: it tells that the producer is finished, not
    // that the reader has drained the queue.
    EXPECT_TRUE(stream.isEnded());
    EXPECT_EQ(stream.next(), Item::action(A));
    EXPECT_EQ(stream.next(), Item::action(B));
    EXPECT_EQ(stream.next(), Item::end());
    // Reading the ending does not use it up, so a reader may ask again and get the same answer.
    EXPECT_EQ(stream.next(), Item::end());
    // Built from everything pushed, whether read or not: both actions have left the queue by now
    // and still appear, joined by a comma in push order.
    EXPECT_EQ(stream.argumentsJSON(), std::string("{\"actions\":[") + A + "," + B + "]}");
    EXPECT_EQ(stream.actions(), (std::vector<std::string>{A, B}));
}

TEST(ActionStreamOrder, EmptyStreamArguments) {
    ActionStream stream;
    EXPECT_EQ(stream.argumentsJSON(), "{\"actions\":[]}");
    stream.finish();
    EXPECT_EQ(stream.argumentsJSON(), "{\"actions\":[]}");
}

TEST(ActionStreamEnding, FailAfterQueuedActions) {
    ActionStream stream;
    stream.push(A);
    stream.push(B);
    // The failure waits behind the queued actions, so the reader gets A and B before it learns of
    // the break.
    stream.fail("The reply broke off.");
    EXPECT_TRUE(stream.isEnded());
    EXPECT_EQ(stream.next(), Item::action(A));
    EXPECT_EQ(stream.next(), Item::action(B));
    EXPECT_EQ(stream.next(), Item::failed("The reply broke off."));
    EXPECT_EQ(stream.next(), Item::failed("The reply broke off."));
}

TEST(ActionStreamEnding, FirstEndingWinsAndLatePushesDrop) {
    ActionStream stream;
    stream.push(A);
    // Text given to finish() is returned as it stands by argumentsJSON(), in place of the text
    // built from the pushes; here its list holds {} while actions() still holds A.
    stream.finish(std::string("{\"note\":\"n\",\"actions\":[{}]}"));
    stream.fail("late");
    stream.finish(std::string("other"));
    // A push after the ending reaches neither the record nor the queue: actions() stays at one
    // entry and next() goes from A straight to the end.
    stream.push(B);
    EXPECT_EQ(stream.argumentsJSON(), "{\"note\":\"n\",\"actions\":[{}]}");
    EXPECT_EQ(stream.actions(), std::vector<std::string>{A});
    EXPECT_EQ(stream.next(), Item::action(A));
    EXPECT_EQ(stream.next(), Item::end());
}

TEST(ActionStreamUsage, LastValueWins) {
    ActionStream stream;
    EXPECT_FALSE(stream.usage());
    stream.setUsage({10, 2, 0});
    // Replaces the earlier usage and does not add to it: the first number ends as 12, not 22.
    stream.setUsage({12, 3, 4});
    EXPECT_EQ(stream.usage(), (LLMUsage{12, 3, 4}));
}

TEST(ActionStreamReader, WaitingReaderGetsNextPush) {
    auto stream = makeStream();
    Reader reader(stream);
    awaitReader(*stream);
    stream->push(A);
    EXPECT_EQ(reader.get(), Item::action(A));
    // An action handed directly to a waiting reader is recorded too.
    EXPECT_EQ(stream->actions(), std::vector<std::string>{A});
    // Handed straight to the reader, never queued.
    stream->finish();
    // Had push() also queued A, this call would return A a second time.
    EXPECT_EQ(stream->next(), Item::end());
}

TEST(ActionStreamReader, WaitingReaderGetsTheEnding) {
    auto stream = makeStream();
    Reader reader(stream);
    awaitReader(*stream);
    stream->fail("gone");
    EXPECT_EQ(reader.get(), Item::failed("gone"));
}

TEST(ActionStreamReader, SecondReaderSupersedesFirst) {
    auto stream = makeStream();
    Reader first(stream);
    awaitReader(*stream);
    // Only one reader can wait at a time. The second call to next() takes the place of the first,
    // which returns with end() although the stream is still open.
    Reader second(stream);
    // The first reader can return only once the second has displaced it, so this get() also orders
    // the checks that follow.
    EXPECT_EQ(first.get(), Item::end());
    EXPECT_TRUE(stream->hasWaitingReader());
    EXPECT_FALSE(second.isDone());
    stream->push(A);
    EXPECT_EQ(second.get(), Item::action(A));
    EXPECT_FALSE(stream->hasWaitingReader());
}

TEST(ActionStreamCancel, CancelledReaderGetsEndStreamStaysOpen) {
    auto stream = makeStream();
    auto token = CancelToken::make();
    Reader reader(stream, token);
    awaitReader(*stream);
    token->cancel("stopped");
    EXPECT_EQ(reader.get(), Item::end());
    // Cancelling ends that one read, not the stream, so the push below is still accepted and a
    // later next() gets it.
    EXPECT_FALSE(stream->isEnded());
    stream->push(A);
    EXPECT_EQ(stream->next(), Item::action(A));
}

TEST(ActionStreamCancel, AlreadyCancelledTokenReturnsAtOnce) {
    auto stream = makeStream();
    auto token = CancelToken::make();
    token->cancel("stopped");
    // Runs on the test's own thread with nothing queued, so a next() that ignored the cancelled
    // token would block here.
    EXPECT_EQ(stream->next(token), Item::end());
    stream->push(A);
    // Queued actions still come first, even for a cancelled reader.
    EXPECT_EQ(stream->next(token), Item::action(A));
}

TEST(ActionStreamCancel, CancellingASupersededReaderLeavesTheNewOneWaiting) {
    auto stream = makeStream();
    auto oldToken = CancelToken::make();
    Reader older(stream, oldToken);
    awaitReader(*stream);
    Reader newer(stream);
    EXPECT_EQ(older.get(), Item::end());
    // The token belongs to a reader that has already left. Cancelling it must not clear the
    // waiting place, which the newer reader now holds.
    oldToken->cancel("late");
    EXPECT_TRUE(stream->hasWaitingReader());
    EXPECT_FALSE(newer.isDone());
    stream->push(B);
    EXPECT_EQ(newer.get(), Item::action(B));
}

TEST(ActionStreamRace, ProducerAndReaderThreads) {
    // What the reader thread brings back: the actions in order of arrival and the item that
    // stopped it.
    struct Drained {
        std::vector<std::string> got;
        Item last;
    };
    // Being constexpr, it can be read inside the producer lambda without a capture.
    constexpr int count = 200;
    for (int round = 0; round < 50; ++round) {
        auto stream = makeStream();
        auto start = std::make_shared<ToviTesting::StartLine>(2);
        auto drained = runAsync([stream, start] {
            Drained d;
            start->arriveAndWait();
            while (true) {
                Item item = stream->next();
                // Null for an ending, which is what leaves the loop.
                if (auto* action = item.asAction()) {
                    d.got.push_back(action->json);
                    continue;
                }
                d.last = item;
                return d;
            }
        });
        auto produced = runAsync([stream, start, round] {
            start->arriveAndWait();
            for (int i = 0; i < count; ++i) stream->push("{\"n\":" + std::to_string(i) + "}");
            // Odd rounds fail and even rounds finish, so both endings race with the reader; the
            // last check of the round picks by the same parity.
            if (round % 2) {
                stream->fail("broke");
            } else {
                stream->finish();
            }
            return true;
        });
        ASSERT_TRUE(settles(produced)) << "producer stuck";
        ASSERT_TRUE(settles(drained)) << "reader stuck";
        const Drained d = drained.get();
        // Fatal, because the loop below indexes got up to count.
        ASSERT_EQ(d.got.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) ASSERT_EQ(d.got[i], "{\"n\":" + std::to_string(i) + "}");
        EXPECT_EQ(d.last, round % 2 ? Item::failed("broke") : Item::end());
    }
}

TEST(ActionStreamRace, PushEndAndCancelResumeEachReaderOnce) {
    // The reader returns with one of the items that could reach it, whichever
    // of push, fail and cancel comes first, and nothing pushed is lost.
    for (int round = 0; round < 200; ++round) {
        auto stream = makeStream();
        auto token = CancelToken::make();
        // One place for each lambda that calls arriveAndWait: reader, pusher, ender and canceller.
        auto start = std::make_shared<ToviTesting::StartLine>(4);
        auto reader = runAsync([stream, token, start] {
            start->arriveAndWait();
            return stream->next(token);
        });
        auto pushed = runAsync([stream, start] {
            start->arriveAndWait();
            stream->push(A);
            return true;
        });
        auto ended = runAsync([stream, start] {
            start->arriveAndWait();
            stream->fail("broke");
            return true;
        });
        auto cancelled = runAsync([token, start] {
            start->arriveAndWait();
            return token->cancel("stop");
        });
        ASSERT_TRUE(settles(pushed) && settles(ended) && settles(cancelled)) << "producer side stuck";
        ASSERT_TRUE(settles(reader)) << "reader never resumed";
        const Item item = reader.get();
        // The end() case comes from the cancel, since the stream itself ends only with the
        // failure.
        EXPECT_TRUE(item == Item::action(A) || item == Item::failed("broke") || item == Item::end());
        EXPECT_FALSE(stream->hasWaitingReader());
        // An action the reader did not get is still queued, ahead of the ending.
        if (item != Item::action(A) && stream->actions().size() == 1) {
            // One recorded action means push() came before fail(). If fail() came first, the push
            // was dropped, actions() is empty and there is nothing to look for.
            EXPECT_EQ(stream->next(), Item::action(A));
        }
        // Holds for each order of events, even when the reader has already received this same
        // failure.
        EXPECT_EQ(stream->next(), Item::failed("broke"));
    }
}
