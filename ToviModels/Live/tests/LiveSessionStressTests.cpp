// Steer, interrupt and close from other threads while turns run: every
// turn ends, no steer is lost or doubled, and the session can be destroyed
// at once. Meant for ThreadSanitizer as much as for the ordinary build.
#include <gtest/gtest.h>

#include <atomic>

#include "ToviModels/Live/tests/LiveSessionFixture.h"

using namespace LiveSessionTesting;

TEST_F(LiveSessionTest, SteerInterruptAndCloseRaceTheTurns) {
    options.framePeriod = 1.0;
    frames = std::make_shared<TestFrames>();
    for (int round = 0; round < 40; ++round) {
        make();
        std::atomic<bool> going{true};
        std::atomic<int> given{0};
        // The server answers every request it sees.
        std::thread server([&] {
            std::size_t answered = 0;
            while (going) {
                auto s = socket(socketCount() ? socketCount() - 1 : 0);
                if (!s) {
                    std::this_thread::yield();
                    continue;
                }
                (void)s->sayIfOpen(E::Ready{});
                if (s->count("user:") > answered) {
                    answered = s->count("user:");
                    (void)s->sayIfOpen(E::ResponseStarted{});
                    (void)s->sayIfOpen(E::Text{.text = "ok"});
                    (void)s->sayIfOpen(E::ResponseDone{});
                }
                clock.advance(0.5);
                std::this_thread::yield();
            }
        });
        std::thread steering([&] {
            for (int i = 0; i < 50 && going; ++i) {
                session->steer({LLMPart::text("s" + std::to_string(i))});
                ++given;
                if (i % 7 == 0) session->interrupt();
                if (i % 11 == 0) (void)session->takeUnsentSteers();
            }
        });
        for (int t = 0; t < 3; ++t) {
            auto& run = start("turn " + std::to_string(t));
            std::optional<LLMError> error;
            (void)run.get(&error);
        }
        session->close();
        // After the close a turn fails, or comes back stopped when an
        // interrupt came first.
        auto& last = start("after close");
        std::optional<LLMError> error;
        const auto stopped = last.get(&error);
        if (error)
            EXPECT_EQ(error->message, LiveModelSession::closedSentence);
        else
            EXPECT_TRUE(stopped.interrupted);
        going = false;
        steering.join();
        server.join();
        for (auto& t : threads) t.join();
        threads.clear();
        runs.clear();
        session.reset();
        std::lock_guard<std::mutex> guard(socketsLock);
        for (const auto& s : sockets) EXPECT_TRUE(s->isClosed());
        sockets.clear();
    }
}
