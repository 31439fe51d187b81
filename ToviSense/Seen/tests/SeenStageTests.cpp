// Reuse of earlier readings, the shared runner and the waits of jobs, on a ManualClock.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/LentTime.h"
#include "ToviSense/Seen/SeenStage.h"

namespace ToviSense {
namespace {

using ToviCore::Rect;
using ToviPlatform::Colour;
using ToviPlatform::Picture;

// Frame and confidence are fixed, so items from the fake readers differ in their text alone.
SeenItem word(std::string text) {
    return {.kind = SeenKind::text, .text = std::move(text), .frame = {10, 10, 40, 12}, .confidence = 1, .fill = {}};
}

// One manual clock is both clock and sleeper for the stage and the scheduler, so time stands still
// until a test advances it. Members are destroyed in reverse order: the stage goes first, while
// the clock, scheduler and counter it points to still exist.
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
                // The count rises before the text is built, so the first result says "read 1" and
                // the next "read 2". A reused result therefore shows by its old text as well as by
                // the unchanged count.
                ++reads;
                return SeenResult{.items = {word("read " + std::to_string(reads.load()))}};
            },
        .processGone = [](std::int32_t) { return false; },
    }};
    Picture picture{200, 100, Colour::white()};

    // The default region lies wholly inside the 200 by 100 picture. With native left empty no
    // capture is asked for, which a run reports as notAsked.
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
    // Waits on another thread, so that a job that never ends fails the check on settles. The 1000
    // seconds are manual time, which nothing advances here, so the wait ends through the job's
    // finish. A missing run becomes an empty one, and the caller's own checks still go on.
    SeenRun finished(const std::shared_ptr<SeenJob>& job) {
        auto done = ToviTesting::runAsync([job] { return job->wait(1000); });
        EXPECT_TRUE(ToviTesting::settles(done));
        auto run = done.get();
        EXPECT_TRUE(run);
        return run.value_or(SeenRun{});
    }
};

// The reasons go into an observation's timings as numbers and read back.
TEST(SeenReuseReasons, NumbersReadBackAndOthersAreNone) {
    using SeenReuse::NativeWhy;
    using SeenReuse::Why;
    for (auto why : {Why::reused, Why::nothingRemembered, Why::noSampleTime, Why::pictureSizeDiffers, Why::regionMoved,
                     Why::regionChanged})
        EXPECT_EQ(SeenReuse::whyFromRaw(static_cast<std::int64_t>(why)), why);
    for (auto why :
         {NativeWhy::read, NativeWhy::notAsked, NativeWhy::failed, NativeWhy::timedOut, NativeWhy::changedSince})
        EXPECT_EQ(SeenReuse::nativeWhyFromRaw(static_cast<std::int64_t>(why)), why);
    // Pins the last number of each list. The numbers are stored in timings, so a shifted value
    // would change what earlier ones mean.
    EXPECT_EQ(SeenReuse::whyFromRaw(5), Why::regionChanged);
    EXPECT_EQ(SeenReuse::nativeWhyFromRaw(4), NativeWhy::changedSince);
    // One below and one above each range must give nothing: valid reasons run from 0 to 5, native
    // ones from 0 to 4.
    for (std::int64_t raw : {-1, 6}) EXPECT_EQ(SeenReuse::whyFromRaw(raw), std::nullopt) << raw;
    for (std::int64_t raw : {-1, 5}) EXPECT_EQ(SeenReuse::nativeWhyFromRaw(raw), std::nullopt) << raw;
}

TEST_F(StageFixture, SameCaptureTimeIsReusedInsideStart) {
    auto first = finished(stage.start(request(5.0)));
    EXPECT_EQ(first.reuse, 0);
    EXPECT_EQ(first.result.reuseWhy, int(SeenReuse::Why::nothingRemembered));
    EXPECT_EQ(first.result.nativeWhy, int(SeenReuse::NativeWhy::notAsked));
    auto job = stage.start(request(5.0));
    // Reuse is decided before start returns, so no wait is needed here. The assertion also guards
    // the uses of run() below, which has no value on an unfinished job.
    ASSERT_TRUE(job->finished());
    EXPECT_EQ(job->run()->reuse, 1);
    EXPECT_EQ(job->run()->result.reuseWhy, 0);
    EXPECT_EQ(job->run()->result.items, first.result.items);
    // Still one call: the second job took its items from memory without the reader.
    EXPECT_EQ(reads.load(), 1);
    // The clock has not moved since the reading, so these offsets are its age. At 19.9 seconds an
    // early reading is still wanted, at exactly 20 no longer. Process 7 never had a reading.
    EXPECT_TRUE(stage.wantsEarly(42, clock.now() + 19.9));
    EXPECT_FALSE(stage.wantsEarly(42, clock.now() + 20));
    EXPECT_FALSE(stage.wantsEarly(7, clock.now()));
}

// The steps depend on their order, as each request is judged against what earlier ones left
// behind. Only one condition is meant to decide each step.
TEST_F(StageFixture, ReuseJudgesRegionAndBlockMeans) {
    (void)finished(stage.start(request(1.0)));
    // Another capture time over unchanged pixels: the block means match.
    auto same = stage.start(request(2.0));
    // The region is the same, so a new capture time alone does not call for a new reading.
    EXPECT_TRUE(same->finished());
    EXPECT_EQ(same->run()->reuse, 1);
    // Off by half a pixel the region is still compared, but its grid no longer lines up.
    auto half = finished(stage.start(request(3.0, {0.5, 0, 160, 80})));
    EXPECT_EQ(half.result.reuseWhy, int(SeenReuse::Why::noSampleTime));
    // At 1.5 the region counts as moved. This reading is then the remembered one: the next
    // request, also at 1.5, is judged by its pixels and not by its place.
    auto moved = finished(stage.start(request(4.0, {1.5, 0, 160, 80})));
    EXPECT_EQ(moved.result.reuseWhy, int(SeenReuse::Why::regionMoved));
    // The black square spans 20 to 28 both ways, well inside the region from 1.5 to 161.5 by 0 to
    // 80, so at least one cell must differ.
    picture.fill({20, 20, 8, 8}, Colour::black());
    auto changed = finished(stage.start(request(5.0, {1.5, 0, 160, 80})));
    EXPECT_EQ(changed.result.reuseWhy, int(SeenReuse::Why::regionChanged));
    EXPECT_GE(changed.result.changedCells, 1);
    // The new picture is also white where the square was, yet the reason given is the size: it is
    // judged ahead of the content.
    picture = Picture(300, 100, Colour::white());
    auto bigger = finished(stage.start(request(6.0, {1.5, 0, 160, 80})));
    EXPECT_EQ(bigger.result.reuseWhy, int(SeenReuse::Why::pictureSizeDiffers));
    auto untimed = finished(stage.start(request(std::nullopt, {1.5, 0, 160, 80})));
    EXPECT_EQ(untimed.result.reuseWhy, int(SeenReuse::Why::noSampleTime));
    // Minus one keeps "no cells compared" apart from a comparison that found 0 changes.
    EXPECT_EQ(untimed.result.changedCells, -1);
}

// The capture blocks on the latch until the last line, so the run can only come from the
// screenshot.
TEST_F(StageFixture, NativeCaptureThatComesLateIsDroppedForTheScreenshot) {
    auto release = std::make_shared<ToviTesting::Latch>(1);
    auto r = request(1.0);
    r.native = [release]() -> std::optional<Picture> {
        (void)release->wait();
        return Picture(320, 160, Colour::white());
    };
    auto job = stage.start(std::move(r));
    // The job must be asleep on the clock before time moves. Advanced earlier, the 0.15 seconds
    // would pass before the wait began, and its deadline would then never come.
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(0.15);
    auto run = finished(job);
    EXPECT_EQ(run.result.nativeWhy, int(SeenReuse::NativeWhy::timedOut));
    EXPECT_FALSE(run.result.nativeUsed);
    // Lets the held capture return, since the stage's end waits for a capture that is still
    // running.
    release->countDown();
}

TEST(SeenScheduler, NewestSubmissionWinsAndTheCeilingEndsAStuckReading) {
    ToviCore::ManualClock clock;
    SeenScheduler scheduler(clock, clock);
    // The first latch tells that the stuck body has begun, the second holds it there.
    auto running = std::make_shared<ToviTesting::Latch>(1);
    auto release = std::make_shared<ToviTesting::Latch>(1);
    auto make = [&] { return std::make_shared<SeenJob>(clock, clock); };
    auto stuck = make();
    scheduler.submit(stuck, [running, release] {
        running->countDown();
        (void)release->wait();
    });
    // Until the stuck job really runs it would itself be pending, and the next submission could
    // displace it.
    ASSERT_TRUE(running->wait());
    auto a = make(), b = make(), c = make();
    std::atomic<int> ranC{0};
    // These bodies do not finish their jobs. That a and b are finished below, without a run, is
    // therefore the scheduler's doing: b displaced a, and c displaced b.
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
    // The wait of 100 seconds is on the manual clock, which is not advanced again, so it ends by c
    // finishing and not by time.
    auto done = ToviTesting::runAsync([c] { return c->wait(100); });
    ASSERT_TRUE(ToviTesting::settles(done));
    EXPECT_TRUE(done.get());
    EXPECT_TRUE(stuck->finished() && !stuck->run() && stuck->cancelled());
    EXPECT_EQ(ranC.load(), 1);
    // Only now can the stuck body return, so c ran while it was still blocked.
    release->countDown();
}

TEST(SeenScheduler, MayEndOnceItsJobIsSeenFinished) {
    ToviCore::ManualClock clock;
    // The overlap of reset and submit depends on thread timing, so it is tried ten times.
    for (int round = 0; round < 10; ++round) {
        auto scheduler = std::make_unique<SeenScheduler>(clock, clock);
        auto job = std::make_shared<SeenJob>(clock, clock);
        // The thread takes a plain pointer because the owner is reset while submit may still be
        // returning. The job finishing is the only signal the test waits for.
        std::thread submitter([s = scheduler.get(), job] { s->submit(job, [job] { job->finish(SeenRun{}); }); });
        const bool finished = ToviTesting::eventually([&] { return job->finished(); });
        scheduler.reset();  // while the submitter may still be on its way out of submit()
        submitter.join();
        // Checked after the join: a failed assertion returns from the test, and destroying a
        // thread that is still joinable ends the program.
        ASSERT_TRUE(finished) << round;
    }
}

TEST(SeenJob, WaitsEndOnTimeAndFinishCountsOnce) {
    ToviCore::ManualClock clock;
    auto job = std::make_shared<SeenJob>(clock, clock);
    // Zero and negative waits must return at once, as no other thread is there to advance the
    // clock.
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
    // The first finish stands, so reuse stays 1. Even a wait of zero hands out the run of a
    // finished job.
    EXPECT_EQ(job->wait(0)->reuse, 1);
}

}  // namespace
}  // namespace ToviSense

namespace ToviSense {
namespace {

// A stage destroyed at each phase of a reading: its jobs finish with
// nothing, and nothing of it runs once it is gone: not the clock it was
// lent, not the capture, not the reader.
TEST(SeenStageLifetime, DestroyedAtEveryPhaseNothingRunsAfter) {
    enum class Phase { idle, capturing, reading, queuedBehindAReading, finished };
    struct Case {
        const char* name;
        Phase phase;
    };
    const Case cases[] = {{"idle", Phase::idle},
                          {"capturing", Phase::capturing},
                          {"reading", Phase::reading},
                          {"queued behind a reading", Phase::queuedBehindAReading},
                          {"finished", Phase::finished}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What the stage's jobs do, shared with them.
        struct Probe {
            ToviTesting::Latch captureStarted{1};
            ToviTesting::Latch captureReleased{1};
            std::atomic<int> reads{0};
            std::atomic<bool> captureEnded{false};
            std::atomic<bool> readEnded{false};
        };
        // Shared with the lambdas, so a body that runs too late still writes to live memory and is
        // caught by the checks.
        auto probe = std::make_shared<Probe>();
        auto time = std::make_unique<ToviTesting::LentTime>();
        // The scheduler has a clock of its own, so its sleeps do not count in waitForSleepers on
        // the lent time or in what takeBack reports.
        ToviCore::ManualClock schedulerClock;
        auto scheduler = std::make_unique<SeenScheduler>(schedulerClock, schedulerClock);
        ToviTesting::LentTime* lent = time.get();
        // The queued phase also needs the first reading held, or the second job would not have to
        // queue.
        const bool holdReading = c.phase == Phase::reading || c.phase == Phase::queuedBehindAReading;
        auto stage = std::make_unique<SeenStage>(SeenStage::Setup{
            .options = SeenOptions::standard(),
            .clock = time.get(),
            .sleeper = time.get(),
            .scheduler = scheduler.get(),
            .reader =
                [probe, lent, holdReading](const Rect&, const Picture&, const SeenOptions&) {
                    // The first reading takes a second of the lent time.
                    if (++probe->reads == 1 && holdReading) (void)lent->sleep(1);
                    // Set after the sleep, so it is true only once the reading has come to its
                    // end.
                    probe->readEnded = true;
                    return SeenResult{.items = {word("read")}};
                },
            .processGone = [](std::int32_t) { return false; },
        });
        Picture picture{200, 100, Colour::white()};
        auto request = [&](double frameTime, std::int32_t pid) {
            SeenStage::StartRequest r{.picture = picture,
                                      .region = {0, 0, 160, 80},
                                      .pid = pid,
                                      .frameTime = frameTime,
                                      .now = time->manual.now(),
                                      .options = SeenOptions::standard(),
                                      .native = {},
                                      .means = {},
                                      .meansNow = {}};
            if (c.phase == Phase::capturing)
                r.native = [probe]() -> std::optional<Picture> {
                    probe->captureStarted.countDown();
                    EXPECT_TRUE(probe->captureReleased.wait());
                    probe->captureEnded = true;
                    return Picture(320, 160, Colour::white());
                };
            return r;
        };
        std::vector<std::shared_ptr<SeenJob>> jobs;
        if (c.phase != Phase::idle) jobs.push_back(stage->start(request(1.0, 42)));
        if (c.phase == Phase::capturing) {
            ASSERT_TRUE(probe->captureStarted.wait());
            ASSERT_TRUE(time->manual.waitForSleepers(1));  // the job waits for its capture
        }
        if (holdReading) {
            ASSERT_TRUE(time->manual.waitForSleepers(1));  // the reading sleeps
        }
        // Another process and capture time make this a job of its own, submitted while the first
        // reading sleeps.
        if (c.phase == Phase::queuedBehindAReading) jobs.push_back(stage->start(request(2.0, 43)));
        if (c.phase == Phase::finished) {
            ASSERT_TRUE(ToviTesting::settles(ToviTesting::runAsync([job = jobs[0]] { return job->wait(1000); })));
        }

        // Whether the work still running had ended by the time the stage was gone.
        auto destroyed = ToviTesting::runAsync([&stage, probe] {
            // Runs on another thread because the destructor blocks until the held work ends, and
            // the test has to release that work. The flags are read straight after it returns, so
            // they show what had ended by then.
            stage.reset();
            return std::pair<bool, bool>(probe->captureEnded.load(), probe->readEnded.load());
        });
        if (c.phase == Phase::capturing || holdReading) {
            // Once the stage has finished the job (or is gone already), the work may end.
            ASSERT_TRUE(ToviTesting::eventually([&] {
                // Releasing the work earlier could let it end before the destructor began. The
                // second condition covers a destructor that returns without waiting: the flags
                // then read false and the checks below report it.
                return jobs[0]->finished() || destroyed.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            }));
            probe->captureReleased.countDown();
            if (holdReading) {
                ASSERT_TRUE(time->manual.waitForSleepers(1));
                // Ends the one second sleep of the first reading.
                time->manual.advance(1);
            }
        }
        ASSERT_TRUE(ToviTesting::settles(destroyed));
        const auto [captureEnded, readEnded] = destroyed.get();
        if (c.phase == Phase::capturing) {
            EXPECT_TRUE(captureEnded) << "the stage was gone while its capture ran";
        }
        if (holdReading) {
            EXPECT_TRUE(readEnded) << "the stage was gone while its reading ran";
        }
        EXPECT_EQ(time->takeBack(), 0u) << "a job was still using the clock when the stage was gone";
        for (const auto& job : jobs) EXPECT_TRUE(job->finished());
        // The scheduler runs what it still holds; nothing of the stage reads again.
        scheduler.reset();
        // While idle or capturing the reader is never reached. In the other phases it ran once; a
        // queued job that still read would make it 2, which is why the scheduler is emptied first.
        EXPECT_EQ(probe->reads.load(), c.phase == Phase::idle || c.phase == Phase::capturing ? 0 : 1);
        EXPECT_EQ(time->lateUses(), 0u) << "the clock was used after the stage was gone";
        time.reset();  // ASan reports any use from here on
    }
}

}  // namespace
}  // namespace ToviSense
