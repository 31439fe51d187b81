// The voice code on this host's sound server, by hand:
//
//   lanternfly-voice capture [seconds]   levels and endpoints of the default microphone
//   lanternfly-voice tones               the five feedback tones, one after another
//   lanternfly-voice playing [seconds]   when other programs start and stop playing sound
//   lanternfly-voice listen [seconds]    partial and final transcripts of the default microphone, and
//                                        a "snap heard" line for each finger snap
//   lanternfly-voice snaps [seconds]     a "snap heard" line for each finger snap heard
//
// Each runs for the seconds given (10 by default) and ends.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviVoice/Audio/Level.h"
#include "ToviVoice/Audio/MicrophoneSource.h"
#include "ToviVoice/Audio/PCMConverter.h"
#include "ToviVoice/Endpoint/Endpointer.h"
#include "ToviVoice/Playback/PlaybackMonitor.h"
#include "ToviVoice/Recognition/LegacyRecognizer.h"
#include "ToviVoice/Tones/Earcons.h"
#include "Snaps.h"

namespace {

int usage() {
    std::fputs(
        "usage: lanternfly-voice capture [seconds] | tones | playing [seconds] | listen [seconds] | snaps [seconds]\n",
        stderr);
    return 2;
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

// What the person says, as the recogniser hears it: each new partial text,
// then the final of each utterance (the recogniser ends one by itself after
// a pause).
void listen(double seconds) {
    auto& time = ToviCore::systemTime();
    auto recognizer = ToviVoice::LegacyRecognizer::make("en-US", time.clock, time.sleeper);
    std::mutex lock;
    std::string lastPartial;
    recognizer->setOnSegment([&](const ToviVoice::RecognizedSegment& segment) {
        std::lock_guard guard(lock);
        if (!segment.isFinal && segment.text == lastPartial) return;
        lastPartial = segment.isFinal ? std::string() : segment.text;
        if (segment.isFinal && segment.text.empty()) return;
        std::printf("%7.2f s  %-7s  %s\n", segment.end, segment.isFinal ? "final" : "partial", segment.text.c_str());
        std::fflush(stdout);
    });
    recognizer->setOnFailure(
        [](const std::string& why) { std::fprintf(stderr, "recognition stopped: %s\n", why.c_str()); });
    const ToviVoice::PCMFormat target = recognizer->start();

    auto source = ToviVoice::MicrophoneSource::make(false);
    // On the source's reader thread only.
    std::unique_ptr<ToviVoice::PCMConverter> converter;
    std::optional<ToviVoice::PCMFormat> converterInput;
    double audioTime = 0;
    source->setOnBuffer([&](const ToviVoice::PCMBuffer& buffer) {
        if (converterInput != buffer.format()) {
            converter = ToviVoice::PCMConverter::make(buffer.format(), target);
            converterInput = buffer.format();
        }
        if (!converter) return;
        if (auto converted = converter->convert(buffer, false)) recognizer->append(*converted, audioTime);
        audioTime += static_cast<double>(buffer.frameLength()) / buffer.format().sampleRate;
    });
    source->setOnProblem([](const std::string& message, bool fatal) {
        std::fprintf(stderr, "%s%s\n", fatal ? "fatal: " : "", message.c_str());
    });
    source->start();
    {
        const LanternflyVoice::SnapLines snapLines(lock);
        (void)time.sleeper.sleep(seconds);
    }
    source->stop();
    recognizer->stop();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    double seconds = 10;
    if (argc > 2) {
        char* end = nullptr;
        seconds = std::strtod(argv[2], &end);
        if (!end || *end || !std::isfinite(seconds) || seconds <= 0) return usage();
    }
    ToviPlatform::ScopedDesktop scoped(ToviPlatform::Linux::hostDesktop());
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
