#include "Snaps.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "ToviCore/Runtime/Clock.h"
#include "ToviVoice/Audio/MicrophoneSource.h"
#include "ToviVoice/Playback/PlaybackMonitor.h"
#include "ToviVoice/Sounds/SoundEars.h"

namespace LanternflyVoice {

void snaps(double seconds) {
    auto& time = ToviCore::systemTime();
    auto playback = std::make_shared<ToviVoice::SystemPlaybackMonitor>(time.clock, time.sleeper);
    std::mutex output;
    auto ears = ToviVoice::SoundEars::make({
        .makeSource = [](bool echo) { return ToviVoice::MicrophoneSource::make(echo); },
        .playback = playback,
    });
    ears->setOnHeard([&](ToviVoice::SoundTrigger, double age) {
        std::lock_guard guard(output);
        std::printf("%7.2f s  snap heard (%.2f s ago)\n", time.clock.now(), age);
        std::fflush(stdout);
    });
    ears->setOnState([&](const ToviVoice::EarsState& state) {
        std::lock_guard guard(output);
        using Kind = ToviVoice::EarsState::Kind;
        const std::string text = state.kind == Kind::listening ? "listening"
                                 : state.kind == Kind::off     ? "off"
                                                               : "paused: " + state.reason;
        std::printf("%7.2f s  %s\n", time.clock.now(), text.c_str());
        std::fflush(stdout);
    });
    ears->listen({ToviVoice::SoundTrigger::snap});
    (void)time.sleeper.sleep(seconds);
    ears->listen({});
}

}  // namespace LanternflyVoice
