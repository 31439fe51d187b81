/*
 * Runs MicrophoneSource against a simulated desktop with microphones that can be added, removed or
 * cut off, on a clock moved by hand. The fixture installs that desktop before each test makes its
 * source, and Collector gathers buffers and problems from the callbacks. The tests cover plain
 * delivery, the fallbacks that are reported but not fatal, the fatal end, and what is left after
 * stop or destruction.
 */
#include "ToviVoice/Audio/MicrophoneSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>

#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviVoice {
namespace {

using namespace std::chrono_literals;

// What a source delivered and reported, waited on with a generous bound.
struct Collector {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<float> samples;
    std::vector<double> rates;
    // Each message with its fatal flag, in the order reported.
    std::vector<std::pair<std::string, bool>> problems;

    void attach(MicrophoneSource& source) {
        source.setOnBuffer([this](const PCMBuffer& buffer) {
            std::lock_guard guard(lock);
            samples.insert(samples.end(), buffer.floatChannel(0), buffer.floatChannel(0) + buffer.frameLength());
            rates.push_back(buffer.format().sampleRate);
            changed.notify_all();
        });
        source.setOnProblem([this](const std::string& message, bool fatal) {
            std::lock_guard guard(lock);
            problems.emplace_back(message, fatal);
            changed.notify_all();
        });
    }
    // The condition runs with the lock held, so it reads the fields directly and must not lock
    // again. It is checked at once, after each notification and at the time-out; false means it
    // still did not hold after 10 s.
    bool waitFor(const std::function<bool()>& condition) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 10s, condition);
    }
};

class MicrophoneSourceTest : public ::testing::Test {
protected:
    // Scene(), not Scene{}: of the latter GCC 12 at -O3 warns falsely (maybe-uninitialized, its maps).
    MicrophoneSourceTest() : sim(clock, ToviSim::Scene()), scoped(sim.desktop()) {}
    // Moves the clock on in 10 ms steps, each settled on this thread.
    void run(double seconds) {
        // Adding 0.5 rounds to the nearest step: 0.29 × 100 falls just below 29 in a double and
        // would otherwise be cut to 28.
        for (int i = 0; i < static_cast<int>(seconds * 100 + 0.5); ++i) {
            clock.advance(0.01);
            (void)sim.desktop()->audioPlayback().streams();
        }
    }

    // The order of these members matters: sim is built on the clock and scoped on the desktop of
    // sim, and they are destroyed in reverse.
    ToviTesting::ManualClock clock;
    ToviSim::SimDesktop sim;
    ToviPlatform::ScopedDesktop scoped;
    Collector got;
};

TEST_F(MicrophoneSourceTest, DeliversMonoFloatBuffersAtTheCaptureRate) {
    // Stereo 16-bit at 44100, so both the sample type and the channel count differ from what the
    // source delivers, while the rate must stay.
    sim.addMicrophone(
        {.device = {.uid = "usb", .name = "USB"},
         .format = {.sampleRate = 44100, .channels = 2, .sampleType = ToviPlatform::AudioSampleType::int16}});
    auto source = MicrophoneSource::make(false, "usb");
    got.attach(*source);
    source->start();
    // 4410 samples are 0.1 s at 44100, the time the clock then runs.
    sim.sayIntoMicrophone(std::vector<float>(4410, 0.5f));
    run(0.1);
    ASSERT_TRUE(got.waitFor([&] { return got.samples.size() >= 4410; }));
    std::lock_guard guard(got.lock);
    EXPECT_EQ(got.rates.front(), 44100);
    // The sample has been through 16 bits, so it is compared with a tolerance.
    EXPECT_NEAR(got.samples.front(), 0.5f, 1e-3);
    EXPECT_TRUE(got.problems.empty());
    EXPECT_FALSE(source->cancelsEcho());
}

TEST_F(MicrophoneSourceTest, AChosenDeviceThatIsNotThereFallsBackToTheDefaultSayingSo) {
    auto source = MicrophoneSource::make(false, "gone");
    got.attach(*source);
    source->start();
    run(0.05);
    // Waits for the report and for sound: the fallback has to deliver, not just complain.
    ASSERT_TRUE(got.waitFor([&] { return !got.problems.empty() && !got.samples.empty(); }));
    std::lock_guard guard(got.lock);
    // Exactly one problem, and not a fatal one, since capture goes on.
    EXPECT_EQ(got.problems, (std::vector<std::pair<std::string, bool>>{{MicrophoneSource::deviceNotConnected, false}}));
}

TEST_F(MicrophoneSourceTest, VoiceProcessingThatCannotRunFallsBackOnceWithoutIt) {
    sim.setVoiceProcessingAvailable(false);
    auto source = MicrophoneSource::make(true);
    got.attach(*source);
    source->start();
    source->start();  // running: nothing more
    ASSERT_TRUE(got.waitFor([&] { return !got.problems.empty(); }));
    EXPECT_FALSE(source->cancelsEcho());
    EXPECT_TRUE(source->isRunning());
    std::lock_guard guard(got.lock);
    // The whole list is compared, so a second report, from the repeated start() for instance,
    // would fail here.
    EXPECT_EQ(got.problems, (std::vector<std::pair<std::string, bool>>{{MicrophoneSource::noEchoCancellation, false}}));
}

TEST_F(MicrophoneSourceTest, VoiceProcessingThatRunsCancelsEchoAndKeepsItsStateAfterStop) {
    auto source = MicrophoneSource::make(true);
    source->start();
    EXPECT_TRUE(source->cancelsEcho());
    source->stop();
    EXPECT_FALSE(source->isRunning());
    EXPECT_EQ(source->droppedFrames(), 0u);
    // Both this and the tap format are read after stop(): they still describe the capture that has
    // ended.
    EXPECT_TRUE(source->voiceProcessingActive());
    ASSERT_TRUE(source->tapFormat().has_value());
    EXPECT_EQ(source->tapFormat()->sampleRate, 48000);
    EXPECT_EQ(sim.capturesRunning(), 0u);
}

TEST_F(MicrophoneSourceTest, AnInterruptedCaptureIsBuiltAgainOrStopsWithAFatalProblem) {
    sim.addMicrophone({.device = {.uid = "usb", .name = "USB"}});
    auto source = MicrophoneSource::make(false, "usb");
    got.attach(*source);
    source->start();
    sim.removeMicrophone("usb");  // built again on the default input
    ASSERT_TRUE(got.waitFor([&] { return !got.problems.empty(); }));
    // The problem may be reported before the new capture runs, so that is waited for separately.
    ASSERT_TRUE(got.waitFor([&] { return sim.capturesRunning() == 1; }));
    sim.setSoundServerDown(true);  // nothing to build on (and the chosen device not there again)
    // The list already holds the first problem, so back() is valid here.
    ASSERT_TRUE(got.waitFor([&] { return got.problems.back().second; }));
    EXPECT_FALSE(source->isRunning());
    std::lock_guard guard(got.lock);
    // Only the first and last problems are compared, because the missing device may be reported
    // again in between.
    EXPECT_EQ(got.problems[0], (std::pair<std::string, bool>{MicrophoneSource::deviceNotConnected, false}));
    EXPECT_EQ(got.problems.back(),
              (std::pair<std::string, bool>{
                  std::string(MicrophoneSource::stoppedWorking) + "Nothing serves sound here.", true}));
}

TEST_F(MicrophoneSourceTest, DroppingARunningSourceEndsItsCaptureAndReader) {
    auto source = MicrophoneSource::make(false);
    got.attach(*source);
    source->start();
    run(0.05);
    ASSERT_TRUE(got.waitFor([&] { return !got.samples.empty(); }));
    source.reset();
    // Checked without waiting: the destructor must have ended the capture by the time reset()
    // returns.
    EXPECT_EQ(sim.capturesRunning(), 0u);
    // The lambda holds the lock just for this reading. Held during run(), it would block a late
    // callback instead of letting its samples show in the count.
    const auto before = [&] {
        std::lock_guard guard(got.lock);
        return got.samples.size();
    }();
    // Another 0.1 s of simulated sound, which nobody may deliver any more.
    run(0.1);
    std::lock_guard guard(got.lock);
    EXPECT_EQ(got.samples.size(), before);
}

}  // namespace
}  // namespace ToviVoice
