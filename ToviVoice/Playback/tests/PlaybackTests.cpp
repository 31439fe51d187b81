/*
 * Tests EchoNeed::wanted() on a table of times, and SystemPlaybackMonitor on a simulated desktop
 * with a clock moved by hand. The fixture collects what the monitor tells, and pass() moves the
 * clock only when the worker is waiting on it, so looks fall at exact times. Real time serves only
 * as a bound of 10 s, after which a test fails instead of hanging.
 */
#include <gtest/gtest.h>

#include <condition_variable>

#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"
#include "ToviVoice/Playback/EchoNeed.h"
#include "ToviVoice/Playback/PlaybackMonitor.h"

namespace ToviVoice {
namespace {

using namespace std::chrono_literals;

TEST(EchoNeed, WantedWhilePlayingAndForTheLingerAfter) {
    const struct {
        bool playing;
        std::optional<double> quietSince;
        double now, linger;
        bool wanted;
    } cases[] = {
        {false, 100, 129.9, 30, true}, {false, 100, 130, 30, false},      {false, std::nullopt, 100, 30, false},
        {false, 100, 100, -5, false},  {true, std::nullopt, 0, -5, true}, {true, 100, 1000, 30, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EchoNeed::wanted(c.playing, c.quietSince, c.now, c.linger), c.wanted) << c.now << " " << c.linger;
    EXPECT_EQ(EchoNeed::lingerSeconds, 30);
}

class PlaybackMonitorTest : public ::testing::Test {
protected:
    // Scene(), not Scene{}: of the latter GCC 12 at -O3 warns falsely (maybe-uninitialized, its maps).
    PlaybackMonitorTest() : sim(clock, ToviSim::Scene()), scoped(sim.desktop()), monitor(clock, clock) {
        // The callback may come on the worker or, for the first look, on the test's own thread, so
        // `told` is kept under the lock.
        monitor.setOnChange([this](bool playing) {
            std::lock_guard guard(lock);
            told.push_back(playing);
            changed.notify_all();
        });
    }
    ~PlaybackMonitorTest() override { monitor.stop(); }

    // Lets `seconds` pass once the monitor has taken every change and waits on the clock.
    void pass(double seconds) {
        const auto bound = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            const auto worker = monitor.workerThread();
            // The worker's id is missing until its loop has begun. Moving the clock before the
            // change is taken would reckon the next look from a later time and upset the
            // millisecond checks.
            if (worker && !monitor.announcementPending() && clock.isWaiting(*worker)) break;
            ASSERT_LT(std::chrono::steady_clock::now(), bound) << "the monitor does not wait";
            std::this_thread::yield();
        }
        clock.advance(seconds);
    }
    bool toldCount(std::size_t n) {
        std::unique_lock guard(lock);
        // Gives false when the 10 s run out with fewer than n calls told.
        return changed.wait_for(guard, 10s, [&] { return told.size() >= n; });
    }
    std::vector<bool> toldNow() {
        std::lock_guard guard(lock);
        return told;
    }
    ToviPlatform::PlaybackStream other(std::uint32_t id, bool running = true) {
        // The pid is made up from the id, so streams with different ids look like different
        // processes.
        return {
            .id = id, .pid = static_cast<ToviPlatform::pid_t32>(5000 + id), .application = "Music", .running = running};
    }

    // The clock comes before the desktop and the monitor, which are given it by the constructor,
    // and so outlives both.
    ToviTesting::ManualClock clock;
    ToviSim::SimDesktop sim;
    ToviPlatform::ScopedDesktop scoped;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<bool> told;
    SystemPlaybackMonitor monitor;  // last: stopped first
};

TEST_F(PlaybackMonitorTest, ItsOwnSoundsNeverCount) {
    monitor.start();
    // The lowest n bytes of v, lowest first, as WAV headers store numbers: le(16, 2) gives the
    // bytes 16 and 0.
    auto le = [](std::uint32_t v, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return out;
    };
    // One channel of 16-bit samples at 44100 a second is 88200 bytes a second, so 8820 bytes last
    // 0.1 s. The RIFF size is 36 more, since it counts the header after its first 8 bytes.
    const std::string wav = "RIFF" + le(36 + 8820, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(44100, 4) +
                            le(88200, 4) + le(2, 2) + le(16, 2) + "data" + le(8820, 4) + std::string(8820, '\1');
    auto player = sim.desktop()->audioPlayback().makePlayer(wav);  // 0.1 s
    ASSERT_NE(player, nullptr);
    player->play();
    // First the quiet poll's length, then the active one's, as the player may have set the output
    // running.
    pass(2.0);
    pass(0.25);
    EXPECT_FALSE(monitor.isPlaying());
    EXPECT_TRUE(toldNow().empty());
}

TEST_F(PlaybackMonitorTest, AnotherProcessIsSeenByTheLookANotificationBringsForward) {
    monitor.start();
    pass(0.5);  // a quiet poll is 2 s away
    sim.setOtherStream(other(1));
    // The change came at 0.5 s and the first look was at 0, so the next is due at max(0.1, 0.52) =
    // 0.52 s; this stops at 0.519.
    pass(0.019);
    EXPECT_TRUE(toldNow().empty());
    pass(0.001);  // 20 ms after the notification
    ASSERT_TRUE(toldCount(1));
    EXPECT_TRUE(monitor.isPlaying());
    sim.setOtherStream(other(2));  // a second player: told again
    // The previous look was at 0.52 s, so here the 100 ms between looks decides: max(0.62, 0.54) =
    // 0.62.
    pass(0.1);
    ASSERT_TRUE(toldCount(2));
    sim.removeOtherStream(1);
    sim.removeOtherStream(2);
    // Both removals fall into one look, which is why a single false is told.
    pass(0.1);
    ASSERT_TRUE(toldCount(3));
    EXPECT_EQ(toldNow(), (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(monitor.isPlaying());
}

TEST_F(PlaybackMonitorTest, AStreamThatDoesNotRunIsNoPlayerAndStopSaysNothing) {
    sim.setOtherStream(other(1, false));
    sim.setOtherStream(other(2));
    monitor.start();  // the first look finds the running one
    ASSERT_TRUE(toldCount(1));
    EXPECT_TRUE(monitor.isPlaying());
    monitor.stop();
    EXPECT_FALSE(monitor.isPlaying());
    // stop() turned isPlaying() false without calling the callback, so the list still holds just
    // the first true.
    EXPECT_EQ(toldNow(), (std::vector<bool>{true}));
}

TEST_F(PlaybackMonitorTest, WhilePlayingItLooksEveryQuarterSecond) {
    sim.setOtherStream(other(1));
    monitor.start();
    ASSERT_TRUE(toldCount(1));
    // The player goes while the notification is missed (a quiet desktop): the next poll sees it.
    sim.removeOtherStream(1);
    pass(0.25);
    ASSERT_TRUE(toldCount(2));
    EXPECT_EQ(toldNow(), (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace ToviVoice
