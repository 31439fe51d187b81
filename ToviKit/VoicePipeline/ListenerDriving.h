#pragma once
// The speech listener as the coordinator drives it. Events arrive on the
// listener's own threads; `prepare` and `setMode` block until done.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ToviVoice/Listener/ListenerVocabulary.h"
#include "ToviVoice/Listener/VoiceSettings.h"
#include "ToviKit/VoicePipeline/VocabularyTarget.h"

namespace ToviKit {

class ListenerDriving {
public:
    using EventHandler = std::function<void(const ToviVoice::VoiceEvent&)>;
    virtual ~ListenerDriving() = default;
    // None: events are dropped.
    [[nodiscard]] virtual EventHandler onEvent() const = 0;
    virtual void setOnEvent(EventHandler handler) = 0;
    [[nodiscard]] virtual ToviVoice::VoiceSettings settings() const = 0;
    virtual void setSettings(const ToviVoice::VoiceSettings& settings) = 0;
    // The mode in force, not the one last asked for.
    [[nodiscard]] virtual ToviVoice::ListenMode mode() const = 0;
    // Gets the recogniser and its model ready; throws with a sentence for the person.
    virtual void prepare() = 0;
    virtual void setMode(ToviVoice::ListenMode mode) = 0;
    virtual void beginPushToTalk() = 0;
    virtual void endPushToTalk() = 0;
    // What the microphone hears for `seconds` from now is not speech.
    virtual void ignoreMicrophone(double seconds) = 0;
    // The phrases the agent acts on at once, for a recogniser that listens for them.
    virtual void setCommandPhrases(std::vector<std::string>) {}
};

// A listener of the voice component driven through the protocols above:
// `L` has the members of the same names (`setOnEvent` without a getter:
// the handler given is kept here).
template <class L>
class DrivenListener final : public ListenerDriving, public VocabularyTarget {
public:
    explicit DrivenListener(std::shared_ptr<L> listener) : listener_(std::move(listener)) {}

    [[nodiscard]] EventHandler onEvent() const override {
        std::lock_guard guard(lock_);
        return handler_;
    }
    void setOnEvent(EventHandler handler) override {
        {
            std::lock_guard guard(lock_);
            handler_ = handler;
        }
        listener_->setOnEvent(std::move(handler));
    }
    [[nodiscard]] ToviVoice::VoiceSettings settings() const override { return listener_->settings(); }
    void setSettings(const ToviVoice::VoiceSettings& settings) override { listener_->setSettings(settings); }
    [[nodiscard]] ToviVoice::ListenMode mode() const override { return listener_->mode(); }
    void prepare() override { listener_->prepare(); }
    void setMode(ToviVoice::ListenMode mode) override { listener_->setMode(mode); }
    void beginPushToTalk() override { listener_->beginPushToTalk(); }
    void endPushToTalk() override { listener_->endPushToTalk(); }
    void ignoreMicrophone(double seconds) override { listener_->ignoreMicrophone(seconds); }
    void setCommandPhrases(std::vector<std::string> phrases) override {
        listener_->setCommandPhrases(std::move(phrases));
    }

    [[nodiscard]] std::optional<std::string> recognizerName() const override { return listener_->recognizerName(); }
    [[nodiscard]] std::vector<std::string> vocabulary() const override { return listener_->vocabulary(); }
    void setVocabulary(std::vector<std::string> words) override { listener_->setVocabulary(std::move(words)); }

private:
    std::shared_ptr<L> listener_;
    mutable std::mutex lock_;
    EventHandler handler_;
};

}  // namespace ToviKit
