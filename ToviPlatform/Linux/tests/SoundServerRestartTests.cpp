// Playback across a sound server that goes away, and one that comes back,
// on a PulseAudio server of the test's own that it ends and starts again.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "ToviPlatform/Linux/PulseSound.h"
#include "ToviPlatform/Linux/tests/SoundClips.h"
#include "ToviPlatform/Linux/tests/SoundServerTools.h"
#include "ToviPlatform/System/Process.h"

namespace ToviPlatform::Linux {
namespace {

// Until `holds`, in real time (the server's own pace), at most 20 s.
template <class Holds>
bool within(Holds holds) {
    for (int i = 0; i < 2000; ++i) {
        if (holds()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return holds();
}

// In a child process of the test's own, whose PULSE_SERVER is the own
// server's: 0 when a player stopped after its server went ends cleanly and,
// when the server comes back, the facility plays on it; 2 when nothing
// could be set up, 1 when the facility does not play again.
int stopAfterTheServerWent(bool comesBack) {
    const auto folder = std::filesystem::temp_directory_path() / ("lanternfly-restart-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    int result = 2;
    {
        SoundTesting::OwnServer server(folder, "restart_out");
        ::setenv("PULSE_SERVER", server.address().c_str(), 1);
        const std::string tone =
            SoundClips::wav(std::vector<float>(static_cast<std::size_t>(SoundClips::rate * 20), 0.1f));
        auto playback = makeAudioPlayback();
        auto player = server.start() ? playback->makePlayer(tone) : nullptr;
        if (player) player->play();
        if (player && within([&] { return player->isPlaying(); })) {
            server.end();
            if (within([&] { return !player->isPlaying(); })) {
                // The facility finds its connection gone and makes another.
                const bool back = comesBack && server.start();
                (void)playback->streams();
                player->stop();
                player->stop();
                player.reset();
                result = 0;
                if (back) {
                    auto again = playback->makePlayer(tone);
                    if (again) again->play();
                    result = again && within([&] { return again->isPlaying(); }) ? 0 : 1;
                    if (again) again->stop();
                } else if (comesBack) {
                    result = 2;
                }
            }
        }
    }
    std::filesystem::remove_all(folder);
    return result;
}

class SoundServerRestart : public ::testing::TestWithParam<bool> {};

// A player stopped after its server went, whose stream belongs to a
// connection the facility has replaced or dropped, ends cleanly (the
// address sanitizer of the dev build watches the stop), and the facility
// plays again on a server that came back.
TEST_P(SoundServerRestart, AStopAfterTheServerWentEndsCleanly) {
    if (auto why = SoundTesting::OwnServer::missing()) GTEST_SKIP() << *why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool comesBack = GetParam();
    EXPECT_EXIT(std::_Exit(stopAfterTheServerWent(comesBack)), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Server, SoundServerRestart, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ComesBack" : "StaysAway"; });

}  // namespace
}  // namespace ToviPlatform::Linux
