// The simulated machine's speech. Voices and the person's language are
// scripted; each synthesizer speaks its utterances one at a time, and the
// one being spoken ends (finished) only when the test says so.
#include <algorithm>
#include <deque>
#include <mutex>

#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Facilities/internal/SimSynthesis.h"

namespace ToviSim {

namespace {

// Declared ahead because SimSynthesis lists synthesizers by pointer, while their methods need
// SimSynthesis complete.
class SimSynthesizer;

}  // namespace

// What the synthesizers and SimDesktop's controls share. The one lock guards this state and also
// each synthesizer's own queue, so finishSpeaking() can go over all of them in one step.
class SimSynthesis {
public:
    std::mutex lock;
    std::vector<SpeechVoice> voices = {
        {.identifier = "com.apple.voice.compact.en-US.Samantha", .name = "Samantha", .language = "en-US"},
        {.identifier = "com.apple.voice.compact.en-GB.Daniel", .name = "Daniel", .language = "en-GB"},
        {.identifier = "com.apple.voice.compact.de-DE.Anna", .name = "Anna", .language = "de-DE"},
        {.identifier = "com.apple.voice.compact.fr-FR.Thomas", .name = "Thomas", .language = "fr-FR"},
        {.identifier = "com.apple.voice.compact.es-ES.Monica", .name = "Mónica", .language = "es-ES"},
        {.identifier = "com.apple.speech.synthesis.voice.Bubbles",
         .name = "Bubbles",
         .language = "en-US",
         .traits = speechVoiceNovelty},
    };
    std::string language = "en-US";
    // Everything passed to speak(), including utterances refused for an unknown voice.
    std::vector<SpeechUtterance> spoken;
    std::size_t stops = 0;
    // Plain pointers, valid only under the lock: a synthesizer's destructor must take the lock to
    // leave the list before its members go.
    std::vector<SimSynthesizer*> synthesizers;  // alive; each removes itself

    // Asked only when an utterance is handed in, so replacing the voices later leaves queued
    // utterances alone.
    [[nodiscard]] bool hasVoiceLocked(const std::string& identifier) const {
        return std::any_of(voices.begin(), voices.end(),
                           [&](const SpeechVoice& v) { return v.identifier == identifier; });
    }
};

namespace {

// Holds the utterances in order, the front one being spoken. Each accepted utterance gets one end:
// finished through finishSpeaking(), or cancelled through stopSpeaking(), as long as the
// synthesizer lives.
class SimSynthesizer : public SpeechSynthesizer {
public:
    SimSynthesizer(std::shared_ptr<SimSynthesis> speech, RunLoop runLoop, std::function<void(const SpeechEnded&)> ended)
        : synthesis_(std::move(speech)), watch_(ends_.add(std::move(runLoop), std::move(ended))) {
        std::lock_guard guard(synthesis_->lock);
        synthesis_->synthesizers.push_back(this);
    }
    ~SimSynthesizer() override {
        // Cancelled first, so the app's callback is dropped before the synthesizer leaves the
        // list; utterances still queued then go without an end being told.
        watch_->cancel();
        std::lock_guard guard(synthesis_->lock);
        std::erase(synthesis_->synthesizers, this);
    }

    void speak(std::shared_ptr<const SpeechUtterance> utterance) override {
        if (!utterance) return;
        bool known = false;
        {
            std::lock_guard guard(synthesis_->lock);
            synthesis_->spoken.push_back(*utterance);
            known = synthesis_->hasVoiceLocked(utterance->voice);
            if (known) queue_.push_back(utterance);
        }
        // An unknown voice ends the utterance at once without queueing it, so isSpeaking() does
        // not turn true for it. Told after the lock is released.
        if (!known) ends_.deliver({.utterance = std::move(utterance), .how = SpeechEnd::cancelled});
    }

    void stopSpeaking() override {
        std::deque<std::shared_ptr<const SpeechUtterance>> cut;
        {
            std::lock_guard guard(synthesis_->lock);
            // Counts calls, including those made while nothing is spoken.
            ++synthesis_->stops;
            // Taken out in one swap, so isSpeaking() is already false when the first end is told,
            // and finishSpeaking() cannot finish an utterance that is being cancelled.
            cut.swap(queue_);
        }
        for (auto& utterance : cut) ends_.deliver({.utterance = std::move(utterance), .how = SpeechEnd::cancelled});
    }

    bool isSpeaking() const override {
        std::lock_guard guard(synthesis_->lock);
        return !queue_.empty();
    }

    // The speech's lock held: the utterance being spoken, taken off the queue.
    std::shared_ptr<const SpeechUtterance> finishLocked() {
        if (queue_.empty()) return nullptr;
        // The next utterance becomes the spoken one at once; nothing else has to start it.
        auto front = std::move(queue_.front());
        queue_.pop_front();
        return front;
    }
    void tellFinished(std::shared_ptr<const SpeechUtterance> utterance) {
        ends_.deliver({.utterance = std::move(utterance), .how = SpeechEnd::finished});
    }

private:
    std::shared_ptr<SimSynthesis> synthesis_;
    std::deque<std::shared_ptr<const SpeechUtterance>> queue_;  // the speech's lock
    // Must stay declared before watch_, whose initializer calls add() on it.
    Watchers<SpeechEnded> ends_;
    std::shared_ptr<Watch> watch_;
};

class SimSpeechSynthesis : public SpeechSynthesis {
public:
    explicit SimSpeechSynthesis(std::shared_ptr<SimSynthesis> speech) : synthesis_(std::move(speech)) {}

    std::vector<SpeechVoice> voices() override {
        std::lock_guard guard(synthesis_->lock);
        return synthesis_->voices;
    }
    // Fixed, whatever setSpeechVoices() puts in; the voices scripted by default all begin with it.
    std::string voicePrefix() const override { return "com.apple."; }
    std::string currentLanguageCode() override {
        std::lock_guard guard(synthesis_->lock);
        return synthesis_->language;
    }
    std::unique_ptr<SpeechSynthesizer> makeSynthesizer(RunLoop runLoop,
                                                       std::function<void(const SpeechEnded&)> ended) override {
        return std::make_unique<SimSynthesizer>(synthesis_, std::move(runLoop), std::move(ended));
    }

private:
    std::shared_ptr<SimSynthesis> synthesis_;
};

}  // namespace

std::shared_ptr<SimSynthesis> makeSimSynthesis() { return std::make_shared<SimSynthesis>(); }

std::shared_ptr<SpeechSynthesis> makeSpeechSynthesis(std::shared_ptr<SimSynthesis> speech) {
    return std::make_shared<SimSpeechSynthesis>(std::move(speech));
}

void SimDesktop::setSpeechVoices(std::vector<SpeechVoice> voices) {
    std::lock_guard guard(synthesis_->lock);
    synthesis_->voices = std::move(voices);
}

void SimDesktop::setSpeechLanguage(std::string language) {
    std::lock_guard guard(synthesis_->lock);
    synthesis_->language = std::move(language);
}

std::vector<SpeechUtterance> SimDesktop::spokenUtterances() const {
    std::lock_guard guard(synthesis_->lock);
    return synthesis_->spoken;
}

std::size_t SimDesktop::speechStops() const {
    std::lock_guard guard(synthesis_->lock);
    return synthesis_->stops;
}

// Ends one utterance per synthesizer and returns how many ended. For a single synthesizer with two
// queued, the calls return 1, 1 and then 0.
std::size_t SimDesktop::finishSpeaking() {
    std::vector<std::pair<SimSynthesizer*, std::shared_ptr<const SpeechUtterance>>> done;
    std::lock_guard guard(synthesis_->lock);
    // Every utterance is taken off its queue before any end is told, so each synthesizer gives up
    // just the one it was speaking when the call began.
    for (auto* synthesizer : synthesis_->synthesizers)
        if (auto utterance = synthesizer->finishLocked()) done.emplace_back(synthesizer, std::move(utterance));
    // Told with the lock held, so that no synthesizer goes meanwhile; the deliveries are only posted.
    for (auto& [synthesizer, utterance] : done) synthesizer->tellFinished(std::move(utterance));
    return done.size();
}

}  // namespace ToviSim
