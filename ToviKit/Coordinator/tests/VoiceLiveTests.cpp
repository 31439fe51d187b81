// A spoken "stop" through the whole running system on the simulated
// desktop: said into a null sink of the test's own on the tests' sound
// server, heard by the speech listener through pocketsphinx, it stops the
// scripted task the person typed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>

#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/Coordinator/tests/LiveRound.h"
#include "ToviKit/VoicePipeline/ListenerDriving.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/tests/SoundServerTools.h"
#include "ToviPlatform/System/Process.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviVoice/Audio/MicrophoneSource.h"
#include "ToviVoice/Listener/VoiceListener.h"

namespace ToviKit {
namespace {

using CoordinatorTesting::LiveRound;
using CoordinatorTesting::modelPlaying;
namespace Sound = ToviPlatform::Linux::SoundTesting;

// A task that waits, ten seconds a step, until it is stopped.
const char* const waitingScript = R"(scene: settings
request: wait here until I say stop
computer:
  {"do":"wait","ms":10000}
reply: I waited ten seconds.
computer:
  {"do":"wait","ms":10000}
reply: I waited ten seconds more.
)";

TEST(SoundServerVoice, StopSaidWhileATaskRunsStopsIt) {
    if (auto why = Sound::serverMissing()) GTEST_SKIP() << *why;
    if (auto why = Sound::speechToolsMissing()) GTEST_SKIP() << *why;
    // Two sentences for the recogniser to settle on the voice (words for
    // the running task, which it takes as steering), then stops in the
    // forms this voice is heard saying most surely, again and again, since
    // one may be misheard (as "top", say), more so under ThreadSanitizer.
    const Sound::SpokenTrack said("spoken-stop",
                                  {"the weather is nice today", "send a message to my mother", "stop it", "stop that",
                                   "stop", "stop it", "stop that"},
                                  "en-us");
    Sound::OwnSink sink("spoken-stop");
    ASSERT_TRUE(sink.loaded());
    // The listener hears the test's own microphone on the system's time;
    // no playback monitor, which would leave it deaf while paplay plays.
    auto& time = ToviCore::systemTime();
    auto voice = ToviVoice::VoiceListener::make({
        .locale = "en-US",
        .makeSource =
            [&](const ToviVoice::VoiceSettings& settings) {
                return std::shared_ptr<ToviVoice::AudioSource>(
                    ToviVoice::MicrophoneSource::make(settings.useVoiceProcessing, sink.microphone()));
            },
        .microphoneStatus = [] { return ToviVoice::MicrophonePermission::granted; },
        .clock = &time.clock,
        .sleeper = &time.sleeper,
    });
    // Waits of a second or more wait for what ends them instead of
    // jumping, so each step's wait lasts until the stop.
    std::atomic<bool> waiting{false};
    LiveRound round(
        modelPlaying(waitingScript),
        [&](const ToviAgent::AgentEvent& event) {
            if (std::holds_alternative<ToviAgent::AgentEvent::StepStarted>(event.value)) waiting = true;
        },
        "settings", nullptr,
        [&](Coordinator::LiveSetup& setup) {
            setup.listener = std::make_shared<DrivenListener<ToviVoice::VoiceListener>>(voice);
        },
        1.0);
    // Speech recognised by this host's pocketsphinx; the rest of the desktop the simulated one.
    const ToviPlatform::ScopedDesktop hostSound(ToviPlatform::Linux::withHostSound(round.sim.desktop()));
    // The words heard so far, as the window shows them.
    std::vector<std::string> heard;
    const auto partials = round.model->partial.observe([&] {
        const auto& text = round.model->partial.get();
        if (!text.empty()) heard.push_back(text);
    });
    round.coordinator->start();
    round.model->actions.get().setListenMode(ToviUI::UIListenMode::continuous);
    ASSERT_TRUE(ToviTesting::eventually([&] {
        round.main.runUntilIdle();
        return round.model->listener.get().isListening();
    }));
    (void)round.coordinator->handle("wait here until I say stop", Coordinator::Source::typed);
    ASSERT_TRUE(ToviTesting::eventually([&] {
        round.main.runUntilIdle();
        return waiting.load();
    }));
    const auto played = std::chrono::steady_clock::now();
    auto player = ToviPlatform::Process::spawn(
        {.program = "/usr/bin/paplay", .arguments = {"--device=" + sink.sink(), said.file()}});
    const auto record = round.taskReturned();
    const std::chrono::duration<double> after = std::chrono::steady_clock::now() - played;
    // The stops after the one heard are not needed.
    (void)player.signal(SIGTERM);
    (void)player.wait();
    ASSERT_TRUE(record) << "heard: " << ToviPlatform::Text::joined(heard, " | ");
    EXPECT_EQ(record->state, ToviAgent::TaskState::stopped);
    EXPECT_EQ(record->reply, "Stopped.");
    // Not before "stop" was said: the sentences before it only steered.
    EXPECT_GT(after.count(), said.start(2)) << "the sentences before the stop are said by " << said.start(2) << " s";
    EXPECT_EQ(round.model->tasks().size(), 1u) << "the words for the running task started no task";
    round.model->actions.get().setListenMode(ToviUI::UIListenMode::off);
    EXPECT_TRUE(ToviTesting::eventually([&] {
        round.main.runUntilIdle();
        return round.model->listener.get().isOff();
    }));
    // The listener lets its recogniser go while this host's sound is still installed.
    round.coordinator->shutdown();
}

}  // namespace
}  // namespace ToviKit
