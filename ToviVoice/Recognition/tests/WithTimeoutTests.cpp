#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "ToviCore/Runtime/OneShot.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/ManualClock.h"
#include "ToviVoice/Recognition/WithTimeout.h"

namespace ToviVoice {
namespace {

using ToviCore::CancelToken;

// A session an operation opens: counted while it lives, so a late one that
// is never closed shows.
struct Sessions {
    std::atomic<int> alive{0};
    std::atomic<int> opened{0};
};
struct Session {
    explicit Session(Sessions& all) : all(all) {
        ++all.alive;
        ++all.opened;
    }
    ~Session() { --all.alive; }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    Sessions& all;
};
using SessionRef = std::shared_ptr<Session>;

struct Outcome {
    std::optional<int> value;
    double returnedAt = 0;
};

TEST(WithTimeout, DecidesByWhicheverEndsFirst) {
    enum class Op { valueAtOnce, throwsAtOnce, valueAfterTwo, waitsForCancel };
    const struct {
        const char* name;
        Op op;
        double limit;
        std::optional<int> value;
        double returnedAt;  // on the clock
        bool cancelled;     // the operation's token as the operation ended
    } cases[] = {
        {"a value in time", Op::valueAtOnce, 1.0, 7, 0, false},
        {"throws at once: none at once, not at the limit", Op::throwsAtOnce, 5.0, std::nullopt, 0, false},
        {"a late value: none at the limit", Op::valueAfterTwo, 1.0, std::nullopt, 1.0, true},
        {"limit 0: the timer fires at once", Op::waitsForCancel, 0, std::nullopt, 0, true},
        {"a negative limit counts as 0", Op::waitsForCancel, -3, std::nullopt, 0, true},
        {"the loser is cancelled at the limit", Op::waitsForCancel, 2.5, std::nullopt, 2.5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToviTesting::ManualClock clock;
        std::optional<ToviPlatform::ThreadPool> pool(std::in_place, 1, "tovi.test.timeout");
        auto ended = ToviCore::OneShot<bool>::make();  // the operation's token state as it ended
        std::function<int(const CancelToken&)> operation = [&clock, ended, op = c.op](const CancelToken& token) {
            struct Report {
                const CancelToken& token;
                std::shared_ptr<ToviCore::OneShot<bool>> ended;
                ~Report() { ended->resolve(token.isCancelled()); }
            } report{token, ended};
            switch (op) {
                case Op::valueAtOnce:
                    return 7;
                case Op::throwsAtOnce:
                    throw std::runtime_error("no");
                case Op::valueAfterTwo:
                    (void)clock.sleep(2.0);  // not cancellable: it finishes late
                    return 8;
                case Op::waitsForCancel:
                    (void)clock.sleep(1000, &token);
                    return 9;
            }
            return 0;
        };
        auto call = std::async(std::launch::async, [&] {
            Outcome out;
            out.value = withTimeout<int>(c.limit, operation, clock, clock, ToviCore::Waits::onPool(*pool));
            out.returnedAt = clock.now();
            return out;
        });
        // Time moves only once the caller (and an operation that sleeps) wait on the clock.
        if (c.returnedAt > 0) {
            ASSERT_TRUE(clock.waitForSleepers(c.op == Op::valueAtOnce ? 1 : 2));
            clock.advance(c.returnedAt);
        }
        ASSERT_TRUE(ToviTesting::settles(call));
        const Outcome out = call.get();
        EXPECT_EQ(out.value, c.value);
        EXPECT_DOUBLE_EQ(out.returnedAt, c.returnedAt);
        if (c.op == Op::valueAfterTwo) {  // the late value comes, and is dropped
            ASSERT_TRUE(clock.waitForSleepers(1));
            clock.advance(2.0);
        }
        pool.reset();  // the operation has ended, or never started
        if (ended->isResolved())
            EXPECT_EQ(*ended->peek(), c.cancelled);
        else
            EXPECT_LE(c.limit, 0) << "the operation never ran";
    }
}

// A session the operation opens after the limit is closed, never handed to the caller.
TEST(WithTimeout, ALateSessionIsClosedAndNeverReachesTheCaller) {
    ToviTesting::ManualClock clock;
    Sessions sessions;
    auto started = ToviCore::OneShotSignal::make();
    auto release = ToviCore::OneShotSignal::make();
    auto call = std::async(std::launch::async, [&] {
        return withTimeout<SessionRef>(
            1.0,
            [&sessions, started, release](const CancelToken&) {
                started->resolve({});
                release->wait();
                return std::make_shared<Session>(sessions);
            },
            clock, clock);
    });
    // Under way before the limit passes (an operation that had not started by then never would).
    ASSERT_TRUE(ToviTesting::eventually([&] { return started->isResolved(); }));
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(1.0);
    ASSERT_TRUE(ToviTesting::settles(call));
    EXPECT_EQ(call.get(), std::nullopt);
    release->resolve({});
    ASSERT_TRUE(ToviTesting::eventually([&] { return sessions.opened == 1 && sessions.alive == 0; }));
}

// Operation and timer race at once, many times over: every call ends once,
// with the operation's value or none, and no session outlives its owner.
TEST(WithTimeout, RacesEndOnceAndLeakNothing) {
    ToviTesting::ManualClock clock;
    Sessions sessions;
    std::optional<ToviPlatform::ThreadPool> pool(std::in_place, 4, "tovi.test.timeout");
    std::vector<std::thread> callers;
    std::atomic<int> got{0}, none{0};
    for (int t = 0; t < 8; ++t)
        callers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                auto session = withTimeout<SessionRef>(
                    0, [&sessions](const CancelToken&) { return std::make_shared<Session>(sessions); }, clock, clock,
                    ToviCore::Waits::onPool(*pool));
                (session ? got : none)++;
            }
        });
    for (auto& caller : callers) caller.join();
    pool.reset();  // every operation has ended (or never started: it had lost already)
    EXPECT_EQ(got + none, 400);
    EXPECT_LE(got.load(), sessions.opened.load());
    EXPECT_EQ(sessions.alive, 0) << "sessions left open";
}

}  // namespace
}  // namespace ToviVoice
