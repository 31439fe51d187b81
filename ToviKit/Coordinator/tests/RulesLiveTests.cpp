// The standing rule end to end, through the whole running system on the
// simulated desktop: the spoken sentence becomes a rule through the
// engine's rule action, a snap runs it, and the history marks its task.
// Once with a fake sound listener, once on the tests' sound server with
// the real one hearing a snap played into its null sink.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ToviKit/StandingRules/RuleSide.h"
#include "ToviKit/Coordinator/tests/LiveRound.h"
#include "ToviKit/StandingRules/tests/FakeEars.h"
#include "ToviPlatform/Linux/PulseSound.h"
#include "ToviPlatform/Linux/SnapClassifier.h"
#include "ToviPlatform/Linux/tests/SoundClips.h"
#include "ToviPlatform/Linux/tests/SoundServerTools.h"
#include "ToviPlatform/System/Process.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviVoice/Audio/MicrophoneSource.h"

namespace ToviKit {
namespace {

using CoordinatorTesting::LiveRound;
using CoordinatorTesting::modelPlaying;

const char* const snapScript = R"(scene: settings
request: each time I snap my fingers, press return
computer:
  {"do":"rule","when":"snap","request":"press return"}
reply: Each time you snap your fingers, I will press Return.
computer:
  {"do":"key","keys":"return"}
reply: I pressed Return.
)";

// The rule set by the sentence, then a snap (by `snap`), and the history's
// record of the rule's task.
void snapRunsTheRule(LiveRound& round, const std::function<void()>& snap) {
    round.coordinator->start();
    const auto said = round.ask("each time I snap my fingers, press return");
    ASSERT_TRUE(said);
    const auto rules = round.coordinator->rules().book()->rules();
    ASSERT_EQ(rules.size(), 1u) << said->reply;
    EXPECT_EQ(rules[0].request, "press return");
    ASSERT_TRUE(ToviTesting::eventually([&] {
        round.main.runUntilIdle();
        return round.model->standingRules().size() == 1;
    }));
    // A sound heard from now on comes after the rule was set.
    (void)round.time.sleep(5, nullptr);
    snap();
    const auto ran = round.taskReturned();
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->text, "press return");
    ASSERT_TRUE(ToviTesting::eventually([&] {
        round.main.runUntilIdle();
        return !round.model->history().empty() && round.model->history()[0].text == "press return";
    }));
    const auto& row = round.model->history()[0];
    ASSERT_FALSE(row.steps.empty());
    EXPECT_EQ(row.steps[0].title, "Started by your snap (a standing rule)");
    EXPECT_FALSE(round.coordinator->rules().book()->ruleTaskActive());
}

TEST(RulesLive, EachTimeISnapMyFingersPressReturn) {
    auto ears = std::make_shared<RuleTesting::FakeEars>();
    LiveRound round(modelPlaying(snapScript), {}, "settings", nullptr,
                    [&](Coordinator::LiveSetup& setup) { setup.soundHearing = ears; });
    snapRunsTheRule(round, [&] {
        EXPECT_EQ(ears->triggers(), std::set<SoundTrigger>{SoundTrigger::snap});
        ears->hear(SoundTrigger::snap, 0.2);
    });
}

TEST(RulesLive, TheScreenLockingEndsEveryRule) {
    auto ears = std::make_shared<RuleTesting::FakeEars>();
    LiveRound round(nullptr, {}, "settings", nullptr,
                    [&](Coordinator::LiveSetup& setup) { setup.soundHearing = ears; });
    round.coordinator->start();
    ASSERT_TRUE(round.coordinator->rules().book()->set(SoundTrigger::snap, "press return").ok);
    round.main.runUntilIdle();
    ASSERT_EQ(round.model->standingRules().size(), 1u);
    round.sim.postSessionNotice(ToviPlatform::SessionNotice::screenLocked);
    ASSERT_TRUE(ToviTesting::eventually([&] {
        round.main.runUntilIdle();
        return round.model->standingRules().empty();
    }));
    EXPECT_EQ(round.model->notice(), "Standing rules ended when the screen locked. Ask again to set one.");
    EXPECT_EQ(ears->triggers(), std::set<SoundTrigger>{});
}

namespace Clips = ToviPlatform::Linux::SoundClips;
namespace Sound = ToviPlatform::Linux::SoundTesting;

TEST(SoundServerRules, ASnapPlayedIntoTheNullSinkRunsTheRule) {
    if (auto why = Sound::serverMissing()) GTEST_SKIP() << *why;
    ToviPlatform::Testing::TemporaryFolder folder{"tovi-rule-snap"};
    std::vector<float> track = Clips::roomNoise(3, 0.003f, 5);
    Clips::addInto(track, Clips::snap(1), static_cast<std::size_t>(1.0 * Clips::rate), 0.7f);
    const auto file = (folder.path() / "snap.wav").string();
    std::ofstream(file, std::ios::binary) << Clips::wav(track);

    Sound::OwnSink sink("rules");
    ASSERT_TRUE(sink.loaded());
    // The microphone and the classifier are this host's, the rest of the
    // desktop the simulated one; the ears keep real time.
    const auto capture = ToviPlatform::Linux::makeAudioCapture();
    const auto classification = ToviPlatform::Linux::makeSoundClassification();
    const auto ears = ToviVoice::SoundEars::make({
        .makeSource = [&](bool echo) { return ToviVoice::MicrophoneSource::make(echo, sink.microphone()); },
        .micGranted = [] { return true; },
    });
    LiveRound round(modelPlaying(snapScript), {}, "settings", nullptr,
                    [&](Coordinator::LiveSetup& setup) { setup.soundHearing = ears; });
    auto mixed = std::make_shared<ToviPlatform::Desktop>(*round.sim.desktop());
    mixed->audioCaptureFacility = capture;
    mixed->soundClassificationFacility = classification;
    const ToviPlatform::ScopedDesktop installed(mixed);
    snapRunsTheRule(round, [&] {
        ASSERT_TRUE(ToviTesting::eventually([&] { return ears->ownsMicrophone(); }));
        auto player = ToviPlatform::Process::spawn(
            {.program = "/usr/bin/paplay", .arguments = {"--device=" + sink.sink(), file}});
        (void)player.wait();
    });
    // The ears let the microphone go while this host's desktop is still installed.
    round.coordinator->shutdown();
    EXPECT_TRUE(ToviTesting::eventually([&] { return !ears->ownsMicrophone(); }));
}

}  // namespace
}  // namespace ToviKit
