#pragma once
// The person at the terminal: one reader of standard input hands each line
// (as UTF-8, an ill-formed byte read as U+FFFD) to a question waiting for it,
// or else to whoever listens (the next request, or steering for the running
// task).
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "ToviCore/Gate/UserLink.h"
#include "ToviCore/Runtime/Clock.h"
#include "tools/lanternfly/Console.h"

namespace Lanternfly {

class TerminalLines {
public:
    // `interactive`: standard input is a terminal a person types at. Lines
    // are read from `input` (standard input unless a test gives another).
    // Throws std::system_error when the reader cannot be set up.
    explicit TerminalLines(bool interactive, int input = STDIN_FILENO);
    // Ends the reader, even one waiting for input, and waits for it (and
    // for a line it is handing to the listener).
    ~TerminalLines();
    TerminalLines(const TerminalLines&) = delete;
    TerminalLines& operator=(const TerminalLines&) = delete;

    [[nodiscard]] bool interactive() const { return interactive_; }
    // The next line; none at the end of input.
    [[nodiscard]] std::optional<std::string> next();
    // The next line, or none when `cancel` fires or input ends first.
    [[nodiscard]] std::optional<std::string> next(const std::shared_ptr<ToviCore::CancelToken>& cancel);
    // Drops the lines typed and not yet taken; returns how many there were.
    std::size_t discardPending();
    // How many lines are typed and not yet taken.
    [[nodiscard]] std::size_t pending() const;
    // Lines that arrive while no one waits go here (none: kept for next()).
    // Returns once a line being handed to the previous listener is through,
    // so what that one uses may go.
    void setListener(std::function<void(const std::string&)> listener);

private:
    void readLoop();
    void deliver(const std::string& line);

    const bool interactive_;
    const int input_;
    int wake_[2] = {-1, -1};  // a byte written to [1] ends the reader
    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<std::string> lines_;
    bool ended_ = false;
    bool delivering_ = false;  // the reader is inside the listener
    int waiting_ = 0;
    std::thread::id readerID_;
    std::function<void(const std::string&)> listener_;
    std::thread reader_;
};

class TerminalPerson : public ToviCore::UserLink {
public:
    // How long after a confirmation shows a yes is not taken: it was typed
    // before the question could be read.
    static constexpr double yesGuard = 0.5;

    // Reads answers from `lines`; asks and speaks on `console`; times the
    // guard on `clock`.
    TerminalPerson(TerminalLines& lines, Console& console, const ToviCore::Clock& clock)
        : lines_(lines), console_(console), clock_(clock) {}
    // Takes only what is typed after the question shows: lines typed ahead
    // are dropped, and a yes within yesGuard of it is asked again.
    // The line answers a confirmation yes ("y", "Y", "yes", "Yes").
    [[nodiscard]] static bool isYes(std::string_view line);
    bool confirm(const ToviCore::ConfirmRequest& request,
                 const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    // No terminal, or its input ended: no answer.
    ToviCore::ConfirmAnswer answerConfirm(const ToviCore::ConfirmRequest& request,
                                          const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    // Takes only what is typed after the question shows.
    std::optional<std::string> ask(const std::string& question,
                                   const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void say(const std::string& sentence) override;

private:
    TerminalLines& lines_;
    Console& console_;
    const ToviCore::Clock& clock_;
};

}  // namespace Lanternfly
