// The vocabulary feed on virtual time: the throttle, the refresh, the
// recogniser it serves and the names it reads.
#include <gtest/gtest.h>

#include <mutex>

#include "ToviKit/VoicePipeline/VocabularyFeed.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviTesting/NotifiedSleeper.h"

namespace ToviKit {
namespace {

// Stands in for the listener. The feed's thread reads and writes it while the test changes it, so
// each method takes lock_, and tests that change name directly take it too.
class FakeTarget final : public VocabularyTarget {
public:
    std::optional<std::string> recognizerName() const override {
        std::lock_guard guard(lock_);
        return name;
    }
    std::vector<std::string> vocabulary() const override {
        std::lock_guard guard(lock_);
        return words;
    }
    void setVocabulary(std::vector<std::string> next) override {
        std::lock_guard guard(lock_);
        words = std::move(next);
        // Counts calls, not changes, so a test can tell an unchanged list that was left alone from
        // one that was set again.
        ++assignments;
    }
    int assigned() const {
        std::lock_guard guard(lock_);
        return assignments;
    }

    mutable std::mutex lock_;
    // Starts as the recogniser the feed serves, so a test that says nothing about it gets rebuilds
    // straight away.
    std::optional<std::string> name = std::string(VocabularyFeed::fedRecognizer);
    std::vector<std::string> words;
    int assignments = 0;
};

// A feed with fixed names on a manual clock. The watch callbacks hold a plain pointer to the desk,
// so the destructor closes the feed while the other members still exist.
struct FeedDesk {
    // `timerless`: on a sleeper that looks only when notified.
    explicit FeedDesk(bool timerless = false) {
        if (timerless) notified = std::make_shared<ToviTesting::NotifiedSleeper>(*clock);
        std::shared_ptr<ToviCore::Sleeper> sleeper = clock;
        if (notified) sleeper = notified;
        feed = VocabularyFeed::make({
            .listener = target,
            .running =
                [] {
                    return std::vector<std::string>{"Safari", "Notes"};
                },
            .installed = [] { return std::vector<std::string>{"Pixelmator Pro"}; },
            .build =
                [](const std::vector<std::string>& running, const std::vector<std::string>& installed,
                   std::size_t limit) {
                    // Running names come first, so a cut at the limit drops installed ones before
                    // them.
                    auto words = running;
                    words.insert(words.end(), installed.begin(), installed.end());
                    if (words.size() > limit) words.resize(limit);
                    return words;
                },
            .watchApps = [this](std::function<void()> changed) -> std::function<void()> {
                // The feed may start or end its watch on its own thread, so the counters and
                // onChange are guarded by the desk's lock.
                std::lock_guard guard(lock);
                ++watches;
                onChange = std::move(changed);
                return [this] {
                    std::lock_guard guard(lock);
                    ++unwatches;
                    onChange = nullptr;
                };
            },
            .clock = clock,
            .sleeper = sleeper,
        });
    }
    ~FeedDesk() { feed->close(); }
    // The feed's thread waits (a notify may leave it counted while it looks
    // again: what it then does is awaited by `rebuilt`).
    void idle() const { ASSERT_TRUE(clock->waitForSleepers(1)); }
    // Waits until the feed's thread sleeps again, so that it has had its turn at the new time
    // before a test reads the count.
    void advance(double seconds) {
        clock->advance(seconds);
        idle();
    }
    // Rebuilds run on the feed's thread, so the count is awaited. It must equal the number
    // exactly; one rebuild too many does not pass for success.
    [[nodiscard]] bool rebuilt(std::int64_t count) const {
        return ToviTesting::eventually(*clock, [&] { return feed->rebuildCount() == count; });
    }

    std::shared_ptr<ToviCore::ManualClock> clock = std::make_shared<ToviCore::ManualClock>(100);
    std::shared_ptr<ToviTesting::NotifiedSleeper> notified;
    std::shared_ptr<FakeTarget> target = std::make_shared<FakeTarget>();
    std::mutex lock;
    int watches = 0;
    int unwatches = 0;
    std::function<void()> onChange;
    std::shared_ptr<VocabularyFeed> feed;
};

TEST(VocabularyFeed, ABurstOfRequestsCostsOneRebuildAtLeastThreeSecondsAfterTheLast) {
    FeedDesk desk;
    desk.feed->request();
    ASSERT_TRUE(desk.rebuilt(1));
    EXPECT_EQ(desk.target->vocabulary(), (std::vector<std::string>{"Safari", "Notes", "Pixelmator Pro"}));
    // Ten requests, 0.1 s apart, all within the three seconds after the first rebuild at 100, so
    // together they may cost only one more.
    for (int i = 0; i < 10; ++i) {
        desk.advance(0.1);
        desk.feed->request();
    }
    desk.advance(1.95);  // 2.95 s after the rebuild
    EXPECT_EQ(desk.feed->rebuildCount(), 1);
    // The clock goes from 102.95 to 103.05, past the earliest time of 103 for the second rebuild.
    desk.advance(0.1);
    EXPECT_TRUE(desk.rebuilt(2));
    // The same words again: the listener is left alone.
    EXPECT_EQ(desk.target->assigned(), 1);
}

TEST(VocabularyFeed, WatchesOnceAndRefreshesEveryTenSecondsWhileActive) {
    FeedDesk desk;
    desk.feed->setActive(true);
    // Turning on twice must not start a second watch, which would leave one without an end.
    desk.feed->setActive(true);
    ASSERT_TRUE(desk.rebuilt(1));
    EXPECT_EQ(desk.watches, 1);
    // The first rebuild was at 100, so the refresh is due at 110: nothing yet at 109.9, a second
    // rebuild at 110.1.
    desk.advance(9.9);
    EXPECT_EQ(desk.feed->rebuildCount(), 1);
    desk.advance(0.2);
    EXPECT_TRUE(desk.rebuilt(2));
    // A launch asks for a rebuild, within the throttle.
    desk.advance(1);
    {
        // onChange is called with the desk's lock held, so the feed must only note the change
        // here; starting or ending a watch from inside it would wait on the same lock.
        std::lock_guard guard(desk.lock);
        desk.onChange();
    }
    // The last rebuild was at 110.1, so the next may come at 113.1. The launch was told at 111.1
    // and the clock now reaches 113.15.
    desk.advance(2.05);
    EXPECT_TRUE(desk.rebuilt(3));
    desk.feed->setActive(false);
    EXPECT_EQ(desk.unwatches, 1);
    // Long enough for three refreshes, none of which may happen once the feed is off.
    desk.advance(30);
    EXPECT_EQ(desk.feed->rebuildCount(), 3);
}

// Idle, the feed's thread waits on notify alone; every change still reaches it.
TEST(VocabularyFeed, EveryChangeWakesAThreadThatNeverLooksByItself) {
    FeedDesk desk(true);
    desk.idle();
    desk.feed->setActive(true);
    ASSERT_TRUE(desk.rebuilt(1));
    desk.advance(10);
    EXPECT_TRUE(desk.rebuilt(2));
    // At 115 the last rebuild is five seconds old, so the request is met without the clock moving.
    desk.advance(5);
    desk.feed->request();
    EXPECT_TRUE(desk.rebuilt(3));
    {
        std::lock_guard guard(desk.lock);
        desk.onChange();
    }
    // The change came at 115, right after a rebuild, so it has to wait until exactly 118.
    desk.advance(3);
    EXPECT_TRUE(desk.rebuilt(4));
    desk.feed->setActive(false);
    desk.advance(30);
    EXPECT_EQ(desk.feed->rebuildCount(), 4);
    desk.feed->close();
    EXPECT_EQ(desk.clock->sleeperCount(), 0U);
    EXPECT_EQ(desk.notified->timedWaits(), 0);
}

TEST(VocabularyFeed, AnotherRecogniserSwitchesTheFeedOff) {
    FeedDesk desk;
    {
        std::lock_guard guard(desk.target->lock_);
        desk.target->name = "SpeechAnalyzer";
    }
    desk.feed->setActive(true);
    // The feed finds the other recogniser on its own thread, so the switch-off is awaited. Both
    // signs are checked because the watch is ended outside the feed's lock, and so may follow a
    // little after isActive() turns false.
    ASSERT_TRUE(ToviTesting::eventually(*desk.clock, [&] {
        std::lock_guard guard(desk.lock);
        return !desk.feed->isActive() && desk.unwatches == 1;
    }));
    EXPECT_EQ(desk.target->assigned(), 0);
    desk.advance(30);
    EXPECT_EQ(desk.feed->rebuildCount(), 0);
}

TEST(VocabularyFeed, NothingIsBuiltBeforeARecogniserOrForAListenerThatIsGone) {
    FeedDesk desk;
    {
        std::lock_guard guard(desk.target->lock_);
        desk.target->name.reset();
    }
    desk.feed->request();
    desk.idle();
    EXPECT_EQ(desk.feed->rebuildCount(), 0);
    // The feed holds its listener weakly, so dropping the desk's pointer makes it go away.
    desk.target.reset();
    // Moves past the three-second spacing, so that the throttle cannot be the reason why nothing
    // is built.
    desk.advance(5);
    desk.feed->request();
    desk.idle();
    EXPECT_EQ(desk.feed->rebuildCount(), 0);
}

TEST(VocabularyFeed, TurnedOnBeforeTheRecogniserItFeedsItAQuarterSecondLaterNotAtTheRefresh) {
    FeedDesk desk;
    {
        std::lock_guard guard(desk.target->lock_);
        desk.target->name.reset();
    }
    desk.feed->setActive(true);
    desk.idle();
    EXPECT_EQ(desk.feed->rebuildCount(), 0);
    // The feed looks again after a quarter second, but the name is still missing, so it must keep
    // waiting and count no rebuild.
    desk.advance(VocabularyFeed::recognizerWaitSeconds);
    EXPECT_EQ(desk.feed->rebuildCount(), 0) << "still no recogniser";
    {
        std::lock_guard guard(desk.target->lock_);
        desk.target->name = std::string(VocabularyFeed::fedRecognizer);
    }
    // Within a second at most (a look may land a quarter second late,
    // as the feed's thread and the test's time take turns), long before
    // the ten-second refresh.
    for (int i = 0; i < 4 && desk.feed->rebuildCount() == 0; ++i) desk.advance(VocabularyFeed::recognizerWaitSeconds);
    ASSERT_TRUE(desk.rebuilt(1));
    EXPECT_EQ(desk.target->vocabulary(), (std::vector<std::string>{"Safari", "Notes", "Pixelmator Pro"}));
    // Switched off, it no longer looks.
    {
        std::lock_guard guard(desk.target->lock_);
        desk.target->name.reset();
    }
    desk.feed->setActive(false);
    desk.advance(30);
    EXPECT_EQ(desk.feed->rebuildCount(), 1);
}

TEST(VocabularyFeed, ReleasingTheFeedEndsItsThread) {
    FeedDesk desk;
    desk.feed->setActive(true);
    desk.idle();
    // Released without close(), so the destructor itself has to end the watch and join the thread.
    // After that the counter can be read without the lock.
    desk.feed.reset();
    EXPECT_EQ(desk.unwatches, 1);
    EXPECT_TRUE(desk.clock->waitForSleepers(0));
    EXPECT_EQ(desk.clock->sleeperCount(), 0U);
    // The desk's destructor calls close() on its feed, so it needs one again. This one has no
    // build function, as it is never asked for a rebuild.
    desk.feed = VocabularyFeed::make({.listener = desk.target, .clock = desk.clock, .sleeper = desk.clock});
}

TEST(VocabularyFeed, OnlyNamedApplicationsWithADockIconThatStillRun) {
    using ToviPlatform::ActivationPolicy;
    // One entry for each reason to be left out: the two policies without a Dock icon, an
    // application that has quit, a missing name and an empty one. The two that remain keep their
    // order.
    const std::vector<ToviPlatform::RunningApplication> apps{
        {.localizedName = "Safari"},
        {.localizedName = "Helper", .activationPolicy = ActivationPolicy::accessory},
        {.localizedName = "Daemon", .activationPolicy = ActivationPolicy::prohibited},
        {.localizedName = "Gone", .terminated = true},
        {.localizedName = std::nullopt},
        {.localizedName = ""},
        {.localizedName = "Notes"},
    };
    EXPECT_EQ(VocabularyFeed::dockNames(apps), (std::vector<std::string>{"Safari", "Notes"}));
}

// The launches and the installed apps' changes watched at once, and both ended by the one end.
TEST(VocabularyFeed, TwoWatchesAreOneWatch) {
    int told = 0, ended = 0;
    std::vector<std::function<void()>> heard;
    const auto watch = [&](std::function<void()> changed) -> std::function<void()> {
        heard.push_back(std::move(changed));
        return [&] { ++ended; };
    };
    // The same watch is given twice, so each start and each end has to show up twice.
    const auto both = VocabularyFeed::both(watch, watch);
    auto end = both([&] { ++told; });
    ASSERT_EQ(heard.size(), 2u);
    for (const auto& changed : heard) changed();
    EXPECT_EQ(told, 2);
    end();
    EXPECT_EQ(ended, 2);
    // Two empty watches give an empty function, so the feed can still see that there is nothing to
    // watch.
    EXPECT_FALSE(VocabularyFeed::both({}, {}));
    int alone = 0;
    (void)VocabularyFeed::both({}, [&](std::function<void()>) -> std::function<void()> {
        ++alone;
        return {};
    })([] {});
    // An empty partner does not keep the other watch from starting, and it starts only once.
    EXPECT_EQ(alone, 1);
}

}  // namespace
}  // namespace ToviKit
