#pragma once
// The behaviour every sound back-end (microphone capture and playback)
// must show, as one parameterised suite. A back-end's tests include this
// header once and instantiate it with a factory of its harness:
//
//   INSTANTIATE_TEST_SUITE_P(Sim, AudioContract, ::testing::Values(AudioHarnessFactory(makeSim)));
//
// Time runs for real on a real sound server and on the clock in the
// simulation: the cases wait through the harness, on conditions, bounded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/AudioCapture.h"
#include "ToviPlatform/Desktop/AXTypes.h"
#include "ToviPlatform/Desktop/AudioPlayback.h"
#include "ToviPlatform/Desktop/tests/WatchRecorder.h"

namespace ToviPlatform::Contract {

class AudioHarness {
public:
    virtual ~AudioHarness() = default;
    // Why this back-end cannot run here; none when it can.
    virtual std::optional<std::string> missing() { return std::nullopt; }
    virtual std::shared_ptr<AudioCapture> capture() = 0;
    virtual std::shared_ptr<AudioPlayback> playback() = 0;
    // The person says `samples` (mono, 48 kHz) into the default microphone.
    virtual void say(const std::vector<float>& samples) = 0;
    // Another process plays a sound of `seconds` (its pid), or stops it.
    virtual pid_t32 otherProcessPlays(double seconds) = 0;
    virtual void otherProcessStops() = 0;
    // Lets time run until `condition` holds or `seconds` have passed; a
    // real back-end waits on `changed`, notified by the case's recorders.
    virtual bool waitFor(const std::function<bool()>& condition, double seconds, std::condition_variable& changed,
                         std::mutex& lock) = 0;
    // Optional power: a microphone of the harness's own (its uid), which then goes away.
    virtual bool canRemoveMicrophone() { return false; }
    virtual std::string removableMicrophone() { return {}; }
    virtual void removeMicrophone() {}
};

using AudioHarnessFactory = std::function<std::unique_ptr<AudioHarness>()>;

// The first channel of every block a session delivered, as floats.
class BlockRecorder {
public:
    AudioCaptureRequest request(bool voiceProcessing = false, std::optional<std::string> device = std::nullopt) {
        return {.voiceProcessing = voiceProcessing,
                .deviceUID = std::move(device),
                .onBlock = [this](const CapturedBlock& block) { take(block); },
                .onInterrupted =
                    [this](const std::string& why) {
                        {
                            std::lock_guard guard(lock);
                            interruptions.push_back(why);
                        }
                        changed.notify_all();
                    }};
    }
    // Blocks that come before the format is known are counted, not read.
    void setFormat(const AudioStreamFormat& f) {
        std::lock_guard guard(lock);
        format = f;
        known = true;
    }
    std::size_t frames() {
        std::lock_guard guard(lock);
        return samples.size();
    }
    float loudestRms() {
        std::lock_guard guard(lock);
        return loudest;
    }

    std::mutex lock;
    std::condition_variable changed;
    AudioStreamFormat format;
    std::vector<float> samples;
    std::vector<std::string> interruptions;
    std::size_t blocks = 0;
    float loudest = 0;

private:
    void take(const CapturedBlock& block) {
        {
            std::lock_guard guard(lock);
            ++blocks;
            if (known) readLocked(block.data, block.frames);
        }
        changed.notify_all();
    }
    void readLocked(const void* data, std::size_t frames) {
        const std::size_t channels = format.interleaved ? std::max<std::uint32_t>(format.channels, 1) : 1;
        double sum = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            float sample = 0;
            if (format.sampleType == AudioSampleType::int16) {
                std::int16_t value = 0;
                std::memcpy(&value, static_cast<const char*>(data) + i * channels * 2, 2);
                sample = static_cast<float>(value) / 32768.0f;
            } else {
                std::memcpy(&sample, static_cast<const char*>(data) + i * channels * 4, 4);
            }
            samples.push_back(sample);
            sum += static_cast<double>(sample) * sample;
        }
        if (frames > 0) loudest = std::max(loudest, static_cast<float>(std::sqrt(sum / frames)));
    }
    bool known = false;
};

class AudioContract : public ::testing::TestWithParam<AudioHarnessFactory> {
protected:
    void SetUp() override {
        harness = GetParam()();
        if (auto why = harness->missing()) GTEST_SKIP() << "no sound server here: " << *why;
        capture = harness->capture();
        playback = harness->playback();
    }
    void TearDown() override {
        if (harness) harness->otherProcessStops();
    }

    std::unique_ptr<AudioCaptureSession> startRecording(BlockRecorder& recorder,
                                                        std::optional<std::string> device = std::nullopt) {
        // The format is known only once started (never with the recorder's lock held: its
        // blocks take that lock on the capture's thread).
        auto session = capture->start(recorder.request(false, std::move(device)));
        recorder.setFormat(session->format());
        return session;
    }
    bool waitFor(BlockRecorder& recorder, const std::function<bool()>& condition, double seconds = 10) {
        return harness->waitFor(condition, seconds, recorder.changed, recorder.lock);
    }

public:
    // 1 kHz at half of full scale, mono 48 kHz.
    static std::vector<float> tone(double seconds) {
        std::vector<float> out(static_cast<std::size_t>(seconds * 48000));
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 48000));
        return out;
    }
    // A WAV of 16-bit mono samples at 44.1 kHz.
    static std::string wav(std::size_t count) {
        auto le = [](std::string& out, std::uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        };
        std::string out = "RIFF";
        le(out, 36 + 2 * static_cast<std::uint32_t>(count), 4);
        out += "WAVEfmt ";
        le(out, 16, 4);
        le(out, 1, 2);
        le(out, 1, 2);
        le(out, 44100, 4);
        le(out, 88200, 4);
        le(out, 2, 2);
        le(out, 16, 2);
        out += "data";
        le(out, 2 * static_cast<std::uint32_t>(count), 4);
        for (std::size_t i = 0; i < count; ++i)
            le(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(0.06 * i))), 2);
        return out;
    }

protected:
    std::optional<PlaybackStream> streamOf(pid_t32 pid) {
        for (const auto& stream : playback->streams())
            if (stream.pid == pid) return stream;
        return std::nullopt;
    }

    std::unique_ptr<AudioHarness> harness;
    std::shared_ptr<AudioCapture> capture;
    std::shared_ptr<AudioPlayback> playback;
};

TEST_P(AudioContract, TheInputDevicesHaveNamesAndNoMonitorOfAnOutput) {
    const auto devices = capture->inputDevices();
    ASSERT_FALSE(devices.empty());
    for (const auto& device : devices) {
        EXPECT_FALSE(device.uid.empty());
        EXPECT_FALSE(device.name.empty());
        EXPECT_EQ(device.uid.find(".monitor"), std::string::npos) << device.uid;
    }
}

TEST_P(AudioContract, ACaptureDeliversBlocksInItsFormatUntilStopped) {
    BlockRecorder recorder;
    auto session = startRecording(recorder);
    const auto format = session->format();
    EXPECT_GT(format.sampleRate, 0);
    EXPECT_GE(format.channels, 1u);
    EXPECT_FALSE(session->voiceProcessingActive());
    const auto quarter = static_cast<std::size_t>(format.sampleRate / 4);
    ASSERT_TRUE(waitFor(recorder, [&] { return recorder.samples.size() >= quarter; }));
    session->stop();
    const std::size_t blocks = recorder.blocks;
    BlockRecorder other;  // time runs on, another capture hears it
    auto next = startRecording(other);
    ASSERT_TRUE(waitFor(other, [&] { return other.samples.size() >= quarter; }));
    std::lock_guard guard(recorder.lock);
    EXPECT_EQ(recorder.blocks, blocks);
    EXPECT_TRUE(recorder.interruptions.empty());
}

TEST_P(AudioContract, WhatIsSaidIntoTheMicrophoneIsHeard) {
    BlockRecorder recorder;
    auto session = startRecording(recorder);
    harness->say(tone(0.6));
    ASSERT_TRUE(waitFor(recorder, [&] { return recorder.loudest > 0.1f; }))
        << "loudest block " << recorder.loudestRms();
}

TEST_P(AudioContract, AnInputDeviceThatIsNotThereFailsTheStart) {
    BlockRecorder recorder;
    EXPECT_THROW((void)capture->start(recorder.request(false, "lanternfly-no-such-microphone")), AudioCaptureError);
}

TEST_P(AudioContract, VoiceProcessingRunsOrTheStartSaysItCannot) {
    BlockRecorder recorder;
    try {
        auto session = capture->start(recorder.request(true));
        EXPECT_TRUE(session->voiceProcessingActive());
    } catch (const AudioCaptureError& error) {
        EXPECT_FALSE(std::string(error.what()).empty());
    }
}

TEST_P(AudioContract, AMicrophoneThatGoesAwayInterruptsItsCaptureOnce) {
    if (!harness->canRemoveMicrophone()) GTEST_SKIP() << "this back-end cannot take its microphone away";
    const auto uid = harness->removableMicrophone();
    BlockRecorder recorder;
    auto session = startRecording(recorder, uid);
    harness->removeMicrophone();
    ASSERT_TRUE(waitFor(recorder, [&] { return !recorder.interruptions.empty(); }));
    session->stop();
    std::lock_guard guard(recorder.lock);
    EXPECT_EQ(recorder.interruptions.size(), 1u);
}

TEST_P(AudioContract, BytesThatAreNoSoundMakeNoPlayer) {
    EXPECT_EQ(playback->makePlayer(""), nullptr);
    EXPECT_EQ(playback->makePlayer("RIFF\x10\0\0\0WAVEjunk"), nullptr);
    EXPECT_NE(playback->makePlayer(wav(441)), nullptr);
}

TEST_P(AudioContract, TheAppsOwnSoundIsAStreamOfItsOwnProcess) {
    BlockRecorder changes;  // only its lock and condition
    WatchRecorder<PlaybackChange> watched;
    auto watch = playback->watch(watched.runLoop(), [&](const PlaybackChange&) { changes.changed.notify_all(); });
    auto player = playback->makePlayer(wav(44100));  // one second
    ASSERT_NE(player, nullptr);
    player->setVolume(0.2f);
    player->play();
    const auto own = static_cast<pid_t32>(::getpid());
    EXPECT_TRUE(waitFor(
        changes, [&] { return streamOf(own).has_value(); }, 5));
    player->stop();
    EXPECT_TRUE(waitFor(
        changes, [&] { return !streamOf(own).has_value(); }, 5));
}

TEST_P(AudioContract, ASoundPlayedToItsEndIsToldSoAndAStoppedOneIsNot) {
    BlockRecorder changes;  // only its lock and condition
    WatchRecorder<bool> loop;
    int ended = 0;
    int stoppedEnded = 0;
    auto counter = [&](int& count) {
        return [&changes, &count] {
            {
                std::lock_guard guard(changes.lock);
                ++count;
            }
            changes.changed.notify_all();
        };
    };
    // Time runs (on the clock, in the simulation), then the end is awaited for real.
    auto endsReach = [&](int count) {
        (void)waitFor(
            changes, [&] { return ended >= count; }, 5);
        std::unique_lock guard(changes.lock);
        return changes.changed.wait_for(guard, std::chrono::seconds(10), [&] { return ended >= count; });
    };
    auto player = playback->makePlayer(wav(4410));  // 0.1 s
    auto stopped = playback->makePlayer(wav(4410));
    ASSERT_NE(player, nullptr);
    ASSERT_NE(stopped, nullptr);
    player->setVolume(0.2f);
    stopped->setVolume(0.2f);
    player->onEnded(loop.runLoop(), counter(ended));
    stopped->onEnded(loop.runLoop(), counter(stoppedEnded));
    player->play();
    ASSERT_TRUE(endsReach(1));
    stopped->play();
    stopped->stop();
    player->play();  // twice its length passes
    ASSERT_TRUE(endsReach(2));
    player->play();
    ASSERT_TRUE(endsReach(3));
    (void)loop.values();  // what was posted has run
    std::lock_guard guard(changes.lock);
    EXPECT_EQ(ended, 3);
    EXPECT_EQ(stoppedEnded, 0);
}

TEST_P(AudioContract, AnotherProcessPlayingIsARunningStreamOfItsOwn) {
    BlockRecorder changes;
    WatchRecorder<PlaybackChange> watched;
    auto watch = playback->watch(watched.runLoop(), [&](const PlaybackChange&) { changes.changed.notify_all(); });
    const pid_t32 other = harness->otherProcessPlays(3);
    ASSERT_TRUE(waitFor(
        changes, [&] { return streamOf(other).has_value() && streamOf(other)->running; }, 5));
    EXPECT_TRUE(playback->outputRunning());
    harness->otherProcessStops();
    EXPECT_TRUE(waitFor(
        changes, [&] { return !streamOf(other).has_value(); }, 5));
}

}  // namespace ToviPlatform::Contract
