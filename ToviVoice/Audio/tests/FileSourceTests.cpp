/*
 * Plays scripted segments and a small wave file through FileSource on a clock moved by hand, so
 * pacing is tested without real waiting. Delivered gathers the buffers and the end report from the
 * callbacks, and run() moves the clock one tick at a time. The tests wait on the condition
 * variable before they check totals, since a callback may come after the clock has moved.
 */
#include "ToviVoice/Audio/FileSource.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>

#include "ToviPlatform/System/Files.h"
#include "ToviTesting/ManualClock.h"

namespace ToviVoice {
namespace {

using namespace std::chrono_literals;

// The callbacks fill this under the lock while a test waits on `changed`. Attach it before
// start(), or the first buffers are missed.
struct Delivered {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::size_t> sizes;
    std::vector<float> samples;
    // A count rather than a flag, so a second end report would show.
    int finished = 0;

    void attach(FileSource& source) {
        source.setOnBuffer([this](const PCMBuffer& b) {
            std::lock_guard guard(lock);
            sizes.push_back(b.frameLength());
            samples.insert(samples.end(), b.floatChannel(0), b.floatChannel(0) + b.frameLength());
            changed.notify_all();
        });
        source.setOnFinished([this] {
            std::lock_guard guard(lock);
            ++finished;
            changed.notify_all();
        });
    }
    std::size_t total() {
        std::lock_guard guard(lock);
        return samples.size();
    }
};

// Steps the clock a tick at a time, each once the player sleeps (or has ended).
void run(ToviTesting::ManualClock& clock, const FileSource& source, double seconds) {
    const double period = source.tickPeriod();
    // The small margin keeps rounding in the summed periods from adding a step: 0.2 s at 0.01 s
    // makes 20 steps.
    for (double t = 0; t < seconds - 1e-9; t += period) {
        // The clock moves only once the player sleeps on it, so each step meets a waiting player.
        // A player that has ended will not sleep again, hence the check of isPlaying(). 200 tries
        // of 0.05 s bound the wait to about 10 s.
        for (int tries = 0; !clock.waitForSleepers(1, 0.05); ++tries) {
            if (!source.isPlaying()) return;
            ASSERT_LT(tries, 200) << "the player neither sleeps nor ends";
        }
        clock.advance(period);
    }
}

// Writes a mono 16-bit PCM wave file and returns its path. The process id in the name keeps test
// processes running side by side apart.
std::string writeWave(const std::string& name, std::uint32_t rate, std::size_t frames) {
    const auto path = (ToviPlatform::Files::folder(ToviPlatform::Files::Folder::temporary) /
                       ("lanternfly-" + std::to_string(::getpid()) + "-" + name))
                          .string();
    // Appends the low n bytes of v, lowest first, as the wave format wants them.
    auto le = [](std::string& out, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    std::string out = "RIFF";
    // The size of all that follows this field: 36 header bytes and two bytes a frame, so 4836 for
    // 2400 frames.
    le(out, 36 + 2 * static_cast<std::uint32_t>(frames), 4);
    out += "WAVEfmt ";
    // In order: length of this chunk, PCM, one channel, sample rate, bytes per second, bytes per
    // frame, bits per sample.
    le(out, 16, 4), le(out, 1, 2), le(out, 1, 2), le(out, rate, 4), le(out, rate * 2, 4), le(out, 2, 2), le(out, 16, 2);
    out += "data";
    le(out, 2 * static_cast<std::uint32_t>(frames), 4);
    // 8192 / 32768 = 0.25, the level the playback test looks for.
    for (std::size_t i = 0; i < frames; ++i) le(out, 8192, 2);
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // path is returned.
    std::ofstream(path, std::ios::binary) << out;
    return path;
}

TEST(FileSource, RendersSilenceAndNoiseOfTheAskedLevel) {
    ToviTesting::ManualClock clock;
    FileSource source({FileSource::Silence{0.5}, FileSource::Noise{0.25, 0.1f}}, 16000, 1, 0.02, clock, clock);
    const auto& s = source.samples();
    // 0.5 s and 0.25 s at 16000 make 8000 + 4000 samples; the noise starts at index 8000.
    ASSERT_EQ(s.size(), 12000u);
    EXPECT_TRUE(std::all_of(s.begin(), s.begin() + 8000, [](float x) { return x == 0; }));
    EXPECT_TRUE(std::all_of(s.begin() + 8000, s.end(), [](float x) { return std::abs(x) <= 0.1732f; }));
}

TEST(FileSource, AFileIsPacedInChunksByTheClockAndEndsOnce) {
    ToviTesting::ManualClock clock;
    const auto path = writeWave("paced.wav", 48000, 2400);  // 50 ms
    FileSource source(path, 0, 0, 1, clock, clock);
    // Removed before playback: once built, the source must do without the file.
    ToviPlatform::Files::remove(path);
    EXPECT_DOUBLE_EQ(source.chunkSeconds(), 0.02);
    EXPECT_DOUBLE_EQ(source.tickPeriod(), 0.01);
    EXPECT_NEAR(source.duration(), 0.05, 1e-3);
    Delivered got;
    got.attach(source);
    source.start();
    source.start();  // playing: nothing
    run(clock, source, 0.2);
    std::unique_lock guard(got.lock);
    ASSERT_TRUE(got.changed.wait_for(guard, 10s, [&] { return got.finished == 1; }));
    ASSERT_GE(got.sizes.size(), 3u);
    // 0.02 s at 48000 is 960 frames, so 2400 frames go out as 960, 960 and 480.
    EXPECT_EQ(got.sizes[0], 960u);
    EXPECT_EQ(got.sizes.back(), got.samples.size() - 960 * (got.sizes.size() - 1));  // the shorter rest
    EXPECT_EQ(got.samples.size(), source.samples().size());
    EXPECT_NEAR(got.samples[100], 0.25f, 0.01f);
    EXPECT_FALSE(source.isPlaying());
}

TEST(FileSource, FasterSpeedPlaysInLessTimeAndALateTickCatchesUp) {
    ToviTesting::ManualClock clock;
    FileSource source({FileSource::Silence{1.5}}, 16000, 3, 0.02, clock, clock);
    EXPECT_DOUBLE_EQ(source.tickPeriod(), 0.003);
    Delivered got;
    got.attach(source);
    source.start();
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(0.25);  // one late tick: 0.75 s of audio due, 37 whole chunks of 320
    std::unique_lock guard(got.lock);
    // 0.25 s at speed 3 is 12000 samples, or 37.5 chunks. The half chunk has to wait, which leaves
    // 37 × 320 = 11840.
    ASSERT_TRUE(got.changed.wait_for(guard, 10s, [&] { return got.samples.size() >= 37 * 320; }));
    EXPECT_EQ(got.samples.size(), 37u * 320);
    // The buffer callback takes this lock, so holding it would keep the player from going on to
    // its next sleep.
    guard.unlock();
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(0.25);  // 0.5 s of wall-clock time in all: the whole 1.5 s
    guard.lock();
    ASSERT_TRUE(got.changed.wait_for(guard, 10s, [&] { return got.finished == 1; }));
    EXPECT_EQ(got.samples.size(), 24000u);
}

TEST(FileSource, RestartBeginsAgainFromTheFirstSample) {
    ToviTesting::ManualClock clock;
    FileSource source({FileSource::Silence{1.0}}, 16000, 1, 0.02, clock, clock);
    Delivered got;
    got.attach(source);
    source.start();
    run(clock, source, 0.1);
    source.restart();
    ASSERT_TRUE(clock.waitForSleepers(1));
    // Counted after the restart, with the player asleep and the clock still. From here the full
    // second must come again: 16000 samples on top of what the first 0.1 s delivered.
    const auto before = got.total();
    run(clock, source, 1.1);
    std::unique_lock guard(got.lock);
    ASSERT_TRUE(got.changed.wait_for(guard, 10s, [&] { return got.finished == 1; }));
    EXPECT_EQ(got.samples.size(), before + 16000);
}

TEST(FileSource, AScriptThatCannotBeRenderedMakesNoSource) {
    ToviTesting::ManualClock clock;
    EXPECT_THROW(FileSource("/nonexistent/lanternfly.wav", 0, 0, 1, clock, clock), ToviPlatform::Files::FileError);
    const auto junk = writeWave("junk.wav", 0, 10);  // a sample rate of 0: no sound
    try {
        // Caught by hand because the message is checked too: it names the file without its folder.
        FileSource source(junk, 0, 0, 1, clock, clock);
        ADD_FAILURE() << "rendered";
    } catch (const AudioSourceError& error) {
        EXPECT_EQ(error.description(), "Could not read lanternfly-" + std::to_string(::getpid()) + "-junk.wav.");
    }
    ToviPlatform::Files::remove(junk);
    EXPECT_THROW(FileSource({FileSource::Silence{-1}}, 16000, 1, 0.02, clock, clock), AudioSourceError);
    EXPECT_THROW(FileSource({FileSource::Noise{1, -0.1f}}, 16000, 1, 0.02, clock, clock), AudioSourceError);
    // The type is spelled out because a bare {} could also stand for the path of the other
    // constructor. The speed of 0 is refused here, and below a chunk of 0.00001 s, which is 0.16
    // of a sample at 16000.
    EXPECT_THROW(FileSource(std::vector<FileSource::Segment>{}, 16000, 0, 0.02, clock, clock), AudioSourceError);
    EXPECT_THROW(FileSource(std::vector<FileSource::Segment>{}, 16000, 1, 0.00001, clock, clock), AudioSourceError);
}

}  // namespace
}  // namespace ToviVoice
