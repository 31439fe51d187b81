/*
 * Drives ActionStream from one or several threads. Actions are pushed as JSON text, finish() or
 * fail() sets the ending, and next() gives the queued actions first and then the same ending on
 * every later call. A reader that finds nothing to take blocks until a push, an ending, its
 * token's cancellation or a newer reader resumes it. Tests about a blocked reader start a Reader
 * and call awaitReader() first, so that the step after it meets a reader already waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "ToviCore/ActionStream.h"
#include "ToviCore/CancelToken.h"

using namespace ToviCore;
using Item = ActionStream::Item;

namespace {

const char* const A = R"({"do":"click","id":3})";
const char* const B = R"({"do":"type","text":"hi"})";

// Runs next() on another thread.
struct Reader {
    // The future comes from std::async, so its destructor waits for next() to return: the thread
    // is done with the stream before a Reader is gone.
    std::future<Item> result;

    // The stream is held by reference and must outlive the Reader, so tests declare it first. The
    // token is held by value and lives as long as the call.
    explicit Reader(ActionStream& stream, std::shared_ptr<CancelToken> cancel = nullptr) {
        result = std::async(std::launch::async, [&stream, cancel] { return stream.next(cancel); });
    }
    // With the default wait of zero this only polls. It leaves the result in place, so get() can
    // still follow.
    bool isDone(std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
        return result.wait_for(wait) == std::future_status::ready;
    }
    // Moves the result out of the future, so it can be called once for each Reader.
    Item get() {
        EXPECT_TRUE(isDone(std::chrono::seconds(30))) << "reader never resumed";
        return result.get();
    }
};

// Waits, with a generous bound, until a reader is blocked in next().
void awaitReader(const ActionStream& stream) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stream.hasWaitingReader()) {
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
    EXPECT_EQ(stream.next(), Item::action(A));
    EXPECT_EQ(stream.next(), Item::action(B));
    EXPECT_EQ(stream.next(), Item::end());
    EXPECT_EQ(stream.next(), Item::end());
    // Both actions have been read by now: the arguments are built from all that was pushed, not
    // from what is still queued.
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
    stream.fail("The reply broke off.");
    // The stream counts as ended from the moment of fail(), while two actions are still waiting to
    // be read.
    EXPECT_TRUE(stream.isEnded());
    EXPECT_EQ(stream.next(), Item::action(A));
    EXPECT_EQ(stream.next(), Item::action(B));
    EXPECT_EQ(stream.next(), Item::failed("The reply broke off."));
    EXPECT_EQ(stream.next(), Item::failed("The reply broke off."));
}

TEST(ActionStreamEnding, FirstEndingWinsAndLatePushesDrop) {
    ActionStream stream;
    stream.push(A);
    // A text given to finish() becomes the arguments as it stands, in place of the one joined from
    // the pushes; actions() still lists what was pushed.
    stream.finish(std::string("{\"note\":\"n\",\"actions\":[{}]}"));
    stream.fail("late");
    stream.finish(std::string("other"));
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
    // Usage is replaced as a whole, not added up: 10 and then 12 gives 12, not 22.
    stream.setUsage({12, 3, 4});
    EXPECT_EQ(stream.usage(), (LLMUsage{12, 3, 4}));
}

TEST(ActionStreamReader, WaitingReaderGetsNextPush) {
    ActionStream stream;
    Reader reader(stream);
    awaitReader(stream);
    stream.push(A);
    EXPECT_EQ(reader.get(), Item::action(A));
    // An action handed to a waiting reader is recorded in actions() like a queued one.
    EXPECT_EQ(stream.actions(), std::vector<std::string>{A});
    // Handed straight to the reader, never queued.
    stream.finish();
    EXPECT_EQ(stream.next(), Item::end());
}

TEST(ActionStreamReader, WaitingReaderGetsTheEnding) {
    ActionStream stream;
    Reader reader(stream);
    awaitReader(stream);
    stream.fail("gone");
    EXPECT_EQ(reader.get(), Item::failed("gone"));
}

TEST(ActionStreamReader, SecondReaderSupersedesFirst) {
    ActionStream stream;
    Reader first(stream);
    awaitReader(stream);
    Reader second(stream);
    // The older reader gets end() although the stream is still open. Its return also shows that
    // the second reader has taken its place, which hasWaitingReader() alone could not tell, as it
    // does not say who waits.
    EXPECT_EQ(first.get(), Item::end());
    EXPECT_TRUE(stream.hasWaitingReader());
    EXPECT_FALSE(second.isDone());
    stream.push(A);
    EXPECT_EQ(second.get(), Item::action(A));
    EXPECT_FALSE(stream.hasWaitingReader());
}

TEST(ActionStreamCancel, CancelledReaderGetsEndStreamStaysOpen) {
    ActionStream stream;
    auto token = CancelToken::make();
    Reader reader(stream, token);
    awaitReader(stream);
    token->cancel("stopped");
    EXPECT_EQ(reader.get(), Item::end());
    // Cancelling ends one read, not the stream, so the push below is accepted and goes to the next
    // reader.
    EXPECT_FALSE(stream.isEnded());
    stream.push(A);
    EXPECT_EQ(stream.next(), Item::action(A));
}

TEST(ActionStreamCancel, AlreadyCancelledTokenReturnsAtOnce) {
    ActionStream stream;
    auto token = CancelToken::make();
    token->cancel("stopped");
    // Runs on the test's own thread with nothing queued, so a read that blocked would never get
    // past this line.
    EXPECT_EQ(stream.next(token), Item::end());
    stream.push(A);
    // Queued actions still come first, even for a cancelled reader.
    EXPECT_EQ(stream.next(token), Item::action(A));
}

TEST(ActionStreamCancel, CancellingASupersededReaderLeavesTheNewOneWaiting) {
    ActionStream stream;
    auto oldToken = CancelToken::make();
    Reader older(stream, oldToken);
    awaitReader(stream);
    Reader newer(stream);
    EXPECT_EQ(older.get(), Item::end());
    // This token belongs to a reader that has already been replaced; its cancellation must not
    // release the reader waiting now.
    oldToken->cancel("late");
    EXPECT_TRUE(stream.hasWaitingReader());
    EXPECT_FALSE(newer.isDone());
    stream.push(B);
    EXPECT_EQ(newer.get(), Item::action(B));
}

TEST(ActionStreamRace, ProducerAndReaderThreads) {
    for (int round = 0; round < 50; ++round) {
        auto stream = std::make_shared<ActionStream>();
        constexpr int count = 200;
        // The reader thread fills got and last without a lock; the test looks at them only after
        // join().
        std::vector<std::string> got;
        std::optional<Item> last;
        std::thread reader([&] {
            while (true) {
                Item item = stream->next();
                if (auto* action = item.asAction()) {
                    got.push_back(action->json);
                    continue;
                }
                last = item;
                return;
            }
        });
        std::thread producer([&] {
            for (int i = 0; i < count; ++i) stream->push("{\"n\":" + std::to_string(i) + "}");
            // Odd rounds end with fail() and even ones with finish(), so both endings race with
            // the reader.
            if (round % 2) {
                stream->fail("broke");
            } else {
                stream->finish();
            }
        });
        producer.join();
        reader.join();
        // Must hold before the loop below, which indexes got up to count.
        ASSERT_EQ(got.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) ASSERT_EQ(got[i], "{\"n\":" + std::to_string(i) + "}");
        EXPECT_EQ(*last, round % 2 ? Item::failed("broke") : Item::end());
    }
}

TEST(ActionStreamRace, PushEndAndCancelResumeEachReaderOnce) {
    // Every reader returns exactly once with one of the items that could reach
    // it, whichever of push, fail and cancel comes first.
    for (int round = 0; round < 200; ++round) {
        ActionStream stream;
        auto token = CancelToken::make();
        std::atomic<int> returned{0};
        std::optional<Item> item;
        std::thread reader([&] {
            item = stream.next(token);
            returned.fetch_add(1);
        });
        std::thread pusher([&] { stream.push(A); });
        std::thread ender([&] { stream.fail("broke"); });
        std::thread canceller([&] { token->cancel("stop"); });
        pusher.join();
        ender.join();
        canceller.join();
        reader.join();
        EXPECT_EQ(returned.load(), 1);
        ASSERT_TRUE(item);
        // Nothing calls finish() here, so end() can only come from the cancelled token.
        EXPECT_TRUE(*item == Item::action(A) || *item == Item::failed("broke") || *item == Item::end());
        // Nothing is lost: an action the reader did not get is still queued.
        if (*item != Item::action(A) && stream.actions().size() == 1) {
            // One recorded action means the push came before the ending. Had fail() come first,
            // the push would have been dropped and the list would be empty.
            EXPECT_EQ(stream.next(), Item::action(A));
        }
        // With the queue drained, every order of the threads leaves the failure as the ending,
        // even after a reader that was cancelled.
        EXPECT_EQ(stream.next(), Item::failed("broke"));
    }
}
