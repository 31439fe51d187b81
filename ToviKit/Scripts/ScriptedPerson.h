#pragma once
// A person who answers from a list: each question or confirmation takes the
// next answer ("y" or "yes" confirms); with none left a confirmation is
// declined and a question goes unanswered. Keeps what was asked.
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Gate/UserLink.h"

namespace ToviKit {

class ScriptedPerson : public ToviCore::UserLink {
public:
    // `heard` sees each question with its answer (none when there is none),
    // and each sentence said to the person (`question` false).
    using Heard = std::function<void(const std::string& text, const std::optional<std::string>& answer, bool question)>;
    explicit ScriptedPerson(std::vector<std::string> answers, Heard heard = {})
        : answers_(answers.begin(), answers.end()), heard_(std::move(heard)) {}

    bool confirm(const ToviCore::ConfirmRequest& request,
                 const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    std::optional<std::string> ask(const std::string& question,
                                   const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void say(const std::string& sentence) override;

    [[nodiscard]] std::vector<std::string> asked() const;

private:
    std::optional<std::string> next(const std::string& asked);

    mutable std::mutex lock_;
    std::deque<std::string> answers_;
    std::vector<std::string> asked_;
    Heard heard_;
};

}  // namespace ToviKit
