// Reading a finished task's reply aloud, and stopping it: the UI model's
// `readingReply` names the task being read while it is.
#include <algorithm>

#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviKit {

namespace {

constexpr const char* busySentence =
    "Finish the task, turn off listening and end Live or sharing before reading a reply aloud.";
constexpr const char* noVoiceSentence =
    "No system voice is available. Add a voice in System Settings \u203A Accessibility.";

}  // namespace

// Made on first use and kept, so later calls reach the same reader.
ReplySpeaking& Coordinator::reader() {
    if (!reader_) reader_ = ReplyReader::make(*main_, ToviPlatform::currentDesktop()->speechSynthesisFacility);
    return *reader_;
}

// One true condition is enough to refuse. They cover work under way or waiting, an open card or
// question, and anything that listens or shares.
bool Coordinator::readingAloudRefused() const {
    return engineRunning() || model_->isRunning() || !events_->book().pendingOrigins.empty() ||
           model_->confirm().has_value() || model_->question().has_value() || screenUnavailable_.has_value() ||
           !settings_.liveModel.empty() || model_->companionOpen() ||
           settings_.listenMode != ToviUI::UIListenMode::off || !model_->listener().isOff() || model_->talkHeld() ||
           pushToTalkActive();
}

void Coordinator::stopReplyPlayback() {
    // With nothing being read it returns early, which also avoids creating a reader just to stop
    // it.
    if (!model_->readingReply()) return;
    model_->readingReply.set(std::nullopt);
    reader().stop();
}

void Coordinator::toggleReplyPlayback(const std::string& id) {
    // Remembered before the stop clears it. The same reply asked for twice just stops; another
    // task's reply replaces the one being read.
    const bool wasThis = model_->readingReply() == id;
    stopReplyPlayback();
    if (wasThis) return;
    const auto& tasks = model_->tasks();
    const auto task = std::find_if(tasks.begin(), tasks.end(), [&](const ToviUI::UITask& t) { return t.id == id; });
    if (task == tasks.end() || task->state != ToviUI::UITaskState::done || task->reply.empty()) return;
    const std::string reply = task->reply;
    if (readingAloudRefused()) {
        showNotice(busySentence);
        return;
    }
    // Set before reading starts, so a finish reported at once finds its id to clear. The callback
    // compares ids so that the end of an old reading does not clear a newer one.
    model_->readingReply.set(id);
    std::weak_ptr<ToviUI::AppModel> weakModel = model_;
    const bool reading = reader().read(reply, [weakModel, id] {
        const auto model = weakModel.lock();
        if (model && model->readingReply() == id) model->readingReply.set(std::nullopt);
    });
    if (!reading) {
        model_->readingReply.set(std::nullopt);
        showNotice(noVoiceSentence);
    }
}

}  // namespace ToviKit
