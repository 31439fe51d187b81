// The person's machine wired to the coordinator: the input monitor and the
// live stack, the engine and the stop, the open card, the voice's
// push-to-talk, and the screen gone handed to screenBecameUnavailable().
#include "ToviKit/Coordinator/Cards.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/MachineSide/MachineSide.h"
#include "ToviKit/VoicePipeline/VoiceSide.h"

namespace ToviKit {

void Coordinator::makeMachine() {
    // The side is the coordinator's own and goes with it: what it is handed may read it.
    machine_ = MachineSide::make({
        .model = model_,
        .main = main_,
        .input = deps_.inputMonitor,
        .live = deps_.live,
        .engine = engineBox_,
        .stopGeneration = stopGeneration_,
        .stopAsked = [line = events_->line()](double at) { line->stopAsked(at); },
        .clock = deps_.clock,
        .permissions = deps_.permissions,
        .sessionEvents = deps_.sessionEvents,
        .wakeEvents = deps_.wakeEvents,
        .audit = deps_.audit,
        .settings = [this]() -> const ToviSettings& { return settings(); },
        .mainWindowKey = [this] { return app.isMainWindowKey(); },
        .cardOpen = [this] { return cards_->isOpen(); },
        .gateChanged = [this] { voice_->listen().refreshSpeechAddressing(); },
        .microphoneGranted = [this] { voice_->listen().applyListenMode(true); },
        .talkDown = [this] { voice_->listen().talkDown(); },
        .talkUp = [this] { voice_->listen().talkUp(); },
        .summon = [this] { app.onSummon(); },
        .escapeDecline = [this] { didEscapeDecline(); },
        .stopEverything = [this](const std::string& reason) { stopEverything(reason); },
        .screenGone = [this](const std::string& reason) { screenBecameUnavailable(reason); },
        .notice = [this](const std::string& text) { showNotice(text); },
        .makeWork = [this] { return makeWork(); },
        .offMain = sideWork(),
    });
}

void Coordinator::didEscapeDecline() {
    if (cards_->escapeDecline() == Cards::Escape::stop) stopEverything("you pressed Escape");
}

}  // namespace ToviKit
