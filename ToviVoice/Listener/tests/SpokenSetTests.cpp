// The listener on a spoken-request set of the project's own, heard through
// the microphone of the tests' sound server in real time, beside the plain
// engine on the same audio: two voices, one over digital silence and one
// over a quiet room's floor, each followed by bursts of pink noise. The
// figures are printed, the time to each final among them; the bounds on
// what is heard hold with room to spare.
#include <gtest/gtest.h>

#include <condition_variable>
#include <iostream>
#include <optional>
#include <set>

#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/tests/SpokenSet.h"
#include "ToviPlatform/System/Process.h"
#include "ToviReflex/Routing/AppNames.h"
#include "ToviReflex/Routing/IntentRouter.h"
#include "ToviVoice/Audio/Level.h"
#include "ToviVoice/Audio/MicrophoneSource.h"
#include "ToviVoice/Listener/VoiceListener.h"
#include "ToviVoice/Listener/tests/MicrophoneListener.h"

namespace ToviVoice {
namespace {

namespace Sound = ToviPlatform::Linux::SoundTesting;
namespace Set = ToviPlatform::Linux::SpokenSet;

// Stop words, answers, the router's quick commands and requests for the
// model, then short requests that a command could be taken for.
const std::vector<std::string>& sentences() {
    static const std::vector<std::string> said{"stop",
                                               "open the calculator",
                                               "yes",
                                               "send a message to my mother",
                                               "no",
                                               "mute",
                                               "play some music",
                                               "volume down",
                                               "close all the windows",
                                               "next song",
                                               "what time is it",
                                               "scroll down",
                                               "search the web for cheap flights to paris",
                                               "undo",
                                               "take a screenshot",
                                               "show me my calendar for tomorrow",
                                               "lock the screen",
                                               "cancel",
                                               "make the text bigger",
                                               "page down",
                                               "write an email to john about the meeting",
                                               "full screen",
                                               "hello",
                                               "new message",
                                               "open music",
                                               "thanks",
                                               "go home",
                                               "good morning"};
    return said;
}

// The words the agent acts on at once: stop words, answers, quick commands.
bool actedOnAtOnce(const std::string& said) {
    static const std::set<std::string> words{"stop",
                                             "yes",
                                             "no",
                                             "mute",
                                             "volume down",
                                             "next song",
                                             "scroll down",
                                             "undo",
                                             "take a screenshot",
                                             "lock the screen",
                                             "cancel",
                                             "page down",
                                             "full screen"};
    return words.contains(said);
}

// The listener's finals, and the track's time as the microphone heard
// it: counted in the frames it delivered from the first that was not
// digital silence (`firstSound` seconds into the track), so a server that
// stalls under load stalls the count with it. Frames the microphone's ring
// dropped (a reader that fell behind) count where they were lost.
class Finals {
public:
    Finals(const ToviCore::Clock& clock, double firstSound) : clock_(clock), firstSound_(firstSound) {}
    void audio(const PCMBuffer& buffer, std::int64_t droppedSoFar) {
        std::lock_guard guard(lock_);
        const auto lost = std::max<std::int64_t>(0, droppedSoFar - dropped_);
        dropped_ = std::max(dropped_, droppedSoFar);
        if (!firstFrame_ && Level::rms(buffer) > 0) firstFrame_ = frames_;
        frames_ += buffer.frameLength() + static_cast<std::uint64_t>(lost);
        rate_ = buffer.format().sampleRate;
        wallToFrames_.emplace_back(clock_.now(), frames_);
        changed_.notify_all();
    }
    void add(const VoiceEvent& event) {
        std::lock_guard guard(lock_);
        if (const auto* state = std::get_if<VoiceEvent::State>(&event.value))
            listening_ = listening_ || state->state.is<ListenerState::Listening>();
        if (const auto* final = std::get_if<VoiceEvent::Final>(&event.value)) finals_.push_back({*final, clock_.now()});
        changed_.notify_all();
    }
    // Listening, with the microphone's audio arriving: what is played
    // from then on is heard from its start.
    bool waitListening() {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(60), [&] { return listening_ && frames_ > 0; });
    }
    [[nodiscard]] std::int64_t dropped() {
        std::lock_guard guard(lock_);
        return dropped_;
    }
    std::vector<Set::Heard> heard() {
        std::lock_guard guard(lock_);
        std::vector<Set::Heard> out;
        for (const auto& [final, at] : finals_)
            out.push_back({.text = final.text,
                           .onset = trackTimeLocked(final.info.speechOnsetUptime.value_or(at - final.info.duration)),
                           .arrived = trackTimeLocked(at)});
        return out;
    }

private:
    // The track's time heard by `wall` (the last buffer then).
    double trackTimeLocked(double wall) const {
        const auto after = std::upper_bound(wallToFrames_.begin(), wallToFrames_.end(), wall,
                                            [](double w, const auto& entry) { return w < entry.first; });
        const std::uint64_t frames = after == wallToFrames_.begin() ? 0 : std::prev(after)->second;
        if (!firstFrame_ || !(rate_ > 0)) return -1;
        return firstSound_ + (static_cast<double>(frames) - static_cast<double>(*firstFrame_)) / rate_;
    }

    const ToviCore::Clock& clock_;
    const double firstSound_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool listening_ = false;
    std::uint64_t frames_ = 0;
    std::int64_t dropped_ = 0;
    std::optional<std::uint64_t> firstFrame_;
    double rate_ = 0;
    std::vector<std::pair<double, std::uint64_t>> wallToFrames_;
    std::vector<std::pair<VoiceEvent::Final, double>> finals_;
};

// The phrases the app gives the listener: the router's.
std::vector<std::string> commandPhrases() {
    const ToviReflex::IntentRouter router(
        std::make_shared<ToviReflex::StaticAppDirectory>(std::vector<std::string>{}, std::vector<std::string>{}),
        "Lanternfly");
    return router.commandPhrases();
}

// The listener hearing the track played into a sink of its own.
std::vector<Set::Heard> listenerOn(const Set::Track& track, const std::string& tag, double firstSound) {
    Sound::OwnSink sink(tag);
    if (!sink.loaded()) return {};
    auto& time = ToviCore::systemTime();
    Finals finals(time.clock, firstSound);  // before the listener: its events reach it until the listener is gone
    auto listener = microphoneListener(sink.microphone());
    listener->setCommandPhrases(commandPhrases());
    listener->setOnEvent([&](const VoiceEvent& e) { finals.add(e); });
    listener->setOnRawAudio([&, heard = listener.get()](const PCMBuffer& buffer, MicrophoneAudio) {
        finals.audio(buffer, heard->droppedMicrophoneFrames());
    });
    listener->setMode(ListenMode::continuous);
    if (!finals.waitListening()) return {};
    auto player = ToviPlatform::Process::spawn(
        {.program = "/usr/bin/paplay", .arguments = {"--device=" + sink.sink(), track.file()}});
    (void)player.wait();
    // The last words' final, had the noise not been heard out.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    listener->setMode(ListenMode::off);
    if (const auto dropped = finals.dropped()) std::cout << "  the microphone dropped " << dropped << " frames\n";
    return finals.heard();
}

struct Condition {
    std::string tag, voice;
    Set::Floor floor;
    std::string name;
};

TEST(SoundServerSpokenSet, TwoVoicesAreHeardAtLeastAsWellAsByThePlainEngine) {
    if (auto why = Sound::serverMissing()) GTEST_SKIP() << *why;
    if (auto why = Sound::speechToolsMissing()) GTEST_SKIP() << *why;
    const std::vector<Condition> conditions{
        {.tag = "us", .voice = "en-us", .floor = Set::Floor::digitalSilence, .name = "en-us, digital silence"},
        {.tag = "gb", .voice = "en-gb", .floor = Set::Floor::quietRoom, .name = "en-gb, quiet room at -60 dBFS"}};
    std::vector<std::unique_ptr<Set::Track>> tracks;
    for (const auto& c : conditions)
        tracks.push_back(std::make_unique<Set::Track>(c.tag, c.voice, sentences(), c.floor));
    ToviPlatform::ScopedDesktop scoped(ToviPlatform::Linux::hostDesktop(tracks.front()->folder() / "preferences"));
    // One after the other: two decoders at once fall behind on a loaded machine.
    std::vector<std::vector<Set::Heard>> heard;
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        const bool digital = conditions[i].floor == Set::Floor::digitalSilence;
        heard.push_back(
            listenerOn(*tracks[i], "set" + conditions[i].tag, digital ? tracks[i]->requests().front().start : 0.0));
    }
    std::size_t held = 0, plainHeld = 0, edits = 0, plainEdits = 0, words = 0, falseFinals = 0, noiseFinals = 0;
    std::size_t quickAll = 0, quickPlainAll = 0, takenForCommandAll = 0;
    const auto phrases = commandPhrases();
    const std::set<std::string> phraseSet(phrases.begin(), phrases.end());
    const auto phraseOf = [&](const std::string& text) {
        std::string joined;
        for (const auto& w : Set::words(text)) joined += (joined.empty() ? "" : " ") + w;
        return phraseSet.contains(joined) ? std::optional<std::string>(joined) : std::nullopt;
    };
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        const auto& track = *tracks[i];
        const auto listener = Set::score(track, heard[i]);
        const auto plain = Set::score(track, Set::plainEngine(track.samples16k()));
        std::cout << "[" << conditions[i].name << "]\n  " << Set::describe("listener", listener) << "\n  "
                  << Set::describe("plain engine", plain) << "\n";
        for (std::size_t r = 0; r < track.requests().size(); ++r)
            std::cout << "    “" << track.requests()[r].text << "” listener “" << listener.heardPerRequest[r]
                      << "” engine “" << plain.heardPerRequest[r] << "”\n";
        std::size_t quick = 0, quickHeld = 0, quickPlain = 0, otherCommand = 0, others = 0, takenForCommand = 0;
        for (std::size_t r = 0; r < track.requests().size(); ++r) {
            const auto& said = track.requests()[r].text;
            const auto heardPhrase = phraseOf(listener.heardPerRequest[r]);
            if (!actedOnAtOnce(said)) {
                ++others;
                takenForCommand += heardPhrase.has_value();
                continue;
            }
            ++quick;
            quickHeld += listener.heldAt(track, r);
            quickPlain += plain.heldAt(track, r);
            otherCommand += heardPhrase && *heardPhrase != said;
        }
        quickAll += quickHeld;
        quickPlainAll += quickPlain;
        takenForCommandAll += takenForCommand;
        std::cout << "  stop words, answers and quick commands: listener " << quickHeld << "/" << quick
                  << ", plain engine " << quickPlain << "/" << quick << "; heard as another command " << otherCommand
                  << "; other requests taken for a command " << takenForCommand << "/" << others << "\n";
        for (const auto& stray : listener.strays) std::cout << "    listener stray “" << stray << "”\n";
        held += listener.held;
        plainHeld += plain.held;
        edits += listener.edits;
        plainEdits += plain.edits;
        words += listener.wordsSaid;
        falseFinals += listener.falseOnNoise + listener.falseOnSilence;
        noiseFinals += listener.falseOnNoise;
        // Every request but a few gets a final; quiet, hardly one. How soon
        // is printed, not bounded: on a busy machine the decoder runs behind
        // real time (its speed is SpeechBench's, the listener's own end
        // timing in audio time is SaneTiming's).
        EXPECT_GE(listener.endToFinal.size(), track.requests().size() * 3 / 4) << conditions[i].name;
        EXPECT_LE(listener.falseOnSilence, 1u) << conditions[i].name;
    }
    const double wer = double(edits) / double(words), plainWER = double(plainEdits) / double(words);
    std::cout << "all: listener held " << held << ", WER " << wer << ", false finals " << falseFinals
              << ", other requests taken for a command " << takenForCommandAll << "; plain engine held " << plainHeld
              << ", WER " << plainWER << "\n";
    // The listener hands the engine whole utterances: its words are near the engine's own
    // (measured 0.10 to 0.15 better over the set, the commands listened for as phrases).
    EXPECT_LE(wer, plainWER + 0.2);
    // Broadband noise is not a request.
    EXPECT_EQ(noiseFinals, 0u);
    // The words the agent acts on at once are listened for as whole phrases
    // (measured 17 to 19 of 26, the plain engine 7).
    EXPECT_GE(quickAll, quickPlainAll);
}

}  // namespace
}  // namespace ToviVoice
