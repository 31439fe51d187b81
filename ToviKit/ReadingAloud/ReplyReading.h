#pragma once
// Reading a finished task's reply aloud, and stopping it: the window's
// `readingReply` names the task being read while it is. Main thread.
#include <functional>
#include <memory>
#include <string>

#include "ToviKit/ReadingAloud/ReplyReader.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviUI/State/AppModel.h"

namespace ToviKit {

class ReplyReading {
public:
    struct Parts {
        std::shared_ptr<ToviUI::AppModel> model;
        // The main thread; it outlives the reading.
        ToviPlatform::MainExecutor* main = nullptr;
        // Whether anything else uses the voice or the screen now.
        std::function<bool()> busy;
        // A notice in the notice line and as a message.
        std::function<void(const std::string&)> notice;
    };
    explicit ReplyReading(Parts parts) : parts_(std::move(parts)) {}

    // Reads the reply of the finished task `id` aloud, or stops it when it
    // is the one being read; refused, with a notice, while anything else
    // uses the voice or the screen.
    void toggle(const std::string& id);
    // Stops reading, if a reply is being read.
    void stop();
    // The reader, made on first use over the installed desktop's speech.
    [[nodiscard]] ReplySpeaking& reader();

private:
    Parts parts_;
    std::shared_ptr<ReplySpeaking> reader_;
};

}  // namespace ToviKit
