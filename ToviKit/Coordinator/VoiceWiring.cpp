// Spoken requests wired to the coordinator: the listener, the boxes its
// thread reads, the open card and question, and a final's words handed to
// handle() with source voice.
#include "ToviKit/Coordinator/Cards.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/ReadingAloud/ReplyReading.h"
#include "ToviKit/SettingsSide/SettingsSide.h"
#include "ToviKit/VoicePipeline/VoiceSide.h"
#include "ToviKit/Workflows/WorkflowSide.h"

namespace ToviKit {

// Connects the voice side through callbacks. The line, the boxes and the other plain values are
// taken while this runs, so events_ has to exist already. The settings, cards, workflows and
// replies are looked up through the coordinator when a callback fires, so they need to be there by
// then and not now.
void Coordinator::makeVoice() {
    // The side is the coordinator's own and goes with it: what it is handed may read it.
    voice_ = VoiceSide::make({
        .model = model_,
        .main = main_,
        .listener = deps_.listener,
        .earcon = deps_.earcon,
        .vocabularyFeed = deps_.vocabularyFeed,
        .engine = engineBox_,
        .router = routerBox_,
        .stopGeneration = stopGeneration_,
        .stopAsked = [line = events_->line()](double at) { line->stopAsked(at); },
        .clock = deps_.clock,
        .settings = [this]() -> const ToviSettings& { return settings(); },
        .update = [this](ToviSettings next) { settings_->update(std::move(next)); },
        .permissions = deps_.permissions,
        .frontApp = deps_.frontApp,
        .submit =
            [this](const std::string& text, bool addressed) {
                // Words are handed over with source voice, and the flag comes from the voice side,
                // which has already judged whether they were addressed.
                const auto outcome = handle(text, Source::voice, addressed, false);
                // A stop is answered on its own with the log word "stop" and without setting
                // `heard`, so it is not reported like a request that was taken.
                if (std::holds_alternative<Outcome::Stopped>(outcome.value)) return VoiceSide::Handed{.log = "stop"};
                // Here `heard` says whether the words were taken: a request refused as blocked,
                // empty or lacking the wake word gives false, while other outcomes give true and
                // leave their detail to the log.
                return VoiceSide::Handed{
                    .log = outcome.log(),
                    .heard = !std::holds_alternative<Outcome::Blocked>(outcome.value) &&
                             !std::holds_alternative<Outcome::IgnoredEmpty>(outcome.value) &&
                             !std::holds_alternative<Outcome::IgnoredNoWakeWord>(outcome.value),
                };
            },
        .stopEverything = [this](const std::string& reason) { stopEverything(reason); },
        .stopReading = [this] { replies_->stop(); },
        .recording = [this] { return workflows_->recording() != nullptr; },
        .replyShownAt = [this] { return events_->book().replyShownAt; },
        .confirmRaisedAt = [this] { return cards_->confirmRaisedAt(); },
        .askRaisedAt = [this] { return cards_->askRaisedAt(); },
        .clearCardNotices = [this] { cards_->clearCardNotices(); },
        .firstHint = [this] { return !std::exchange(cards_->cardNoticeShown, true); },
        .bareAnswer = [this](bool bare) { cards_->nextAnswerIsBare = bare; },
        .notice = [this](const std::string& text) { showNotice(text); },
        .makeWork = [this] { return makeWork(); },
        .offMain = sideWork(),
    });
}

}  // namespace ToviKit
