#pragma once
// The speech listener as the coordinator drives it. Events arrive on the
// listener's own threads; `prepare` and `setMode` block until done.
#include <functional>

#include "ToviVoice/Listener/ListenerVocabulary.h"
#include "ToviVoice/Listener/VoiceSettings.h"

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
};

}  // namespace ToviKit
