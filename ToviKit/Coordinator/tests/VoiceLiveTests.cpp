// A spoken "stop" through the whole running system on the simulated
// desktop: said into a null sink of the test's own on the tests' sound
// server, heard by the speech listener through pocketsphinx, it stops the
// scripted task the person typed. And the talk key held on the tests' X
// display: the listener hears the sound server while it is held.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>

#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/MachineSide/MachineSide.h"
#include "ToviKit/Coordinator/tests/LiveRound.h"
#include "ToviKit/VoicePipeline/ListenerDriving.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/XcbHotKeys.h"
#include "ToviPlatform/Linux/tests/XTestKeyboard.h"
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

// The speech listener on a null sink of the test's own.
std::shared_ptr<ToviVoice::VoiceListener> listenerOn(Sound::OwnSink& sink) {
    auto& time = ToviCore::systemTime();
    return ToviVoice::VoiceListener::make({
        .locale = "en-US",
        .makeSource =
            [&sink](const ToviVoice::VoiceSettings& settings) {
                return std::shared_ptr<ToviVoice::AudioSource>(
                    ToviVoice::MicrophoneSource::make(settings.useVoiceProcessing, sink.microphone()));
            },
        .microphoneStatus = [] { return ToviVoice::MicrophonePermission::granted; },
        .clock = &time.clock,
        .sleeper = &time.sleeper,
    });
}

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
    auto voice = listenerOn(sink);
    // Waits of a second or more wait for what ends them instead of
    // jumping, so each step's wait lasts until the stop.
    std::atomic<bool> waiting{false};
    LiveRound round(
        modelPlaying(CoordinatorTesting::waitingScript("settings")),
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

TEST(SoundServerVoice, HoldingTheTalkKeyOnTheDisplayListensUntilItIsLetGo) {
    if (auto why = Sound::serverMissing()) GTEST_SKIP() << *why;
    ToviPlatform::Linux::Testing::XTestKeyboard keyboard;
    if (auto why = keyboard.missing()) GTEST_SKIP() << *why;
    Sound::OwnSink sink("talk-key");
    ASSERT_TRUE(sink.loaded());
    auto voice = listenerOn(sink);
    LiveRound round(modelPlaying(CoordinatorTesting::waitingScript("settings")), {}, "settings", nullptr,
                    [&](Coordinator::LiveSetup& setup) {
                        setup.listener = std::make_shared<DrivenListener<ToviVoice::VoiceListener>>(voice);
                    });
    // This host's sound, and its display's hot keys; the rest of the desktop the simulated one.
    std::string why;
    const auto host = ToviPlatform::Linux::withHostHotKeys(ToviPlatform::Linux::withHostSound(round.sim.desktop()),
                                                           std::nullopt, &why);
    ASSERT_TRUE(std::dynamic_pointer_cast<ToviPlatform::Linux::XcbHotKeys>(host->hotKeysFacility)) << why;
    const ToviPlatform::ScopedDesktop installed(host);
    // What the window shows of listening, in order.
    std::vector<std::string> shown;
    const auto states = round.model->listener.observe([&] {
        const auto& state = round.model->listener.get();
        shown.push_back(state.isListening() ? "listening"
                        : state.isHearing() ? "hearing"
                        : state.isOff()     ? "off"
                                            : "other");
    });
    round.coordinator->start();
    EXPECT_TRUE(round.model->shortcutProblems().empty());
    const ToviControl::Shortcut talk(49, ToviControl::Shortcut::controlKey);  // ⌃Space, the settings' own
    ASSERT_EQ(round.coordinator->machine().hotkeys().front(), talk);

    keyboard.key(talk.keyCode, talk.modifiers, true);
    EXPECT_TRUE(ToviTesting::eventually([&] {
        round.main.runUntilIdle();
        const auto& state = round.model->listener.get();
        return round.model->talkHeld() && (state.isListening() || state.isHearing());
    })) << "holding the talk key listens";
    keyboard.key(talk.keyCode, talk.modifiers, false);
    EXPECT_TRUE(ToviTesting::eventually([&] {
        round.main.runUntilIdle();
        return !round.model->talkHeld() && round.model->listener.get().isOff();
    })) << "letting it go ends listening";
    // Starting, then listening (hearing whatever the sink's silence seems), off once let go.
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "listening"), shown.end())
        << ToviPlatform::Text::joined(shown, " ");
    EXPECT_EQ(shown.back(), "off");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "off"), 1) << "listening ended once, when the key was let go";
    EXPECT_TRUE(round.model->tasks().empty()) << "nothing was said";
    // The listener lets its recogniser go while this host's sound is still installed.
    round.coordinator->shutdown();
}

}  // namespace
}  // namespace ToviKit
