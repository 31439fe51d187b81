#pragma once
// The "snap heard" lines of `lanternfly-voice snaps` and `listen`: one for
// each finger snap the sound-trigger listener hears on the default
// microphone, and its state as it changes.
#include <memory>
#include <mutex>

namespace ToviVoice {
class SoundEars;
class SystemPlaybackMonitor;
}  // namespace ToviVoice

namespace LanternflyVoice {

// Listens for snaps while it lives; lines are printed under `output`.
class SnapLines {
public:
    explicit SnapLines(std::mutex& output);
    ~SnapLines();
    SnapLines(const SnapLines&) = delete;
    SnapLines& operator=(const SnapLines&) = delete;
    // The listener that hears the snaps, to be handed the speech listener's audio.
    [[nodiscard]] ToviVoice::SoundEars& ears() const { return *ears_; }

private:
    std::shared_ptr<ToviVoice::SystemPlaybackMonitor> playback_;
    std::shared_ptr<ToviVoice::SoundEars> ears_;
};

void snaps(double seconds);

}  // namespace LanternflyVoice
