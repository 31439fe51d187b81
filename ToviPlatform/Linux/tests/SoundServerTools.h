#pragma once
// For the tests on the sound server scripts/with-sound-server starts: a
// program's output, and a null sink of a test's own heard through a source
// remapped from its monitor (so tests running at once never hear each
// other), both unloaded when it goes.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Linux/PulseSound.h"
#include "ToviPlatform/Linux/SphinxSpeech.h"
#include "ToviPlatform/System/Process.h"

namespace ToviPlatform::Linux::SoundTesting {

// Speech-like sound, the same for the same seed: noise, low-passed, in
// syllables of about 0.2 s, at most 0.5.
inline std::vector<float> babble(std::size_t count, int rate, std::uint32_t seed) {
    std::vector<float> out(count);
    float low = 0;
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float white = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * 2 - 1;
        low += 0.25f * (white - low);
        const double t = static_cast<double>(i) / rate;
        const double syllable = std::max(0.0, std::sin(2 * M_PI * 2.5 * t + seed % 3));
        out[i] = static_cast<float>(0.5 * low * syllable);
    }
    return out;
}

// The mean power of samples [from, to).
inline double power(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    to = std::min(to, samples.size());
    if (to <= from) return 0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return sum / static_cast<double>(to - from);
}

// Why these tests cannot run here; none when they can.
// Why speech cannot be made and recognised at test time: the speech model,
// espeak-ng or sox missing; none when all are there.
inline std::optional<std::string> speechToolsMissing() {
    if (auto why = speechModelMissing()) return why;
    for (const char* tool : {"/usr/bin/espeak-ng", "/usr/bin/sox"})
        if (!std::filesystem::exists(tool)) return std::string("no ") + tool + " (scripts/setup installs it)";
    return std::nullopt;
}

inline std::optional<std::string> serverMissing() {
    const char* sink = std::getenv("LANTERNFLY_TEST_SOUND_SINK");
    if (!sink || !*sink)
        return std::string(
            "no sound server of the tests' own; scripts/test runs these tests with one "
            "(scripts/with-sound-server)");
    if (!std::ifstream("/usr/bin/paplay") || !std::ifstream("/usr/bin/pactl"))
        return std::string("no /usr/bin/paplay or /usr/bin/pactl (pulseaudio-utils)");
    return std::nullopt;
}

// What the program wrote to its standard output, once it has ended.
inline std::string programOutput(const std::string& program, std::vector<std::string> arguments) {
    auto pipe = Process::openPipe();
    auto child = Process::spawn({.program = program, .arguments = std::move(arguments), .output = pipe.write.fd()});
    pipe.write.close();
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe.read.fd(), buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    (void)child.wait();
    return out;
}

// Sentences spoken by espeak-ng in `voice` into one 48 kHz file, each with
// a quiet second before it and two after; the folder goes with the track.
class SpokenTrack {
public:
    SpokenTrack(const std::string& tag, const std::vector<std::string>& sentences,
                const std::string& voice = "en-us+f2")
        : folder_(std::filesystem::temp_directory_path() / ("lanternfly-" + tag + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder_);
        std::vector<std::string> padded;
        for (const auto& sentence : sentences) {
            const std::string name = (folder_ / ("said-" + std::to_string(padded.size()))).string();
            (void)programOutput("/usr/bin/espeak-ng", {"-v", voice, "-s", "165", "-w", name + ".wav", sentence});
            padded.push_back(name + "-padded.wav");
            (void)programOutput("/usr/bin/sox",
                                {name + ".wav", "-r", "48000", "-b", "16", padded.back(), "pad", "1.0", "2.0"});
            starts_.push_back(length_ + 1.0);
            length_ += std::stod(programOutput("/usr/bin/soxi", {"-D", padded.back()}));
        }
        padded.push_back(file());
        (void)programOutput("/usr/bin/sox", padded);
    }
    ~SpokenTrack() { std::filesystem::remove_all(folder_); }
    SpokenTrack(const SpokenTrack&) = delete;
    SpokenTrack& operator=(const SpokenTrack&) = delete;
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
    [[nodiscard]] std::string file() const { return (folder_ / "all.wav").string(); }
    // Seconds into the track where sentence `index` begins to be said.
    [[nodiscard]] double start(std::size_t index) const { return starts_.at(index); }

private:
    std::filesystem::path folder_;
    std::vector<double> starts_;
    double length_ = 0;
};

// A module of the server, unloaded when the handle goes.
class LoadedModule {
public:
    LoadedModule(const std::string& name, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"load-module", name});
        const auto out = programOutput("/usr/bin/pactl", std::move(arguments));
        index_ = out.substr(0, out.find('\n'));
    }
    ~LoadedModule() { unload(); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    void unload() {
        if (index_.empty()) return;
        (void)programOutput("/usr/bin/pactl", {"unload-module", index_});
        index_.clear();
    }
    [[nodiscard]] bool loaded() const { return !index_.empty(); }

private:
    std::string index_;
};

// A sink of this test's own and the microphone that hears it.
class OwnSink {
public:
    explicit OwnSink(const std::string& tag)
        : sink_("lanternfly_" + tag + "_" + std::to_string(::getpid())),
          microphone_(sink_ + "_mic"),
          sinkModule_("module-null-sink", {"sink_name=" + sink_}),
          sourceModule_("module-remap-source", {"master=" + sink_ + ".monitor", "source_name=" + microphone_}) {}
    [[nodiscard]] const std::string& sink() const { return sink_; }
    [[nodiscard]] const std::string& microphone() const { return microphone_; }
    [[nodiscard]] bool loaded() const { return sinkModule_.loaded() && sourceModule_.loaded(); }

private:
    std::string sink_;
    std::string microphone_;
    LoadedModule sinkModule_;
    LoadedModule sourceModule_;
};

// A PulseAudio server on a socket of its own, in a folder of its own, with
// one null sink (its default), for a test that ends it, starts it again or
// changes what every client of the server would hear.
class OwnServer {
public:
    OwnServer(std::filesystem::path folder, std::string sink) : folder_(std::move(folder)), sink_(std::move(sink)) {}
    ~OwnServer() { end(); }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    // Why no server of a test's own can start here; none when one can.
    [[nodiscard]] static std::optional<std::string> missing() {
        for (const char* tool : {"/usr/bin/pulseaudio", "/usr/bin/pactl"})
            if (!std::filesystem::exists(tool)) return std::string("no ") + tool + " (scripts/setup installs it)";
        return std::nullopt;
    }
    [[nodiscard]] std::string address() const { return "unix:" + (folder_ / "native").string(); }
    [[nodiscard]] const std::string& sink() const { return sink_; }
    // Whether it answers within 20 s.
    bool start() {
        server_.emplace(Process::spawn({
            .program = "/usr/bin/pulseaudio",
            .arguments = {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "--log-target=stderr",
                          "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + (folder_ / "native").string(),
                          "-L", "module-null-sink sink_name=" + sink_},
            .environment =
                {{{"HOME", folder_.string()}, {"XDG_RUNTIME_DIR", folder_.string()}, {"PATH", "/usr/bin:/bin"}}},
        }));
        // Each look is a connection attempt, itself bounded.
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (!soundServerMissing(address())) return true;
            if (!server_->alive()) return false;
            ::usleep(100'000);
        }
        return false;
    }
    void end() {
        if (!server_) return;
        server_->signal(SIGTERM);
        (void)server_->wait();
        server_.reset();
    }
    // What pactl prints, asked of this server.
    [[nodiscard]] std::string pactl(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"--server", address()});
        return programOutput("/usr/bin/pactl", std::move(arguments));
    }

private:
    std::filesystem::path folder_;
    std::string sink_;
    std::optional<Process::Child> server_;
};

}  // namespace ToviPlatform::Linux::SoundTesting
