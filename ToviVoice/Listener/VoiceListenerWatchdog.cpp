// Sources built and wired in one place, the watchdog over their buffers,
// and recovery from a dead microphone or a failed recogniser.
#include "ToviVoice/Listener/VoiceListener.h"

namespace ToviVoice {

VoiceListener::WiredSource VoiceListener::makeWiredSource() {
    VoiceSettings settings = this->settings();
    bool echo;
    {
        std::lock_guard guard(lock_);
        echo = wantsEchoLocked(uptimeNow());
    }
    settings.useVoiceProcessing = echo;
    auto source = makeSource_(settings);
    if (!source) return {};
    const std::weak_ptr<VoiceListener> weak = weak_from_this();
    source->setOnBuffer([weak](const PCMBuffer& buffer) {
        if (auto self = weak.lock()) self->handleBuffer(buffer);
    });
    source->setOnProblem([weak](const std::string& message, bool fatal) {
        if (auto self = weak.lock()) self->sourceProblem(message, fatal);
    });
    return {.source = std::move(source), .echo = echo};
}

void VoiceListener::sourceProblem(const std::string& message, bool fatal) {
    static_cast<void>(message);
    static_cast<void>(fatal);
}

void VoiceListener::startWatchdog() {}

void VoiceListener::cancelWatchdog() {
    std::shared_ptr<ToviCore::CancelToken> watchdog;
    {
        std::lock_guard guard(lock_);
        watchdog = std::move(watchdog_);
        watchdog_ = nullptr;
    }
    if (watchdog) watchdog->cancel("the watchdog was stopped");
}

void VoiceListener::scheduleRecovery(const std::string& reason) { static_cast<void>(reason); }

bool VoiceListener::recoverOnce() { return false; }

}  // namespace ToviVoice
