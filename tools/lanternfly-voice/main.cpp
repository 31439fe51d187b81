// The voice code on this host's sound server, by hand:
//
//   lanternfly-voice capture [seconds]   levels and endpoints of the default microphone
//   lanternfly-voice tones               the five feedback tones, one after another
//   lanternfly-voice playing [seconds]   when other programs start and stop playing sound
//   lanternfly-voice listen [seconds]    the speech listener on the default microphone: its states,
//                                        partial and final utterances (with their timing facts) and
//                                        errors, and a "snap heard" line for each finger snap
//   lanternfly-voice snaps [seconds]     a "snap heard" line for each finger snap heard
//
// Each runs for the seconds given (10 by default) and ends. And requests,
// spoken, run on a desktop:
//
//   lanternfly-voice --desktop this|practice [lanternfly's options]
//                                        each request heard on the microphone runs on that desktop (this
//                                        machine's own apps, or the practice desktop), as lanternfly
//                                        --listen runs it, beside this program
#include <unistd.h>

#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/Programs/ProgramDesktop.h"
#include "ToviVoice/Audio/Level.h"
#include "ToviVoice/Audio/MicrophoneSource.h"
#include "ToviVoice/Endpoint/Endpointer.h"
#include "ToviVoice/Listener/VoiceListener.h"
#include "ToviVoice/Playback/PlaybackMonitor.h"
#include "ToviVoice/Tones/Earcons.h"
#include "Snaps.h"

namespace {

int usage() {
    std::fputs(
        "usage: lanternfly-voice capture [seconds] | tones | playing [seconds] | listen [seconds] | snaps [seconds]\n"
        "       lanternfly-voice --desktop this|practice [--scene NAME] [--model M] [--autonomy A] [--report FILE]\n",
        stderr);
    return 2;
}

// Spoken requests on the desktop the arguments name: this machine's own
// (which must be there, or it says what is missing), or the practice one.
// lanternfly beside this program listens and runs them; it never returns
// unless lanternfly cannot be started.
int spokenRequests(int argc, char** argv) {
    std::optional<ToviPlatform::DesktopKind> desktop;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--desktop") desktop = ToviPlatform::desktopKindFromRaw(argv[i + 1]);
    if (!desktop) {
        std::fputs("lanternfly-voice: --desktop takes this or practice.\n", stderr);
        return 2;
    }
    // This machine's own desktop, or a sentence of what it lacks: never the practice desktop in its place.
    if (*desktop == ToviPlatform::DesktopKind::thisComputer)
        if (const auto missing = ToviPlatform::Linux::whyNoDesktop()) {
            std::fprintf(stderr, "lanternfly-voice: %s\n", missing->c_str());
            return 2;
        }
    std::error_code unknown;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", unknown);
    if (unknown) {
        std::fputs("lanternfly-voice: cannot tell where this program is, so cannot find lanternfly beside it.\n",
                   stderr);
        return 1;
    }
    const std::string program = (self.parent_path() / "lanternfly").string();
    std::vector<std::string> words{program, "--listen"};
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    std::vector<char*> arguments;
    for (auto& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    ::execv(program.c_str(), arguments.data());
    std::fprintf(stderr, "lanternfly-voice: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}

void capture(double seconds) {
    auto source = ToviVoice::MicrophoneSource::make(false);
    std::mutex lock;
    ToviVoice::Endpointer endpointer;
    double audioTime = 0, lastPrinted = -1;
    source->setOnBuffer([&](const ToviVoice::PCMBuffer& buffer) {
        std::lock_guard guard(lock);
        audioTime += static_cast<double>(buffer.frameLength()) / buffer.format().sampleRate;
        const float rms = ToviVoice::Level::rms(buffer);
        if (audioTime - lastPrinted >= 0.25) {
            lastPrinted = audioTime;
            std::printf("%7.2f s  %6.1f dB  floor %6.1f dB\n", audioTime, ToviVoice::Endpointer::decibels(rms),
                        endpointer.floorDB());
        }
        for (const auto& event : endpointer.feed(rms, audioTime, false, false)) {
            if (auto* s = std::get_if<ToviVoice::Endpointer::SpeechStarted>(&event))
                std::printf("%7.2f s  speech started at %.2f s\n", audioTime, s->at);
            else if (auto* f = std::get_if<ToviVoice::Endpointer::Flush>(&event))
                std::printf("%7.2f s  flush through %.2f s\n", audioTime, f->through);
            else if (auto* e = std::get_if<ToviVoice::Endpointer::Ended>(&event))
                std::printf("%7.2f s  ended %.2f … %.2f s\n", audioTime, e->start, e->end);
            else
                std::printf("%7.2f s  discarded (no text)\n", audioTime);
        }
        std::fflush(stdout);
    });
    source->setOnProblem([](const std::string& message, bool fatal) {
        std::fprintf(stderr, "%s%s\n", fatal ? "fatal: " : "", message.c_str());
    });
    source->start();
    (void)ToviCore::systemTime().sleeper.sleep(seconds);
    source->stop();
}

void tones() {
    for (auto kind : ToviVoice::Earcons::allKinds) {
        std::printf("%s (%.3f s)\n", std::string(ToviVoice::Earcons::rawValue(kind)).c_str(),
                    ToviVoice::Earcons::duration(kind));
        std::fflush(stdout);
        ToviVoice::Earcons::play(kind);
        (void)ToviCore::systemTime().sleeper.sleep(ToviVoice::Earcons::duration(kind) + 0.4);
    }
}

void playing(double seconds) {
    auto& time = ToviCore::systemTime();
    ToviVoice::SystemPlaybackMonitor monitor(time.clock, time.sleeper);
    monitor.setOnChange([&](bool playing) {
        std::printf("%7.2f s  %s\n", time.clock.now(), playing ? "another program plays sound" : "quiet");
        std::fflush(stdout);
    });
    monitor.start();
    std::printf("%s\n", monitor.isPlaying() ? "another program plays sound" : "quiet");
    (void)time.sleeper.sleep(seconds);
    monitor.stop();
}

// The speech listener as the app runs it, continuously: every event it
// sends, and the snaps heard in the audio it passes on.
void listen(double seconds) {
    auto& time = ToviCore::systemTime();
    std::mutex lock;
    const auto started = time.clock.now();
    const auto line = [&](const std::string& text) {
        std::lock_guard guard(lock);
        std::printf("%7.2f s  %s\n", time.clock.now() - started, text.c_str());
        std::fflush(stdout);
    };
    const auto ms = [](double value) { return std::to_string(static_cast<long>(std::lround(value))) + " ms"; };
    auto listener = ToviVoice::VoiceListener::make("en-US");
    listener->setOnEvent([&](const ToviVoice::VoiceEvent& event) {
        using E = ToviVoice::VoiceEvent;
        if (const auto* s = std::get_if<E::State>(&event.value)) {
            static const char* names[] = {"downloading model", "unavailable", "off",
                                          "starting",          "listening",   "hearing"};
            std::string text = std::string("state ") + names[s->state.value.index()];
            if (const auto* u = std::get_if<ToviVoice::ListenerState::Unavailable>(&s->state.value))
                text += ": " + u->reason;
            line(text);
        } else if (const auto* p = std::get_if<E::Partial>(&event.value)) {
            line("partial  " + p->text);
        } else if (const auto* f = std::get_if<E::Final>(&event.value)) {
            const auto& info = f->info;
            char facts[256];
            std::snprintf(facts, sizeof facts,
                          "%.2f s of speech; sent %.0f ms after its end, %.0f ms after the last voice; first partial "
                          "%s; end silence %.0f ms%s",
                          info.duration, info.speechEndToFinalMS, info.lastVoiceToFinalMS,
                          info.firstPartialMS ? ms(*info.firstPartialMS).c_str() : "none", info.endSilenceMS,
                          info.pushToTalk ? "; push-to-talk" : "");
            line("final    " + f->text + "  (" + facts + ")");
        } else if (const auto* e = std::get_if<E::Error>(&event.value)) {
            line("error    " + e->message);
        }
    });
    {
        const LanternflyVoice::SnapLines snapLines(lock);
        auto& ears = snapLines.ears();
        listener->setOnRawAudio([&ears](const ToviVoice::PCMBuffer& buffer, ToviVoice::MicrophoneAudio audio) {
            ears.feed(buffer, audio);
        });
        listener->setOnMicrophoneWanted([&ears](bool wanted) { ears.listenerWantsMicrophone(wanted); });
        listener->setMode(ToviVoice::ListenMode::continuous);
        (void)time.sleeper.sleep(seconds);
        listener->setMode(ToviVoice::ListenMode::off);
        listener->setOnRawAudio({});
        listener->setOnMicrophoneWanted({});
    }
    listener->setOnEvent({});
    listener.reset();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    if (command.rfind("--", 0) == 0) return spokenRequests(argc, argv);
    double seconds = 10;
    if (argc > 2) {
        char* end = nullptr;
        seconds = std::strtod(argv[2], &end);
        if (!end || *end || !std::isfinite(seconds) || seconds <= 0) return usage();
    }
    ToviPlatform::ScopedDesktop scoped(
        ToviKit::Programs::assembleDesktop(ToviKit::Programs::Program::voice, {}).desktop);
    try {
        if (command == "capture") {
            capture(seconds);
        } else if (command == "tones") {
            tones();
        } else if (command == "playing") {
            playing(seconds);
        } else if (command == "listen") {
            listen(seconds);
        } else if (command == "snaps") {
            LanternflyVoice::snaps(seconds);
        } else {
            return usage();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lanternfly-voice: %s\n", error.what());
        return 1;
    }
    return 0;
}
