#pragma once
// The person at the terminal: one reader of standard input hands each line
// to a question waiting for it, or else to whoever listens (the next request,
// or steering for the running task).
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ToviCore/Gate/UserLink.h"

namespace Lanternfly {

class TerminalLines {
public:
    // `interactive`: standard input is a terminal a person types at.
    explicit TerminalLines(bool interactive);
    ~TerminalLines();

    [[nodiscard]] bool interactive() const { return interactive_; }
    // The next line; none at the end of input.
    [[nodiscard]] std::optional<std::string> next();
    // The next line, or none when `cancel` fires or input ends first.
    [[nodiscard]] std::optional<std::string> next(const std::shared_ptr<ToviCore::CancelToken>& cancel);
    // Lines that arrive while no one waits go here (none: kept for next()).
    void setListener(std::function<void(const std::string&)> listener);

private:
    void readLoop();

    const bool interactive_;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<std::string> lines_;
    bool ended_ = false;
    int waiting_ = 0;
    std::function<void(const std::string&)> listener_;
    std::thread reader_;
};

class TerminalPerson : public ToviCore::UserLink {
public:
    explicit TerminalPerson(TerminalLines& lines) : lines_(lines) {}
    bool confirm(const ToviCore::ConfirmRequest& request,
                 const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    std::optional<std::string> ask(const std::string& question,
                                   const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void say(const std::string& sentence) override;

private:
    TerminalLines& lines_;
};

}  // namespace Lanternfly
