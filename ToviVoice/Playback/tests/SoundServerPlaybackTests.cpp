// The playback monitor on the tests' sound server: a paplay child playing
// on the default output is another process playing, seen by the look its
// notification brings forward (on another output it would wait for the
// quiet poll).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/tests/SoundServerTools.h"
#include "ToviPlatform/System/Files.h"
#include "ToviVoice/Playback/PlaybackMonitor.h"

namespace ToviVoice {
namespace {

namespace Sound = ToviPlatform::Linux::SoundTesting;
using namespace std::chrono_literals;

TEST(SoundServerPlayback, APaplayChildIsSeenWithinHalfASecond) {
    // A machine without the sound server or sox skips the test instead of failing it.
    if (auto why = Sound::serverMissing()) GTEST_SKIP() << *why;
    if (!std::filesystem::exists("/usr/bin/sox")) GTEST_SKIP() << "no /usr/bin/sox (scripts/setup installs it)";
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const auto folder = ToviPlatform::Files::folder(ToviPlatform::Files::Folder::temporary) /
                        ("lanternfly-playing-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Removes the folder on an early return from a failed ASSERT too. It is declared before the
    // desktop and the monitor, so it runs after both are gone.
    struct Cleanup {
        std::filesystem::path folder;
        ~Cleanup() { std::filesystem::remove_all(folder); }
    } cleanup{folder};
    // The tone lasts 3 s, well beyond the 500 ms allowed, so it should still be playing when
    // isPlaying() is checked.
    const auto tone = (folder / "tone.wav").string();
    (void)Sound::programOutput(
        "/usr/bin/sox", {"-n", "-r", "48000", "-c", "1", "-b", "16", tone, "synth", "3", "sine", "440", "vol", "0.1"});
    ToviPlatform::ScopedDesktop scoped(ToviPlatform::Linux::hostDesktop(folder / "preferences"));
    auto& time = ToviCore::systemTime();
    std::mutex lock;
    std::condition_variable changed;
    std::optional<std::chrono::steady_clock::time_point> seen;
    SystemPlaybackMonitor monitor(time.clock, time.sleeper);
    monitor.setOnChange([&](bool playing) {
        std::lock_guard guard(lock);
        // Keeps the time of the first true alone; a later call for another player must not move
        // it.
        if (playing && !seen) seen = std::chrono::steady_clock::now();
        changed.notify_all();
    });
    monitor.start();
    // Taken before the child is spawned, so its start-up counts towards the half second.
    const auto started = std::chrono::steady_clock::now();
    auto player = ToviPlatform::Process::spawn({.program = "/usr/bin/paplay", .arguments = {tone}});
    {
        std::unique_lock guard(lock);
        // The long wait tells a player that is not seen at all from one seen too late, which the
        // next check catches.
        ASSERT_TRUE(changed.wait_for(guard, 10s, [&] { return seen.has_value(); }));
        EXPECT_LT(*seen - started, 500ms);
    }
    EXPECT_TRUE(monitor.isPlaying());
    monitor.stop();
    player.signal(SIGTERM);
    (void)player.wait();
}

}  // namespace
}  // namespace ToviVoice
