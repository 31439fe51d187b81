/*
 * Confirmations and questions both go through `next`, so they draw on one list in the order they
 * come. The lock covers the lists and the copying of the callback, and is released before the
 * callback runs.
 */
#include "ToviKit/Scripts/ScriptedPerson.h"

namespace ToviKit {

std::optional<std::string> ScriptedPerson::next(const std::string& asked) {
    std::optional<std::string> answer;
    Heard heard;
    {
        std::lock_guard guard(lock_);
        asked_.push_back(asked);
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
        }
        heard = heard_;
    }
    // Called without the lock, so the callback may itself call `asked()`; `std::mutex` cannot be
    // locked twice by one thread.
    if (heard) heard(asked, answer, true);
    return answer;
}

bool ScriptedPerson::confirm(const ToviCore::ConfirmRequest& request, const std::shared_ptr<ToviCore::CancelToken>&) {
    const auto answer = next(request.question);
    // An answer is used up whatever it says, and anything but these two exact words, "Y" included,
    // declines.
    return answer && (*answer == "y" || *answer == "yes");
}

std::optional<std::string> ScriptedPerson::ask(const std::string& question,
                                               const std::shared_ptr<ToviCore::CancelToken>&) {
    return next(question);
}

void ScriptedPerson::say(const std::string& sentence) {
    Heard heard;
    {
        std::lock_guard guard(lock_);
        heard = heard_;
    }
    if (heard) heard(sentence, std::nullopt, false);
}

std::vector<std::string> ScriptedPerson::asked() const {
    std::lock_guard guard(lock_);
    return asked_;
}

}  // namespace ToviKit
