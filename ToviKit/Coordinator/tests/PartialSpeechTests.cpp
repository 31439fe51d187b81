// Partial transcripts: the utterance record, a spoken stop or hold on the
// listener's thread, the words in the window and the utterance's timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "ToviKit/Coordinator/tests/VoiceDesk.h"

namespace ToviKit::CoordinatorTesting {
namespace {

using Strings = std::vector<std::string>;

// Matches whole strings, so counting "prepare" leaves out "prepare (not ahead)".
std::size_t count(const Strings& calls, const std::string& call) {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

TEST(PartialSpeech, OnlyTheFirstPartialLogsPrepareButEachPreparesTheEngine) {
    VoiceDesk voice;
    // The returned list covers this one partial. It is kept apart from the engine's own calls,
    // which is why the next partial can log nothing and still prepare the engine.
    EXPECT_EQ(voice.partial("open"), Strings{"prepare"});
    voice.desk.now += 0.2;
    EXPECT_EQ(voice.partial("open safari"), Strings{});
    // Continuous listening is off here, and the words do not name the assistant.
    EXPECT_EQ(count(voice.desk.engine->calls(), "prepare (not ahead)"), 2);
    voice.desk.now += 0.2;
    (void)voice.partial("Lanternfly, open safari");
    // Naming the assistant turns the engine's call from "prepare (not ahead)" into a plain
    // "prepare".
    EXPECT_EQ(voice.desk.engine->calls().back(), "prepare");
}

TEST(PartialSpeech, PartialsTwoSecondsApartBeginTwoUtterancesAndTheGenerationKeepsGrowing) {
    VoiceDesk voice;
    (void)voice.partial("open");
    const auto first = voice.coordinator().voice().utterance();
    voice.desk.now += 2;
    EXPECT_EQ(voice.partial("close"), Strings{"prepare"});
    const auto second = voice.coordinator().voice().utterance();
    // The number goes up by exactly one, and the start moves to the second partial instead of
    // staying with the first.
    EXPECT_EQ(second.gen, first.gen + 1);
    EXPECT_EQ(second.startedAt, voice.desk.now);
    EXPECT_EQ(second.lastPartial, "close");
}

TEST(PartialSpeech, AStopWhileATaskRunsStopsItOnceAndItsFinalIsDropped) {
    VoiceDesk voice;
    // Makes a partial "stop" a stop at once. With the real router the same word only holds the
    // engine, as the last test shows.
    voice.stopAtOnce();
    voice.desk.engine->running = true;
    const auto generation = voice.coordinator().stopGeneration();
    EXPECT_EQ(voice.partial("stop"), (Strings{"prepare", "stop"}));
    // The stop is timed from the partial that asked for it.
    EXPECT_EQ(voice.coordinator().events().line()->stopPending(), voice.desk.now);
    voice.desk.now += 0.2;
    EXPECT_EQ(voice.partial("stop it"), Strings{});
    const auto calls = voice.desk.engine->calls();
    // The listener's thread stops the engine, then stopEverything does.
    EXPECT_EQ(count(calls, "stop you said stop"), 2);
    // The clock has moved on by 0.2, so this is still the first partial's time: the longer "stop
    // it" neither restarts the timing nor stops again.
    EXPECT_EQ(voice.coordinator().events().line()->stopPending(), voice.desk.now - 0.2);
    EXPECT_GT(voice.coordinator().stopGeneration(), generation);
    // The partials have already done the work, so the final must not add a third stop, which could
    // hit whatever was started since.
    EXPECT_EQ(voice.final("stop it"), Strings{"ignored: already stopped"});
    EXPECT_EQ(count(voice.desk.engine->calls(), "stop you said stop"), 2);
}

TEST(PartialSpeech, AStopWithNothingRunningStillStopsButIsNotTimed) {
    VoiceDesk voice;
    voice.stopAtOnce();
    const auto generation = voice.coordinator().stopGeneration();
    EXPECT_EQ(voice.partial("stop"), (Strings{"prepare", "stop"}));
    EXPECT_EQ(count(voice.desk.engine->calls(), "stop you said stop"), 2);
    EXPECT_GT(voice.coordinator().stopGeneration(), generation);
    // No task was running whose end could be timed, so no stop time is kept, though both stops
    // were made.
    EXPECT_EQ(voice.coordinator().events().line()->stopPending(), std::nullopt);
}

TEST(PartialSpeech, AHoldHoldsForThreeSecondsOnceWhileTheEngineStaysHeld) {
    VoiceDesk voice;
    voice.desk.engine->running = true;
    EXPECT_EQ(voice.partial("wait"), (Strings{"prepare", "hold"}));
    EXPECT_EQ(voice.desk.engine->calls().back(), "hold 3");
    EXPECT_TRUE(voice.coordinator().voice().utterance().holding);
    voice.desk.now += 0.1;
    // The engine is still held from the first "wait", so the longer words ask for nothing more.
    EXPECT_EQ(voice.partial("wait a"), Strings{});
    voice.desk.engine->held = false;  // the engine's hold ended
    voice.desk.now += 0.1;
    // The engine's own held flag decides, not the utterance: once it is cleared, the next partial
    // of the same utterance holds again, which makes two holds.
    EXPECT_EQ(voice.partial("wait a moment"), Strings{"hold"});
    EXPECT_EQ(count(voice.desk.engine->calls(), "hold 3"), 2);
}

TEST(PartialSpeech, AHeldUtteranceBecomesFinalAfterItsLastPartial) {
    VoiceDesk voice;
    voice.desk.engine->running = true;
    (void)voice.partial("wait");
    voice.desk.now += 0.5;
    (void)voice.partial("wait open notes");
    // The time runs from the last partial: 1.1 s after it, and 1.6 s after the first, the
    // utterance still stands. The next 0.2 s bring it to 1.3 s, by when it has been handed on.
    voice.advance(1.1);
    EXPECT_TRUE(voice.coordinator().voice().utterance().started);
    voice.advance(0.2);
    // Handed on as the final: refused (no wake word while a task runs), the engine released.
    EXPECT_FALSE(voice.coordinator().voice().utterance().started);
    EXPECT_EQ(voice.desk.engine->calls().back(), "release");
    EXPECT_EQ(voice.desk.model->partial(), "");
}

TEST(PartialSpeech, WordsWithoutAHoldVanishOneAndAHalfSecondsAfterTheLastPartial) {
    VoiceDesk voice;
    (void)voice.partial("open");
    voice.advance(0.5);
    (void)voice.partial("open notes");
    EXPECT_EQ(voice.desk.model->partial(), "open notes");
    // 1.9 s after the first partial but 1.4 s after the last, so the words stay. The 0.2 s further
    // down make it 1.6 s, past the limit of 1.5 s.
    voice.advance(1.4);
    EXPECT_EQ(voice.desk.model->partial(), "open notes");
    // Read before the words expire, because the expiry leaves a fresh utterance with the next
    // number.
    const auto gen = voice.coordinator().voice().utterance().gen;
    voice.advance(0.2);
    EXPECT_EQ(voice.desk.model->partial(), "");
    EXPECT_EQ(voice.coordinator().voice().utterance(), UtteranceState::fresh(gen + 1));
}

TEST(PartialSpeech, AFinalAfterTheLastPartialLeavesTheTimerNothingToDo) {
    VoiceDesk voice;
    (void)voice.partial("open notes");
    voice.advance(1.3);
    (void)voice.final("open notes");
    const auto after = voice.coordinator().voice().utterance();
    // 1.3 + 1 = 2.3 s after the partial, well past the 1.5 s at which its timer would have cleared
    // the words. The whole state is compared, so even a raised generation would fail.
    voice.advance(1);
    EXPECT_EQ(voice.coordinator().voice().utterance(), after);
}

TEST(PartialSpeech, AFloodOfPartialsKeepsOneTimer) {
    VoiceDesk voice;
    // The partials come a millisecond apart, two seconds of speech in all. A timer for each of
    // them would leave 2000 waiting.
    for (int i = 0; i < 2000; ++i) {
        (void)voice.partial("open notes " + std::to_string(i));
        voice.desk.now += 0.001;
    }
    voice.desk.pump();
    std::size_t timers = 0;
    // Summed over all the desk's works, so that a timer left in another one counts too.
    for (const auto& work : voice.desk.works) timers += work->timers();
    EXPECT_EQ(timers, 1U);
}

TEST(PartialSpeech, TimersThatFireAfterShutdownDoNothing) {
    VoiceDesk voice;
    voice.desk.engine->running = true;
    (void)voice.partial("wait");
    voice.desk.coordinator->shutdown();
    // Counted after the shutdown, so calls that the shutdown itself makes are not blamed on the
    // timers.
    const auto calls = voice.desk.engine->calls().size();
    // Longer than the 1.3 s by which a held utterance is otherwise handed on and the engine
    // released.
    voice.advance(2);
    EXPECT_EQ(voice.desk.engine->calls().size(), calls);
    // Still started: a timer that had acted would have ended the utterance.
    EXPECT_TRUE(voice.coordinator().voice().utterance().started);
}

struct DismissCase {
    std::string name;
    double startedAt;  // the utterance's first partial, the reply being shown at 100
    std::string words;
    // Whether talkDown() comes just before the words, so that they count as meant for the
    // assistant without naming it.
    bool addressed;
    // Whether the reply is expected to be gone from the window after the partial.
    bool dismissed;
};

class ReplyDismissal : public ::testing::TestWithParam<DismissCase> {};

TEST_P(ReplyDismissal, OnlyAnswersBegunAfterTheReply) {
    const auto& c = GetParam();
    ToviSettings settings = Desk::granted();
    settings.listenMode = ToviUI::UIListenMode::continuous;
    VoiceDesk voice(settings);
    auto& desk = voice.desk;
    desk.now = 100;
    voice.coordinator().events().showReply("It is sunny.", ToviUI::UIMessageKind::reply, false);
    ASSERT_TRUE(desk.model->message().has_value());
    if (c.addressed) {
        desk.now = c.startedAt;
        voice.coordinator().voice().listen().talkDown();
    }
    // Set here as well for the cases that skip the branch above; otherwise their words would begin
    // at 100, the moment of the reply.
    desk.now = c.startedAt;
    (void)voice.partial(c.words);
    EXPECT_EQ(!desk.model->message().has_value(), c.dismissed);
}

// Two things are needed to dismiss the reply shown at 100: words begun after it, and words meant
// for the assistant, by talkDown() or by name. Beginning at 99 fails the first, and chatter at 101
// fails the second.
INSTANTIATE_TEST_SUITE_P(Voice, ReplyDismissal,
                         ::testing::Values(DismissCase{"AddressedAfterTheReply", 101, "and tomorrow", true, true},
                                           DismissCase{"AddressedBeforeTheReply", 99, "and tomorrow", true, false},
                                           DismissCase{"NamedAfterTheReply", 101, "Lanternfly, thanks", false, true},
                                           DismissCase{"ChatterAfterTheReply", 101, "and tomorrow", false, false}),
                         [](const auto& info) { return info.param.name; });

// The main thread is stuck in a job of its own; a spoken stop still
// reaches the engine from the listener's thread, and the rest follows once
// the main thread is free.
TEST(PartialSpeech, AStopReachesTheEngineWhileTheMainThreadIsBlocked) {
    // Run once with the stop made at once and once with the real router, which answers a partial
    // "stop" with a hold.
    for (const bool real : {false, true}) {
        VoiceDesk voice;
        if (!real) voice.stopAtOnce();
        auto& desk = voice.desk;
        desk.engine->running = true;
        std::mutex lock;
        std::condition_variable changed;
        bool blocked = false;
        bool freed = false;
        desk.main.post([&] {
            std::unique_lock guard(lock);
            blocked = true;
            changed.notify_all();
            // Waiting gives up the lock, so the test thread can see that the job is running and
            // later free it. The 20 s bound keeps the job from blocking for good.
            changed.wait_for(guard, std::chrono::seconds(20), [&] { return freed; });
        });
        std::thread mainThread([&] { desk.main.runUntilIdle(); });
        {
            std::unique_lock guard(lock);
            // Without this the partial could arrive before the main thread is stuck, and the test
            // would prove nothing.
            ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(20), [&] { return blocked; }));
        }
        const std::size_t before = desk.engine->calls().size();
        // Emitted on the test's own thread, which plays the listener's while the other one is
        // blocked.
        voice.listener->emit({ToviVoice::VoiceEvent::Partial{"stop"}});
        const auto calls = desk.engine->calls();
        // Exactly two calls, the prepare and the stop or hold. The second stop, from
        // stopEverything, needs the main thread and cannot have come yet.
        ASSERT_EQ(calls.size(), before + 2) << (real ? "the real router" : "a stop at once");
        EXPECT_EQ(calls.back(), real ? "hold 3" : "stop you said stop");
        {
            std::lock_guard guard(lock);
            freed = true;
        }
        changed.notify_all();
        // Joined before the queue is run again here, so that two threads do not run the main
        // thread's work at once.
        mainThread.join();
        desk.main.runUntilIdle();
        // A stop clears the words from the window, while a mere hold leaves them showing.
        EXPECT_EQ(desk.model->partial(), real ? "stop" : "");
    }
}

}  // namespace
}  // namespace ToviKit::CoordinatorTesting
