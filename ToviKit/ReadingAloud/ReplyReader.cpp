/*
 * Picks a voice for a text, hands the text to the synthesizer as an utterance and runs the
 * caller's completion when that utterance ends. The utterance being read is the shared state:
 * reading replaces it, stopping clears it, and an end that names another utterance is ignored.
 */
#include "ToviKit/ReadingAloud/ReplyReader.h"

#include <algorithm>

#include "ToviPlatform/Text/Language.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

using ToviPlatform::SpeechVoice;

// The first piece of a language tag, empty pieces dropped; none when it has none.
std::optional<std::string> firstPiece(std::string_view language) {
    // For "en-US" the first dash is at 2, giving "en". For "-en" the piece before the dash is
    // empty, so the search restarts at 1 and gives "en" too. An empty tag leaves the loop after
    // one pass.
    std::size_t start = 0;
    while (start <= language.size()) {
        const auto end = std::min(language.find('-', start), language.size());
        if (end > start) return std::string(language.substr(start, end - start));
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

std::optional<SpeechVoice> chooseVoice(const std::vector<SpeechVoice>& voices, std::string_view prefix,
                                       const std::optional<std::string>& textLanguage,
                                       const std::string& personLanguage) {
    // Pointers into `voices`, kept in its order, so "first" below means first in the platform's
    // list; the chosen voice is copied out on return.
    std::vector<const SpeechVoice*> candidates;
    for (const auto& voice : voices)
        if (voice.identifier.starts_with(prefix) &&
            (voice.traits & (ToviPlatform::speechVoiceNovelty | ToviPlatform::speechVoicePersonal)) == 0)
            candidates.push_back(&voice);
    if (candidates.empty()) return std::nullopt;
    const auto first = [&](auto matches) -> const SpeechVoice* {
        const auto found = std::find_if(candidates.begin(), candidates.end(), matches);
        return found == candidates.end() ? nullptr : *found;
    };
    const auto personal = [&](const SpeechVoice* v) { return v->language == personLanguage; };
    // Text in "en" agrees with a person's "en-US", and so does a text whose language is unknown;
    // the person's exact voice is then tried before others of that language.
    const bool agree = !textLanguage || personLanguage.starts_with(*textLanguage);
    if (agree)
        if (const auto* voice = first(personal)) return *voice;
    // Text in "de" for a person with "en-US" gets here, and a "de-DE" voice matches by its first
    // piece.
    if (const auto* voice = first([&](const SpeechVoice* v) { return firstPiece(v->language) == textLanguage; }))
        return *voice;
    if (const auto* voice = first(personal)) return *voice;
    return *candidates.front();
}

std::shared_ptr<ReplyReader> ReplyReader::make(ToviPlatform::MainExecutor& main,
                                               std::shared_ptr<ToviPlatform::SpeechSynthesis> speech) {
    std::shared_ptr<ReplyReader> reader(new ReplyReader(std::move(speech)));
    if (reader->speech_) {
        // The reader owns the synthesizer, which holds this callback; a strong pointer here would
        // keep both alive for ever.
        std::weak_ptr<ReplyReader> weak = reader;
        reader->synthesizer_ =
            reader->speech_->makeSynthesizer([main = &main](std::function<void()> job) { main->post(std::move(job)); },
                                             [weak](const ToviPlatform::SpeechEnded& end) {
                                                 if (const auto self = weak.lock()) self->ended(end.utterance);
                                             });
    }
    return reader;
}

bool ReplyReader::read(const std::string& text, std::function<void()> finished) {
    if (!speech_ || !synthesizer_) return false;
    const auto language = ToviPlatform::Text::dominantLanguage(ToviPlatform::Text::prefix(text, languageSample));
    const auto voice = chooseVoice(speech_->voices(), speech_->voicePrefix(), language, speech_->currentLanguageCode());
    if (!voice) return false;
    // A new object for each read, so two reads of the same text are still told apart by pointer.
    current_ = std::make_shared<const ToviPlatform::SpeechUtterance>(
        ToviPlatform::SpeechUtterance{.text = text, .voice = voice->identifier});
    completion_ = std::move(finished);
    synthesizer_->speak(current_);
    return true;
}

void ReplyReader::stop() {
    // Cleared before the synthesizer is told to stop, so an end that this brings on no longer
    // matches and calls nothing.
    current_.reset();
    completion_ = nullptr;
    if (synthesizer_) synthesizer_->stopSpeaking();
}

void ReplyReader::ended(const std::shared_ptr<const ToviPlatform::SpeechUtterance>& utterance) {
    if (!utterance || utterance != current_) return;
    current_.reset();
    // Taken out of the member before it is called, so a completion that starts another read does
    // not have its new completion overwritten.
    auto completion = std::exchange(completion_, nullptr);
    if (completion) completion();
}

}  // namespace ToviKit
