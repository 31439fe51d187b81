// The recogniser's life: built once per locale and kept (tear-down only
// stops it), started on demand, rebuilt when the locale changes.
#include "ToviVoice/Listener/VoiceListener.h"
#include "ToviVoice/Recognition/WithTimeout.h"

namespace ToviVoice {

// Makes one token that two sides can cancel: closing_ when the listener goes away, and setMode
// through starting_ when listening is turned off. It is created with control_ held, so one slot in
// starting_ is enough. The handler captures the token and not this object.
VoiceListener::StartWaits::StartWaits(VoiceListener& listener) : listener_(listener) {
    closingKey_ = listener_.closing_->addHandler([token = token_] { token->cancel("the listener is going away"); });
    std::lock_guard guard(listener_.lock_);
    listener_.starting_ = token_;
}

VoiceListener::StartWaits::~StartWaits() {
    listener_.closing_->removeHandler(closingKey_);
    std::lock_guard guard(listener_.lock_);
    if (listener_.starting_ == token_) listener_.starting_ = nullptr;
}

// True when an off ended the start, false when the listener is closing. In the first case
// reconcile goes round again to handle the off; in the second the wish may be unchanged, and
// another pass would have nothing new to act on.
bool VoiceListener::StartWaits::abandoned() const {
    return token_->isCancelled() && !listener_.closing_->isCancelled();
}

// Returns at once if a recogniser for the current locale exists. Otherwise the new one is
// installed only after prepareModel has returned, so an exception leaves the old one in place. It
// is not started here: clearing targetFormat leaves that to startRecognizerIfNeeded.
void VoiceListener::ensureRecognizer(const ToviCore::CancelToken* waits) {
    std::string locale;
    bool recovering;
    {
        std::lock_guard guard(lock_);
        locale = f_.settings.locale;
        if (recognizer_ && f_.recognizerLocale == locale) return;
        recovering = f_.recovering;
    }
    // During a recovery the state keeps showing the reason for the failure.
    if (!recovering) setState(ListenerState::starting());
    auto fresh = makeRecognizer_(locale);
    if (!fresh) throw RecognizerError(cannotRecognise(locale));
    // A fraction of 0.4 shows as downloading, while 1 is passed over so that a finished download
    // doesn't set that state again.
    const std::function<void(double)> progress = guarded([](VoiceListener& self, double fraction) {
        if (fraction < 1) self.setState(ListenerState::downloadingModel(fraction));
    });
    fresh->prepareModel(progress, waits);
    fresh->setOnSegment(
        guarded([](VoiceListener& self, const RecognizedSegment& segment) { self.handleSegment(segment); }));
    fresh->setOnFailure(
        guarded([](VoiceListener& self, const std::string& message) { self.scheduleRecovery(message); }));
    std::shared_ptr<SpeechRecognizing> old;
    std::vector<std::string> words, phrases;
    {
        std::lock_guard guard(lock_);
        old = std::exchange(recognizer_, fresh);
        f_.recognizerLocale = locale;
        f_.targetFormat.reset();
        // Copied in the same locked step that installs the recogniser. A setVocabulary call before
        // it is included in the copy, and one after it finds the new recogniser and passes the
        // words on itself.
        words = f_.vocabulary;
        phrases = f_.commandPhrases;
    }
    fresh->setVocabulary(std::move(words));
    fresh->setCommandPhrases(std::move(phrases));
    // Bounded: this runs holding control, and an old recogniser that never
    // stops would hold up every later mode change.
    if (old) {
        old->setOnSegment({});
        old->setOnFailure({});
        stopRecognizer(old, stopLimit);
    }
}

// A set targetFormat means the recogniser is already running, so a second call does nothing. If
// start gives no format, as when startLimit runs out, that becomes a RecognizerError for the
// caller to handle.
void VoiceListener::startRecognizerIfNeeded(const ToviCore::CancelToken* waits) {
    std::shared_ptr<SpeechRecognizing> recognizer;
    {
        std::lock_guard guard(lock_);
        if (f_.targetFormat) return;
        recognizer = recognizer_;
    }
    if (!recognizer) return;
    const auto format = withTimeout<PCMFormat>(
        startLimit, [recognizer](const ToviCore::CancelToken& token) { return recognizer->start(&token); }, clock_,
        sleeper_, {}, waits);
    if (!format) throw RecognizerError(recognizerDidNotStart);
    std::lock_guard guard(lock_);
    f_.targetFormat = *format;
    converter_ = nullptr;
    f_.converterInput.reset();
    // Texts under earlier session numbers don't belong to this run, so the utterance begins at the
    // recogniser's current session, with its audio counted from what has been fed so far.
    f_.utterFirst = recognizer->currentSession();
    f_.cachedTranscript.reset();
    f_.texts.clear();
    f_.sessionAudioStart = f_.fedTime;
}

// Needs control_ held. The old recogniser is removed even when listening is off; then nothing is
// built here, and the next start makes one for the locale of that moment. If building fails while
// listening, scheduleRecovery takes over.
void VoiceListener::rebuildRecognizer(const std::optional<std::string>& reason) {
    std::shared_ptr<SpeechRecognizing> old;
    {
        std::lock_guard guard(lock_);
        old = std::move(recognizer_);
        recognizer_ = nullptr;
        f_.recognizerLocale.reset();
        f_.targetFormat.reset();
    }
    if (old) {
        old->setOnSegment({});
        old->setOnFailure({});
        stopRecognizer(old, stopLimit);
    }
    {
        std::lock_guard guard(lock_);
        if (f_.actual == ListenMode::off) return;
    }
    StartWaits waits(*this);
    try {
        ensureRecognizer(waits.token());
        startRecognizerIfNeeded(waits.token());
    } catch (const RecognizerError& error) {
        // After an off nothing needs recovering: the setMode call that asked for it is waiting for
        // its turn and tears down.
        if (!waits.abandoned()) static_cast<void>(scheduleRecovery(reason.value_or(error.description())));
        return;
    } catch (const std::exception& error) {
        if (!waits.abandoned()) static_cast<void>(scheduleRecovery(reason.value_or(error.what())));
        return;
    }
    setState(ListenerState::listening());
}

void VoiceListener::setSettings(const VoiceSettings& settings) {
    bool localeChanged;
    {
        std::lock_guard guard(lock_);
        localeChanged = f_.settings.locale != settings.locale;
        f_.settings = settings;
        f_.endpointer.config.endSilenceMS = static_cast<double>(settings.endSilenceMS());
    }
    // A rebuild needs control_ and may wait for a model, so it runs as a job and the caller
    // doesn't wait. The end silence above applies at once. The turn can come back empty when
    // closing_ is cancelled, hence the test before the rebuild.
    if (localeChanged)
        spawn([](VoiceListener& self) {
            SerialTurn turn(self.control_, self.closing_.get());
            if (turn) self.rebuildRecognizer(std::nullopt);
        });
}

// The words are stored even without a recogniser, and ensureRecognizer gives them to the next one
// it builds. An unchanged list is not sent again.
void VoiceListener::setVocabulary(std::vector<std::string> words) {
    std::shared_ptr<SpeechRecognizing> recognizer;
    {
        std::lock_guard guard(lock_);
        if (f_.vocabulary == words) return;
        f_.vocabulary = words;
        recognizer = recognizer_;
    }
    if (recognizer) recognizer->setVocabulary(std::move(words));
}

// Works like setVocabulary, but the stored phrases have a second use: handleSegment passes them to
// betterFinal.
void VoiceListener::setCommandPhrases(std::vector<std::string> phrases) {
    std::shared_ptr<SpeechRecognizing> recognizer;
    {
        std::lock_guard guard(lock_);
        if (f_.commandPhrases == phrases) return;
        f_.commandPhrases = phrases;
        recognizer = recognizer_;
    }
    if (recognizer) recognizer->setCommandPhrases(std::move(phrases));
}

}  // namespace ToviVoice
