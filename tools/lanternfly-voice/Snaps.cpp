/*
 * Prints a timed line for each trigger and each state that a SoundEars listener reports. Both
 * callbacks lock the caller's mutex, so their lines don't mix with others printed under it, and
 * flush at once so that a line shows without waiting for a full buffer. They hold that mutex by
 * reference, so it must outlive the object.
 */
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

SnapLines::SnapLines(std::mutex& output) {
    auto& time = ToviCore::systemTime();
    playback_ = std::make_shared<ToviVoice::SystemPlaybackMonitor>(time.clock, time.sleeper);
    ears_ = ToviVoice::SoundEars::make({
        .makeSource = [](bool echo) { return ToviVoice::MicrophoneSource::make(echo); },
        .playback = playback_,
    });
    ears_->setOnHeard([&output, &time](ToviVoice::SoundTrigger, double age) {
        std::lock_guard guard(output);
        std::printf("%7.2f s  snap heard (%.2f s ago)\n", time.clock.now(), age);
        std::fflush(stdout);
    });
    ears_->setOnState([&output, &time](const ToviVoice::EarsState& state) {
        std::lock_guard guard(output);
        using Kind = ToviVoice::EarsState::Kind;
        const std::string text = state.kind == Kind::listening ? "listening"
                                 : state.kind == Kind::off     ? "off"
                                                               : "paused: " + state.reason;
        std::printf("%7.2f s  %s\n", time.clock.now(), text.c_str());
        std::fflush(stdout);
    });
    // Comes last, so both callbacks are in place before listening begins.
    ears_->listen({ToviVoice::SoundTrigger::snap});
}

SnapLines::~SnapLines() { ears_->listen({}); }

void snaps(double seconds) {
    std::mutex output;
    // Declared after the mutex and so destroyed before it, as the callbacks need.
    const SnapLines lines(output);
    (void)ToviCore::systemTime().sleeper.sleep(seconds);
}

}  // namespace LanternflyVoice
