/*
 * Tests recording, playback and speech against a PulseAudio server whose sink monitor serves as
 * the microphone, so what is played can be heard again. The harness writes samples to WAV files
 * and has child processes play them into the sink; recorders collect the blocks that come back and
 * wake the waiting test. Its missing() must run first, since it finds the sink that the players
 * and the removable microphone use. Further tests cover echo removal, a server that is not there,
 * and synthesised speech from start to early end.
 */
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "ToviPlatform/Desktop/tests/AudioContract.h"
#include "ToviPlatform/Linux/EspeakSpeech.h"
#include "ToviPlatform/Linux/PulseSound.h"
#include "ToviPlatform/Linux/tests/SoundServerTools.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Process.h"

namespace ToviPlatform::Linux {
namespace {

// The sound server scripts/with-sound-server starts: its null sink plays
// what paplay children play, its remapped monitor is the microphone.
class SoundServerHarness : public Contract::AudioHarness {
public:
    // The players are told to stop before their files are removed, and the microphone's module is
    // unloaded if one is still loaded.
    ~SoundServerHarness() override {
        otherProcessStops();
        for (auto& child : sayers_)
            if (child.alive()) child.signal(SIGTERM);
        removeMicrophone();
        for (const auto& file : files_) std::remove(file.c_str());
    }

    std::optional<std::string> missing() override {
        if (auto why = SoundTesting::serverMissing()) return why;
        // Filled only here: without this call the players and the removable microphone would name
        // an empty sink.
        sink_ = std::getenv("LANTERNFLY_TEST_SOUND_SINK");
        return soundServerMissing();
    }
    std::shared_ptr<AudioCapture> capture() override { return capture_; }
    std::shared_ptr<AudioPlayback> playback() override { return playback_; }

    // Returns while the sound is still playing. The child is kept so that the destructor can end
    // it.
    void say(const std::vector<float>& samples) override { sayers_.push_back(paplay(wave(samples))); }
    pid_t32 otherProcessPlays(double seconds) override {
        // A 440 Hz tone at a fifth of full scale; half a second makes 24000 samples.
        std::vector<float> samples(static_cast<std::size_t>(seconds * 48000));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.2f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 48000));
        other_.emplace(paplay(wave(samples)));
        return other_->pid();
    }
    // Waits for the child after the signal, so the process has ended when this returns. With none
    // playing it does nothing, which lets the destructor call it in any case.
    void otherProcessStops() override {
        if (!other_) return;
        if (other_->alive()) other_->signal(SIGTERM);
        (void)other_->wait();
        other_.reset();
    }
    bool waitFor(const std::function<bool()>& condition, double seconds, std::condition_variable& changed,
                 std::mutex& lock) override {
        // Re-checked at least every 50 ms too: a change of the server has no recorder to notify.
        const auto deadline =
            std::chrono::steady_clock::now() +
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
        std::unique_lock guard(lock);
        // The condition runs with the lock held and is tried before the deadline is looked at, so
        // it is tested at least once even for a wait of 0 seconds.
        while (!condition()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) return false;
            // The smaller of the two times keeps the last wait from running past the deadline.
            changed.wait_until(guard, std::min(deadline, now + std::chrono::milliseconds(50)));
        }
        return true;
    }
    bool canRemoveMicrophone() override { return true; }
    std::string removableMicrophone() override {
        // The process id keeps test processes running side by side on one server from choosing the
        // same name.
        const std::string name = "lanternfly_contract_" + std::to_string(::getpid());
        module_.emplace("module-remap-source",
                        std::vector<std::string>{"master=" + sink_ + ".monitor", "source_name=" + name});
        return name;
    }
    void removeMicrophone() override {
        if (module_) module_->unload();
    }

private:
    // 16-bit mono 48 kHz, in a file of this process's.
    std::string wave(const std::vector<float>& samples) {
        // The count of files made so far tells this process's files apart: -0, then -1. It works
        // because files_ never shrinks.
        const std::string path = Files::folder(Files::Folder::temporary).string() + "/lanternfly-sound-" +
                                 std::to_string(::getpid()) + "-" + std::to_string(files_.size()) + ".wav";
        // Writes the lowest byte first, as the format wants on any machine: 48000 is BB80 in
        // hexadecimal and goes out in four bytes as 80 BB 00 00.
        auto le = [](std::string& out, std::uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        };
        std::string out = "RIFF";
        // The size of all that follows this field: 36 bytes of headers and 2 for each sample, so
        // 96036 for one second.
        le(out, 36 + 2 * static_cast<std::uint32_t>(samples.size()), 4);
        out += "WAVEfmt ";
        // Value and width in bytes of each format field. They must agree with each other: 48000
        // samples of 2 bytes make 96000 bytes a second.
        for (auto [v, n] : {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {48000u, 4}, {96000u, 4}, {2u, 2}, {16u, 2}})
            le(out, v, n);
        out += "data";
        le(out, 2 * static_cast<std::uint32_t>(samples.size()), 4);
        // Samples are expected between -1 and 1: 0.2 becomes 6553. Going through the signed type
        // first keeps a negative sample's bit pattern, so -1 is written as FF FF.
        for (float s : samples)
            le(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767))), 2);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a player opens it.
        std::ofstream(path, std::ios::binary) << out;
        files_.push_back(path);
        return path;
    }
    Process::Child paplay(const std::string& file) {
        return Process::spawn({.program = "/usr/bin/paplay", .arguments = {"--device=" + sink_, file}});
    }

    std::string sink_;
    std::optional<SoundTesting::LoadedModule> module_;
    std::vector<std::string> files_;
    std::vector<Process::Child> sayers_;
    std::optional<Process::Child> other_;
    std::shared_ptr<AudioCapture> capture_ = makeAudioCapture();
    std::shared_ptr<AudioPlayback> playback_ = makeAudioPlayback();
};

std::unique_ptr<Contract::AudioHarness> makeSoundServer() { return std::make_unique<SoundServerHarness>(); }

// The microphone hears the sink's monitor, so what this machine plays
// reaches it at once and as loud; with voice processing it is taken out.
TEST(SoundServerEcho, VoiceProcessingTakesWhatThisMachinePlaysOutOfTheMicrophone) {
    SoundServerHarness harness;
    if (auto why = harness.missing()) GTEST_SKIP() << *why;
    auto capture = harness.capture();
    Contract::BlockRecorder plain;
    Contract::BlockRecorder processed;
    // Both sessions record the same sound at the same time, so their powers can be compared
    // directly. Each recorder gets its format after the start, when the session knows it.
    auto plainSession = capture->start(plain.request(false));
    plain.setFormat(plainSession->format());
    auto processedSession = capture->start(processed.request(true));
    processed.setFormat(processedSession->format());
    ASSERT_TRUE(processedSession->voiceProcessingActive());
    EXPECT_EQ(processedSession->format(), (AudioStreamFormat{.sampleRate = 48000, .channels = 1}));

    harness.say(SoundTesting::babble(48000 * 4, 48000, 7));
    // Half a second more than the 4 seconds played, so the recordings reach past the end of the
    // sound: 216000 samples at 48 kHz.
    const auto enough = static_cast<std::size_t>(48000 * 4.5);
    ASSERT_TRUE(
        harness.waitFor([&] { return processed.samples.size() >= enough; }, 20, processed.changed, processed.lock));
    // The plain session may run at another rate, so the count is scaled to it: at 44100 Hz it
    // needs 198450 samples.
    ASSERT_TRUE(harness.waitFor([&] { return plain.samples.size() >= enough * plain.format.sampleRate / 48000; }, 20,
                                plain.changed, plain.lock));
    // Both are stopped before their samples are read, since the reading below takes no lock.
    plainSession->stop();
    processedSession->stop();
    // Over the whole recording, adapting included.
    const double heard = SoundTesting::power(plain.samples, 0, plain.samples.size());
    const double left = SoundTesting::power(processed.samples, 0, processed.samples.size());
    // Without this floor a silent microphone would leave the ratio below without meaning.
    ASSERT_GT(heard, 1e-4) << "the microphone heard nothing";
    // Negative when sound was taken out: a tenth of the power left is -10 dB and passes the limit
    // of -8, while half is about -3 and fails.
    const double attenuation = 10 * std::log10(left / heard);
    RecordProperty("attenuation_dB", std::to_string(attenuation));
    EXPECT_LT(attenuation, -8) << "heard " << heard << ", left " << left;
}

TEST(LinuxSoundAbsent, WithoutAServerNothingStartsAndNothingIsListed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so the changed server address does not reach the
    // other tests. The child's exit code carries the result back.
    EXPECT_EXIT(
        {
            ::setenv("PULSE_SERVER", "unix:/nonexistent/lanternfly-test-sound", 1);
            bool ok = soundServerMissing().has_value() && makeAudioCapture()->inputDevices().empty() &&
                      makeAudioPlayback()->streams().empty() && makeAudioPlayback()->makePlayer("") == nullptr;
            try {
                (void)makeAudioCapture()->start({});
                // Reached only when the start did not throw, which is a failure here.
                ok = false;
            } catch (const AudioCaptureError&) {}
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SoundServerSynthesis, AReplySpokenIntoTheNullSinkIsHeardOnItsMonitor) {
    if (auto why = SoundTesting::serverMissing()) GTEST_SKIP() << "no speech here: " << *why;
    if (auto why = speechMissing()) GTEST_SKIP() << "no speech here: " << *why;
    auto speech = makeSpeechSynthesis(makeAudioPlayback());
    std::string voice;
    // The first English voice is a fallback that any en-US voice replaces: from en-GB, en-US,
    // en-AU the loop ends with en-US.
    for (const auto& v : speech->voices())
        if (v.language == "en-US" || (voice.empty() && v.language.starts_with("en"))) voice = v.identifier;
    ASSERT_FALSE(voice.empty());
    // The default microphone of the tests' server is the null sink's monitor.
    auto capture = makeAudioCapture();
    Contract::BlockRecorder heard;
    // Recording begins before the speech, so even a short reply cannot be over before anyone
    // listens.
    auto session = capture->start(heard.request());
    heard.setFormat(session->format());
    Contract::WatchRecorder<SpeechEnded> ends;
    auto synthesizer = speech->makeSynthesizer(ends.runLoop(), ends.handler());
    const auto said = std::make_shared<const SpeechUtterance>(
        SpeechUtterance{.text = "The file is saved in your documents folder.", .voice = voice});
    synthesizer->speak(said);
    ASSERT_TRUE(ends.waitFor(1));
    EXPECT_EQ(ends.values()[0].how, SpeechEnd::finished);
    std::unique_lock guard(heard.lock);
    // The end of the speech may be told before its last blocks reach the recorder, so the loudness
    // is waited for, not read once.
    EXPECT_TRUE(heard.changed.wait_for(guard, std::chrono::seconds(10), [&] { return heard.loudest > 0.01f; }))
        << "loudest block " << heard.loudest;
}

TEST(SoundServerSynthesis, DroppingTheSynthesizerWhileItPlaysEndsItsSound) {
    if (auto why = SoundTesting::serverMissing()) GTEST_SKIP() << "no speech here: " << *why;
    if (auto why = speechMissing()) GTEST_SKIP() << "no speech here: " << *why;
    auto playback = makeAudioPlayback();
    auto speech = makeSpeechSynthesis(playback);
    const auto voices = speech->voices();
    ASSERT_FALSE(voices.empty());
    Contract::BlockRecorder changes;  // only its lock and condition
    Contract::WatchRecorder<PlaybackChange> watched;
    // Wakes the waits below at each playback change; what changed is read from the stream list,
    // not from the notice.
    auto watch = playback->watch(watched.runLoop(), [&](const PlaybackChange&) { changes.changed.notify_all(); });
    // The speech plays through this process's own playback, so its stream is known by this
    // process's id.
    const auto own = static_cast<pid_t32>(::getpid());
    const auto playing = [&] {
        for (const auto& stream : playback->streams())
            if (stream.pid == own) return true;
        return false;
    };
    const auto waitUntil = [&](const std::function<bool()>& condition) {
        std::unique_lock guard(changes.lock);
        return changes.changed.wait_for(guard, std::chrono::seconds(20), [&] {
            // The lock is given up while the condition asks playback for its streams, and taken
            // again before returning, as the wait requires it held.
            guard.unlock();
            const bool met = condition();
            guard.lock();
            return met;
        });
    };
    Contract::WatchRecorder<SpeechEnded> ends;
    auto synthesizer = speech->makeSynthesizer(ends.runLoop(), ends.handler());
    // Long enough that the speech is still going when the synthesizer is dropped; a short text
    // could end by itself and prove nothing.
    std::string text;
    for (int i = 0; i < 20; ++i) text += "This sentence keeps the voice busy for a good while. ";
    synthesizer->speak(
        std::make_shared<const SpeechUtterance>(SpeechUtterance{.text = text, .voice = voices.front().identifier}));
    ASSERT_TRUE(waitUntil(playing)) << "the speech never played";
    // Dropping the last reference is the whole stop request; nothing is cancelled beforehand.
    synthesizer.reset();
    EXPECT_TRUE(waitUntil([&] { return !playing(); }));
    // A dropped synthesizer tells no end, neither finished nor otherwise.
    EXPECT_TRUE(ends.values().empty());
}

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(SoundServer, AudioContract,
                         ::testing::Values(AudioHarnessFactory(ToviPlatform::Linux::makeSoundServer)));
}  // namespace ToviPlatform::Contract
