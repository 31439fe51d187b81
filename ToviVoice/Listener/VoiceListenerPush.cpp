// Push-to-talk: an utterance exists only while the key is held. Pressing
// opens a fresh session seeded with the audio of just before the press;
// releasing closes the capture's sessions at once and queues its end.
#include "ToviVoice/Listener/VoiceListener.h"

namespace ToviVoice {

void VoiceListener::beginPushToTalk() {
    const auto now = uptimeNow();
    {
        std::lock_guard guard(lock_);
        if (f_.actual != ListenMode::pushToTalk || f_.pushing || !recognizer_) return;
        f_.pushing = true;
        f_.speechStartWall = now;
        f_.speechOnsetWall = now;
        f_.firstPartialWall.reset();
        f_.pushStart = f_.fedTime;
        cutLocked(replayLocked(f_.fedTime - pushReplaySeconds));
    }
    setStateWhen(ListenerState::hearing(),
                 [](const ListenerStartState& f) { return f.actual == ListenMode::pushToTalk; });
}

void VoiceListener::endPushToTalk() {
    EndCommand command;
    {
        std::lock_guard guard(lock_);
        if (f_.actual != ListenMode::pushToTalk || !f_.pushing || !recognizer_) return;
        f_.pushing = false;
        const auto [first, last] = closeUtteranceLocked();
        const auto now = uptimeNow();
        command = EndCommand{.first = first,
                             .last = last,
                             .start = f_.pushStart,
                             .end = f_.fedTime,
                             .decidedWall = now,
                             .lastVoiceWall = now,
                             .push = true,
                             .window = 0,
                             .facts = takeFactsLocked(),
                             .cutAt = f_.fedTime};
    }
    send(command);
}

}  // namespace ToviVoice
