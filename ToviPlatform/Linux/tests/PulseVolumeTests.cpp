// The output volume over PulseAudio, on a server of the test's own (its
// changes would reach every other client of a shared one): the default
// sink's volume and mute read and written in the audio facility's words,
// checked against what the server itself tells pactl.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "ToviPlatform/Linux/PulseSound.h"
#include "ToviPlatform/Linux/tests/SoundServerTools.h"

namespace ToviPlatform::Linux {
namespace {

namespace AP = AudioProperty;
using SoundTesting::OwnServer;

// Drives the volume and mute of a private PulseAudio server through the audio facility and
// compares them with what pactl reports. SetUp starts the server, connects the facility to its
// address and looks up the default output device, which the tests then address. Changes go both
// ways: written through `audio` and read with pactl, or set with pactl and read through `audio`.
constexpr AudioPropertyAddress defaultOutput{AP::defaultOutputDevice, AP::scopeGlobal, AP::elementMain};
constexpr AudioPropertyAddress mainVolume{AP::virtualMainVolume, AP::scopeOutput, AP::elementMain};
constexpr AudioPropertyAddress muteAddress{AP::mute, AP::scopeOutput, AP::elementMain};

class PulseVolume : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = OwnServer::missing()) GTEST_SKIP() << *why;
        ASSERT_TRUE(server.start()) << "the test's own sound server did not start";
        audio = makeOutputAudio(server.address());
        ASSERT_EQ(audio->getUInt32(kAudioObjectSystemObject, defaultOutput, device), AudioStatus::noErr);
        ASSERT_NE(device, kAudioObjectUnknown);
    }
    // The folder is made while the fixture is constructed, so it is removed here even when SetUp
    // skipped.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Each channel's volume as the server tells it, in its raw units.
    std::vector<long> channels() {
        const auto out = server.pactl({"get-sink-volume", server.sink()});
        std::vector<long> found;
        // Takes the raw number before the first slash of each channel: "front-left: 32768 / 50%"
        // gives 32768. The percentage is not matched, as no channel name stands before it.
        static const std::regex channel(R"([a-z-]+: (\d+) /)");
        for (std::sregex_iterator i(out.begin(), out.end(), channel), end; i != end; ++i)
            found.push_back(std::stol((*i)[1]));
        return found;
    }
    bool mutedOnTheServer() { return server.pactl({"get-sink-mute", server.sink()}).find("yes") != std::string::npos; }
    float volume() {
        // Starts at a value no volume has, so a failed read cannot pass for silence.
        float v = -1;
        EXPECT_EQ(audio->getFloat(device, mainVolume, v), AudioStatus::noErr);
        return v;
    }

    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lanternfly-volume-" + std::to_string(::getpid()));
    // The comma expression creates the folder and then passes its path on. `folder` must stay
    // declared above `server`, because members are initialised in that order.
    OwnServer server{(std::filesystem::create_directories(folder), folder), "volume_out"};
    std::shared_ptr<Audio> audio;
    AudioObjectID device = kAudioObjectUnknown;
};

TEST_F(PulseVolume, TheMainVolumeIsTheLoudestChannelAndAWriteKeepsTheBalance) {
    constexpr long norm = 65536;
    (void)server.pactl({"set-sink-volume", server.sink(), "40%"});
    // 40% of 65536 is 26214.4, which the server holds as a whole number, so the reading is only
    // close to 0.4.
    EXPECT_NEAR(volume(), 0.4, 1e-4);
    bool settable = false;
    ASSERT_EQ(audio->isPropertySettable(device, mainVolume, settable), AudioStatus::noErr);
    EXPECT_TRUE(settable);
    // 0.5625 is exactly 9/16, or 36864 raw units, so no rounding blurs the comparison.
    ASSERT_EQ(audio->setFloat(device, mainVolume, 0.5625f), AudioStatus::noErr);
    EXPECT_EQ(channels(), (std::vector<long>{norm * 9 / 16, norm * 9 / 16}));
    EXPECT_FLOAT_EQ(volume(), 0.5625f);
    // Left at half, right at a quarter: the loudest reads, both scale.
    (void)server.pactl({"set-sink-volume", server.sink(), std::to_string(norm / 2), std::to_string(norm / 4)});
    EXPECT_FLOAT_EQ(volume(), 0.5f);
    // Going from 0.5 to 0.25 halves both channels: 32768 becomes 16384 and 16384 becomes 8192.
    ASSERT_EQ(audio->setFloat(device, mainVolume, 0.25f), AudioStatus::noErr);
    EXPECT_EQ(channels(), (std::vector<long>{norm / 4, norm / 8}));
    // From silence every channel takes the volume; past the normal it reads as all.
    ASSERT_EQ(audio->setFloat(device, mainVolume, 0.0f), AudioStatus::noErr);
    // At zero the channels have no ratio left to keep, so both get 49152.
    ASSERT_EQ(audio->setFloat(device, mainVolume, 0.75f), AudioStatus::noErr);
    EXPECT_EQ(channels(), (std::vector<long>{norm * 3 / 4, norm * 3 / 4}));
    (void)server.pactl({"set-sink-volume", server.sink(), "150%"});
    EXPECT_FLOAT_EQ(volume(), 1.0f);
    ASSERT_EQ(audio->setFloat(device, mainVolume, 2.0f), AudioStatus::noErr);
    EXPECT_EQ(channels(), (std::vector<long>{norm, norm})) << "a write past the whole is held to it";
}

TEST_F(PulseVolume, MuteIsTheSinksBothWays) {
    // Neither 0 nor 1, so a read that left it untouched would show.
    std::uint32_t muted = 2;
    ASSERT_EQ(audio->setUInt32(device, muteAddress, 1), AudioStatus::noErr);
    EXPECT_TRUE(mutedOnTheServer());
    ASSERT_EQ(audio->getUInt32(device, muteAddress, muted), AudioStatus::noErr);
    EXPECT_EQ(muted, 1u);
    (void)server.pactl({"set-sink-mute", server.sink(), "0"});
    ASSERT_EQ(audio->getUInt32(device, muteAddress, muted), AudioStatus::noErr);
    EXPECT_EQ(muted, 0u);
}

TEST_F(PulseVolume, WhatItDoesNotServeIsRefusedInTheFacilitysWords) {
    float value = 0;
    std::uint32_t number = 0;
    bool settable = true;
    // Element 1 is a single channel, where the main volume uses the main element.
    const AudioPropertyAddress channel{AP::volumeScalar, AP::scopeOutput, 1};
    const AudioObjectID noDevice = device + 100;
    struct Case {
        std::string what;
        OSStatus status, expected;
    };
    // The calls run in order while this array is being built; the loop below only compares their
    // results. `settable` has therefore been written by the last case before it is checked.
    const Case cases[] = {
        {"a channel's own volume", audio->getFloat(device, channel, value), AudioStatus::unknownProperty},
        {"a device that is not there", audio->getFloat(noDevice, mainVolume, value), AudioStatus::badObject},
        {"the mute of no device", audio->setUInt32(noDevice, muteAddress, 1), AudioStatus::badObject},
        {"the system's volume", audio->getUInt32(kAudioObjectSystemObject, muteAddress, number),
         AudioStatus::unknownProperty},
        {"setting the default device", audio->setUInt32(kAudioObjectSystemObject, defaultOutput, device),
         AudioStatus::illegalOperation},
        {"the default device's settability",
         audio->isPropertySettable(kAudioObjectSystemObject, defaultOutput, settable), AudioStatus::noErr},
    };
    for (const auto& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
    EXPECT_FALSE(settable) << "the default device is read only";
    EXPECT_FALSE(audio->hasProperty(device, channel));
    EXPECT_FALSE(audio->hasProperty(noDevice, mainVolume));
    EXPECT_TRUE(audio->hasProperty(device, muteAddress));
}

// The server gone: no device, and a read or write says the operation cannot
// be done; back, the facility connects again.
TEST_F(PulseVolume, AServerThatGoesAndComesBack) {
    // `audio` is kept across the stop and restart, so the same object has to notice both.
    server.end();
    std::uint32_t found = 7;
    EXPECT_EQ(audio->getUInt32(kAudioObjectSystemObject, defaultOutput, found), AudioStatus::unsupportedOperation);
    EXPECT_EQ(audio->setFloat(device, mainVolume, 0.5f), AudioStatus::unsupportedOperation);
    EXPECT_FALSE(audio->hasProperty(device, mainVolume));
    ASSERT_TRUE(server.start());
    ASSERT_EQ(audio->getUInt32(kAudioObjectSystemObject, defaultOutput, found), AudioStatus::noErr);
    // Uses the device just looked up, not the one from SetUp, so the test does not depend on the
    // number staying the same after a restart.
    ASSERT_EQ(audio->setFloat(found, mainVolume, 0.5f), AudioStatus::noErr);
    EXPECT_EQ(channels(), (std::vector<long>{32768, 32768}));
}

}  // namespace
}  // namespace ToviPlatform::Linux
