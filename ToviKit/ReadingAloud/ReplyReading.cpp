// Reading a finished task's reply aloud, and stopping it: the UI model's
// `readingReply` names the task being read while it is.
#include <algorithm>

#include "ToviKit/ReadingAloud/ReplyReading.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviKit {

namespace {

constexpr const char* busySentence =
    "Finish the task, turn off listening and end Live or sharing before reading a reply aloud.";
constexpr const char* noVoiceSentence =
    "No system voice is available. Add a voice in System Settings \u203A Accessibility.";

}  // namespace

ReplySpeaking& ReplyReading::reader() {
    // The speech facility is taken from the desktop current at the first call and kept; a desktop
    // installed later does not change it.
    if (!reader_) reader_ = ReplyReader::make(*parts_.main, ToviPlatform::currentDesktop()->speechSynthesisFacility);
    return *reader_;
}

void ReplyReading::stop() {
    // Returning here also keeps a stop with nothing being read from making the reader.
    if (!parts_.model->readingReply()) return;
    parts_.model->readingReply.set(std::nullopt);
    reader().stop();
}

void ReplyReading::toggle(const std::string& id) {
    // Asked before stop(), which clears the id. Toggling A while B is read stops B and goes on to
    // A, even if A is then refused.
    const bool wasThis = parts_.model->readingReply() == id;
    stop();
    if (wasThis) return;
    const auto& tasks = parts_.model->tasks();
    const auto task = std::find_if(tasks.begin(), tasks.end(), [&](const ToviUI::UITask& t) { return t.id == id; });
    if (task == tasks.end() || task->state != ToviUI::UITaskState::done || task->reply.empty()) return;
    const std::string reply = task->reply;
    if (parts_.busy()) {
        parts_.notice(busySentence);
        return;
    }
    // Set before reading starts, so the completion finds its own id to clear; the branch below
    // takes it back when no voice is usable.
    parts_.model->readingReply.set(id);
    std::weak_ptr<ToviUI::AppModel> weakModel = parts_.model;
    const bool reading = reader().read(reply, [weakModel, id] {
        const auto model = weakModel.lock();
        // The id is compared so that this completion cannot clear the mark of another reply.
        if (model && model->readingReply() == id) model->readingReply.set(std::nullopt);
    });
    if (!reading) {
        parts_.model->readingReply.set(std::nullopt);
        parts_.notice(noVoiceSentence);
    }
}

}  // namespace ToviKit
