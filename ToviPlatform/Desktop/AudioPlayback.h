#pragma once
// Sound out: the app's own sounds (one playback stream each, made from WAV
// bytes) and the streams every process on the machine plays, so that the
// voice code knows when something else is playing.
//
// The streams list holds the app's own streams too, with this process's
// id: a caller that wants the others leaves them out.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/AXTypes.h"
#include "ToviPlatform/Desktop/RunLoop.h"
#include "ToviPlatform/Desktop/Watchers.h"

namespace ToviPlatform {

// A sound ready to play. Dropping it stops it.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // 0 … 1, applied from the next play().
    virtual void setVolume(float volume) = 0;
    // From the start, without waiting for the end; a sound still playing starts again.
    virtual void play() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isPlaying() const = 0;
    // `ended` is posted to `runLoop` (never run inline: the back-end may
    // hold its locks) each time a play() ends by itself, the sound played
    // to its end or unable to play; not for stop(), nor for a play() that
    // starts it again. Replaces the one before; dropping the player ends it.
    virtual void onEnded(RunLoop runLoop, std::function<void()> ended) = 0;
};

// One stream some process plays. `running` is false while it is paused
// (corked) or has nothing to play.
struct PlaybackStream {
    std::uint32_t id = 0;
    std::optional<pid_t32> pid;  // none when the process did not say
    std::string application;
    bool running = false;
    bool operator==(const PlaybackStream&) const = default;
};

// What a watch is told of.
enum class PlaybackChange { streams, defaultOutput, outputRunning };

class AudioPlayback {
public:
    virtual ~AudioPlayback() = default;
    // A player of the WAV bytes (16-bit PCM); none when they are no such
    // sound or nothing can play it.
    [[nodiscard]] virtual std::shared_ptr<SoundPlayer> makePlayer(const std::string& wavBytes) = 0;
    // Every process's streams now, the app's own included.
    [[nodiscard]] virtual std::vector<PlaybackStream> streams() = 0;
    // Whether the default output device is running (anything plays on it).
    [[nodiscard]] virtual bool outputRunning() = 0;
    // Changes of the streams, of the default output and of its running state.
    [[nodiscard]] virtual std::shared_ptr<Watch> watch(RunLoop runLoop,
                                                       std::function<void(const PlaybackChange&)> handler) = 0;
};

}  // namespace ToviPlatform
