#include "ToviPlatform/Linux/EspeakSpeech.h"

#include <espeak-ng/speak_lib.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "ToviPlatform/Desktop/WaveSound.h"
#include "ToviPlatform/Desktop/Watchers.h"
#include "ToviPlatform/System/Threads.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::Linux {

namespace {

constexpr const char* voicePrefixText = "espeak-ng.";
// Beyond a sound's length, how long its end may take to be heard.
constexpr double endSlackSeconds = 10;

// The library, started once for the process; every call into it under `lock`.
struct Library {
    std::mutex lock;
    bool tried = false;
    int sampleRate = 0;  // 0: it could not start
    // Where the samples of the synthesis under way go; false stops it.
    std::function<bool(const short*, int)> sink;
};

Library& library() {
    static Library shared;
    return shared;
}

int synthesized(short* samples, int count, espeak_EVENT*) {
    auto& lib = library();  // its lock is held by the synthesizing thread
    if (!lib.sink) return 1;
    return lib.sink(samples, count) ? 0 : 1;
}

// `lock` held: the library's sample rate once started; 0 when it cannot start.
int readyLocked(Library& lib) {
    if (!lib.tried) {
        lib.tried = true;
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
        if (rate > 0) {
            lib.sampleRate = rate;
            espeak_SetSynthCallback(&synthesized);
        }
    }
    return lib.sampleRate;
}

struct Voice {
    SpeechVoice voice;
    std::string espeakName;
};

std::vector<Voice> listVoices() {
    auto& lib = library();
    std::lock_guard guard(lib.lock);
    std::vector<Voice> out;
    if (!readyLocked(lib)) return out;
    for (const espeak_VOICE** list = espeak_ListVoices(nullptr); list && *list; ++list) {
        const espeak_VOICE& v = **list;
        if (!v.identifier || !v.name || !*v.name || !v.languages || !v.languages[0]) continue;
        const std::string identifier = v.identifier;
        if (identifier.starts_with("mb/")) continue;  // MBROLA: another program speaks them
        // Pairs of a priority byte and a language; the first is the voice's own.
        const std::string language = languageTag(v.languages + 1);
        if (language.empty()) continue;
        out.push_back({.voice = {.identifier = voicePrefixText + identifier, .name = v.name, .language = language},
                       .espeakName = v.name});
    }
    return out;
}

// The speech of `text`, 16-bit mono samples at `rate`; none when the voice
// cannot be set, the library fails or `goOn` says to stop.
std::optional<std::string> synthesize(const std::string& text, const std::string& espeakName,
                                      const std::function<bool()>& goOn, std::uint32_t& rate) {
    auto& lib = library();
    std::lock_guard guard(lib.lock);
    const int sampleRate = readyLocked(lib);
    if (sampleRate <= 0 || espeak_SetVoiceByName(espeakName.c_str()) != EE_OK) return std::nullopt;
    rate = static_cast<std::uint32_t>(sampleRate);
    std::string pcm;
    bool stopped = false;
    lib.sink = [&](const short* samples, int count) {
        if (!goOn()) {
            stopped = true;
            return false;
        }
        // This host is little-endian, as WAV samples are.
        if (samples && count > 0)
            pcm.append(reinterpret_cast<const char*>(samples), static_cast<std::size_t>(count) * 2);
        return true;
    };
    // Plain text: neither SSML nor phoneme input is read.
    const std::string clean = Text::sanitizeUTF8(text);
    const auto status =
        espeak_Synth(clean.c_str(), clean.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    lib.sink = nullptr;
    if (status != EE_OK || stopped) return std::nullopt;
    return pcm;
}

class EspeakSynthesizer : public SpeechSynthesizer {
public:
    EspeakSynthesizer(std::shared_ptr<AudioPlayback> playback, std::shared_ptr<const std::vector<Voice>> voices,
                      RunLoop runLoop, std::function<void(const SpeechEnded&)> ended)
        : playback_(std::move(playback)),
          voices_(std::move(voices)),
          watch_(ends_.add(std::move(runLoop), std::move(ended))) {
        worker_.start([this] { work(); });
    }
    ~EspeakSynthesizer() override {
        watch_->cancel();
        {
            std::lock_guard guard(lock_);
            closing_ = true;
            ++generation_;
        }
        changed_.notify_all();
        worker_.join();
    }

    void speak(std::shared_ptr<const SpeechUtterance> utterance) override {
        if (!utterance) return;
        std::lock_guard guard(lock_);
        if (!voiceNamed(utterance->voice)) {
            ends_.deliver({.utterance = std::move(utterance), .how = SpeechEnd::cancelled});
            return;
        }
        queue_.push_back(std::move(utterance));
        changed_.notify_all();
    }

    // Told under the lock, so that every end keeps the order of the queue.
    void stopSpeaking() override {
        std::lock_guard guard(lock_);
        ++generation_;
        for (auto& utterance : queue_) ends_.deliver({.utterance = std::move(utterance), .how = SpeechEnd::cancelled});
        queue_.clear();
        changed_.notify_all();
    }

    bool isSpeaking() const override {
        std::lock_guard guard(lock_);
        return !queue_.empty();
    }

private:
    const std::string* voiceNamed(const std::string& identifier) const {
        for (const auto& v : *voices_)
            if (v.voice.identifier == identifier) return &v.espeakName;
        return nullptr;
    }

    // The worker: each utterance at the front is made into sound, played
    // and told ended, unless a stop took it first. The player is called
    // only without the lock: its end is told with the sound server's held.
    void work() {
        std::unique_lock guard(lock_);
        for (;;) {
            changed_.wait(guard, [&] { return closing_ || !queue_.empty(); });
            if (closing_) return;
            const auto utterance = queue_.front();
            const auto generation = generation_;
            const std::string name = *voiceNamed(utterance->voice);
            guard.unlock();
            const bool heard = say(*utterance, name, generation);
            guard.lock();
            if (closing_) return;
            if (generation_ == generation && !queue_.empty() && queue_.front() == utterance) {
                queue_.pop_front();
                ends_.deliver({.utterance = utterance, .how = heard ? SpeechEnd::finished : SpeechEnd::cancelled});
            }
        }
    }

    // Without the lock: whether the utterance was played to its end.
    bool say(const SpeechUtterance& utterance, const std::string& name, std::uint64_t generation) {
        const auto current = [this, generation] {
            std::lock_guard guard(lock_);
            return generation_ == generation;
        };
        std::uint32_t rate = 0;
        const auto pcm = synthesize(utterance.text, name, current, rate);
        if (!pcm) return false;
        auto player = playback_->makePlayer(writeWaveSound({.sampleRate = rate, .channels = 1, .samples = *pcm}));
        if (!player) return false;
        // Run where the playback tells it: it only marks the end.
        player->onEnded(inlineRunLoop(), [this] {
            {
                std::lock_guard guard(lock_);
                playEnded_ = true;
            }
            changed_.notify_all();
        });
        {
            std::lock_guard guard(lock_);
            playEnded_ = false;
        }
        player->play();
        const double seconds = static_cast<double>(pcm->size()) / 2.0 / rate + endSlackSeconds;
        bool ended = false;
        {
            std::unique_lock guard(lock_);
            ended = changed_.wait_for(guard, std::chrono::duration<double>(seconds),
                                      [&] { return playEnded_ || generation_ != generation || closing_; }) &&
                    playEnded_ && generation_ == generation;
        }
        player->stop();
        return ended;
    }

    std::shared_ptr<AudioPlayback> playback_;
    std::shared_ptr<const std::vector<Voice>> voices_;
    Watchers<SpeechEnded> ends_;
    std::shared_ptr<Watch> watch_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<const SpeechUtterance>> queue_;  // the front is being spoken
    std::uint64_t generation_ = 0;                              // bumped by every stop
    bool playEnded_ = false;
    bool closing_ = false;
    ThreadGroup worker_{"tovi.speech"};  // last: joined before the fields it reads go
};

class EspeakSpeechSynthesis : public SpeechSynthesis {
public:
    explicit EspeakSpeechSynthesis(std::shared_ptr<AudioPlayback> playback)
        : playback_(std::move(playback)), voices_(std::make_shared<const std::vector<Voice>>(listVoices())) {}

    std::vector<SpeechVoice> voices() override {
        std::vector<SpeechVoice> out;
        for (const auto& v : *voices_) out.push_back(v.voice);
        return out;
    }
    std::string voicePrefix() const override { return voicePrefixText; }
    std::string currentLanguageCode() override {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            if (const char* value = std::getenv(name); value && *value) return languageOfLocale(value);
        return languageOfLocale("");
    }
    std::unique_ptr<SpeechSynthesizer> makeSynthesizer(RunLoop runLoop,
                                                       std::function<void(const SpeechEnded&)> ended) override {
        return std::make_unique<EspeakSynthesizer>(playback_, voices_, std::move(runLoop), std::move(ended));
    }

private:
    std::shared_ptr<AudioPlayback> playback_;
    std::shared_ptr<const std::vector<Voice>> voices_;  // the library's list does not change while it runs
};

}  // namespace

std::shared_ptr<SpeechSynthesis> makeSpeechSynthesis(std::shared_ptr<AudioPlayback> playback) {
    return std::make_shared<EspeakSpeechSynthesis>(std::move(playback));
}

std::optional<std::string> speechMissing() {
    {
        auto& lib = library();
        std::lock_guard guard(lib.lock);
        if (!readyLocked(lib)) return std::string("libespeak-ng found no voice data (espeak-ng-data)");
    }
    if (listVoices().empty()) return std::string("libespeak-ng has no voices");
    return std::nullopt;
}

std::string languageTag(std::string_view espeakLanguage) {
    std::string out;
    bool privateUse = false;
    std::size_t index = 0;
    std::size_t start = 0;
    while (start <= espeakLanguage.size()) {
        const auto end = std::min(espeakLanguage.find('-', start), espeakLanguage.size());
        std::string piece(espeakLanguage.substr(start, end - start));
        start = end + 1;
        if (piece.empty()) continue;
        const bool letters =
            std::all_of(piece.begin(), piece.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
        for (auto& c : piece) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (index > 0 && !privateUse && letters && piece.size() == 2) {
            for (auto& c : piece) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else if (index > 0 && !privateUse && letters && piece.size() == 4) {
            piece[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
        }
        if (piece == "x") privateUse = true;
        if (!out.empty()) out += '-';
        out += piece;
        ++index;
    }
    return out;
}

std::string languageOfLocale(std::string_view locale) {
    const auto cut = locale.find_first_of(".@");
    std::string name(locale.substr(0, cut));
    for (auto& c : name)
        if (c == '_') c = '-';
    if (name.empty() || name == "C" || name == "POSIX") return "en-US";
    return languageTag(name);
}

}  // namespace ToviPlatform::Linux
