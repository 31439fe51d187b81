// Reuse of earlier readings, the shared runner and the waits of jobs, on a ManualClock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "ToviTesting/BoundedWaits.h"
#include "ToviSense/Seen/SeenStage.h"

namespace ToviSense {
namespace {

using ToviCore::Rect;
using ToviPlatform::Colour;
using ToviPlatform::Picture;

SeenItem word(std::string text) {
    return {.kind = SeenKind::text, .text = std::move(text), .frame = {10, 10, 40, 12}, .confidence = 1, .fill = {}};
}

struct StageFixture : ::testing::Test {
    ToviCore::ManualClock clock;
    SeenScheduler scheduler{clock, clock};
    std::atomic<int> reads{0};
    SeenStage stage{SeenStage::Setup{
        .options = SeenOptions::standard(),
        .clock = &clock,
        .sleeper = &clock,
        .scheduler = &scheduler,
        .reader =
            [this](const Rect&, const Picture&, const SeenOptions&) {
                ++reads;
                return SeenResult{.items = {word("read " + std::to_string(reads.load()))}};
            },
        .processGone = [](std::int32_t) { return false; },
    }};
    Picture picture{200, 100, Colour::white()};

    SeenStage::StartRequest request(std::optional<double> frameTime, Rect region = {0, 0, 160, 80}) {
        return {.picture = picture,
                .region = region,
                .pid = 42,
                .frameTime = frameTime,
                .now = clock.now(),
                .options = SeenOptions::standard(),
                .native = {},
                .means = {},
                .meansNow = {}};
    }
    SeenRun finished(const std::shared_ptr<SeenJob>& job) {
        auto done = ToviTesting::runAsync([job] { return job->wait(1000); });
        EXPECT_TRUE(ToviTesting::settles(done));
        auto run = done.get();
        EXPECT_TRUE(run);
        return run.value_or(SeenRun{});
    }
};

TEST_F(StageFixture, SameCaptureTimeIsReusedInsideStart) {
    auto first = finished(stage.start(request(5.0)));
    EXPECT_EQ(first.reuse, 0);
    EXPECT_EQ(first.result.reuseWhy, int(SeenReuse::Why::nothingRemembered));
    EXPECT_EQ(first.result.nativeWhy, int(SeenReuse::NativeWhy::notAsked));
    auto job = stage.start(request(5.0));
    ASSERT_TRUE(job->finished());
    EXPECT_EQ(job->run()->reuse, 1);
    EXPECT_EQ(job->run()->result.reuseWhy, 0);
    EXPECT_EQ(job->run()->result.items, first.result.items);
    EXPECT_EQ(reads.load(), 1);
    EXPECT_TRUE(stage.wantsEarly(42, clock.now() + 19.9));
    EXPECT_FALSE(stage.wantsEarly(42, clock.now() + 20));
    EXPECT_FALSE(stage.wantsEarly(7, clock.now()));
}

TEST_F(StageFixture, ReuseJudgesRegionAndBlockMeans) {
    (void)finished(stage.start(request(1.0)));
    // Another capture time over unchanged pixels: the block means match.
    auto same = stage.start(request(2.0));
    EXPECT_TRUE(same->finished());
    EXPECT_EQ(same->run()->reuse, 1);
    // Off by half a pixel the region is still compared, but its grid no longer lines up.
    auto half = finished(stage.start(request(3.0, {0.5, 0, 160, 80})));
    EXPECT_EQ(half.result.reuseWhy, int(SeenReuse::Why::noSampleTime));
    auto moved = finished(stage.start(request(4.0, {1.5, 0, 160, 80})));
    EXPECT_EQ(moved.result.reuseWhy, int(SeenReuse::Why::regionMoved));
    picture.fill({20, 20, 8, 8}, Colour::black());
    auto changed = finished(stage.start(request(5.0, {1.5, 0, 160, 80})));
    EXPECT_EQ(changed.result.reuseWhy, int(SeenReuse::Why::regionChanged));
    EXPECT_GE(changed.result.changedCells, 1);
    picture = Picture(300, 100, Colour::white());
    auto bigger = finished(stage.start(request(6.0, {1.5, 0, 160, 80})));
    EXPECT_EQ(bigger.result.reuseWhy, int(SeenReuse::Why::pictureSizeDiffers));
    auto untimed = finished(stage.start(request(std::nullopt, {1.5, 0, 160, 80})));
    EXPECT_EQ(untimed.result.reuseWhy, int(SeenReuse::Why::noSampleTime));
    EXPECT_EQ(untimed.result.changedCells, -1);
}

TEST_F(StageFixture, NativeCaptureThatComesLateIsDroppedForTheScreenshot) {
    auto release = std::make_shared<ToviTesting::Latch>(1);
    auto r = request(1.0);
    r.native = [release]() -> std::optional<Picture> {
        (void)release->wait();
        return Picture(320, 160, Colour::white());
    };
    auto job = stage.start(std::move(r));
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(0.15);
    auto run = finished(job);
    EXPECT_EQ(run.result.nativeWhy, int(SeenReuse::NativeWhy::timedOut));
    EXPECT_FALSE(run.result.nativeUsed);
    release->countDown();
}

TEST(SeenScheduler, NewestSubmissionWinsAndTheCeilingEndsAStuckReading) {
    ToviCore::ManualClock clock;
    SeenScheduler scheduler(clock, clock);
    auto running = std::make_shared<ToviTesting::Latch>(1);
    auto release = std::make_shared<ToviTesting::Latch>(1);
    auto make = [&] { return std::make_shared<SeenJob>(clock, clock); };
    auto stuck = make();
    scheduler.submit(stuck, [running, release] {
        running->countDown();
        (void)release->wait();
    });
    ASSERT_TRUE(running->wait());
    auto a = make(), b = make(), c = make();
    std::atomic<int> ranC{0};
    scheduler.submit(a, [] {});
    scheduler.submit(b, [] {});
    scheduler.submit(c, [&] {
        ++ranC;
        c->finish(SeenRun{});
    });
    EXPECT_TRUE(a->finished() && !a->run());
    EXPECT_TRUE(b->finished() && !b->run());
    EXPECT_FALSE(c->finished());
    // Past the ceiling the stuck job ends with nothing and the pending one runs.
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(SeenScheduler::defaultCeilingSeconds);
    auto done = ToviTesting::runAsync([c] { return c->wait(100); });
    ASSERT_TRUE(ToviTesting::settles(done));
    EXPECT_TRUE(done.get());
    EXPECT_TRUE(stuck->finished() && !stuck->run() && stuck->cancelled());
    EXPECT_EQ(ranC.load(), 1);
    release->countDown();
}

TEST(SeenScheduler, MayEndOnceItsJobIsSeenFinished) {
    ToviCore::ManualClock clock;
    for (int round = 0; round < 10; ++round) {
        auto scheduler = std::make_unique<SeenScheduler>(clock, clock);
        auto job = std::make_shared<SeenJob>(clock, clock);
        std::thread submitter([s = scheduler.get(), job] { s->submit(job, [job] { job->finish(SeenRun{}); }); });
        const bool finished = ToviTesting::eventually([&] { return job->finished(); });
        scheduler.reset();  // while the submitter may still be on its way out of submit()
        submitter.join();
        ASSERT_TRUE(finished) << round;
    }
}

TEST(SeenJob, WaitsEndOnTimeAndFinishCountsOnce) {
    ToviCore::ManualClock clock;
    auto job = std::make_shared<SeenJob>(clock, clock);
    EXPECT_FALSE(job->wait(0));
    EXPECT_FALSE(job->wait(-1));
    auto waiting = ToviTesting::runAsync([job] { return job->wait(0.3); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(0.3);
    ASSERT_TRUE(ToviTesting::settles(waiting));
    EXPECT_FALSE(waiting.get());
    EXPECT_FALSE(job->finished());  // a time-out does not end the job
    job->finish(SeenRun{.reuse = 1});
    job->finish(SeenRun{.reuse = 0});
    EXPECT_EQ(job->wait(0)->reuse, 1);
}

}  // namespace
}  // namespace ToviSense
