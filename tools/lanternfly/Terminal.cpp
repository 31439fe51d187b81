/*
 * A reader thread cuts the input into lines and passes each to deliver(), which queues it for
 * next() or hands it to the listener. lock_ guards the queue, the listener and the flags; arrived_
 * wakes next() and setListener(). TerminalPerson asks over these lines: it drops what was typed
 * earlier, opens the question with ask(), waits in next() and closes with answered(). Each path
 * out of an open question must reach answered(), or the console would go on keeping what others
 * write.
 */
#include "tools/lanternfly/Terminal.h"

#include <poll.h>

#include <cerrno>
#include <sstream>
#include <system_error>

#include "ToviPlatform/Text/Text.h"

namespace Lanternfly {

TerminalLines::TerminalLines(bool interactive, int input) : interactive_(interactive), input_(input) {
    if (::pipe(wake_) != 0)
        throw std::system_error(errno, std::generic_category(), "a pipe to end the terminal reader");
    reader_ = std::thread([this] { readLoop(); });
}

TerminalLines::~TerminalLines() {
    // One byte in the pipe wakes the reader's poll; both ends stay open until the thread has been
    // joined.
    const char byte = 0;
    (void)::write(wake_[1], &byte, 1);
    reader_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void TerminalLines::readLoop() {
    {
        std::lock_guard guard(lock_);
        // Set before any line is delivered, so setListener() can tell when it is called from the
        // listener.
        readerID_ = std::this_thread::get_id();
    }
    std::string pending;
    char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{input_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        // The wake pipe is checked before the input, so at destruction an unfinished line is
        // dropped, not delivered.
        if (ready < 0 || fds[1].revents != 0) break;
        if (fds[0].revents == 0) continue;
        const ssize_t got = ::read(input_, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) {
            // The end of input; a last line may lack its line break.
            if (!pending.empty()) deliver(ToviPlatform::Text::sanitizeUTF8(pending));
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        // A read may hold several lines or part of one: "yes\nno" delivers "yes" and leaves "no"
        // pending. Cleaning waits for the whole line, so a character split between two reads is
        // joined first.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            deliver(ToviPlatform::Text::sanitizeUTF8(std::string_view(pending).substr(0, end)));
            pending.erase(0, end + 1);
        }
    }
    std::lock_guard guard(lock_);
    // Lets next() return none once the queue is empty, instead of waiting for a line that can't
    // come.
    ended_ = true;
    arrived_.notify_all();
}

void TerminalLines::deliver(const std::string& line) {
    std::function<void(const std::string&)> listener;
    {
        std::lock_guard guard(lock_);
        // A waiting next() comes before the listener, so the answer to a question isn't taken as
        // something else.
        if (waiting_ > 0 || !listener_) {
            lines_.push_back(line);
            arrived_.notify_all();
            return;
        }
        listener = listener_;
        // The listener is copied and called without the lock, so it may call setListener() itself.
        // The flag tells other threads that a call is still running.
        delivering_ = true;
    }
    listener(line);
    std::lock_guard guard(lock_);
    delivering_ = false;
    arrived_.notify_all();
}

std::optional<std::string> TerminalLines::next() { return next(nullptr); }

std::optional<std::string> TerminalLines::next(const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    std::unique_lock guard(lock_);
    // While this is above zero, deliver() queues lines even if a listener is set.
    ++waiting_;
    // A cancelled question stops waiting within this real-time step.
    while (lines_.empty() && !ended_ && !(cancel && cancel->isCancelled()))
        arrived_.wait_for(guard, std::chrono::milliseconds(100));
    --waiting_;
    // Judged by the queue alone: a line that has already arrived is returned even after a cancel
    // or the end of input.
    if (lines_.empty()) return std::nullopt;
    auto line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

std::size_t TerminalLines::discardPending() {
    std::lock_guard guard(lock_);
    const std::size_t dropped = lines_.size();
    lines_.clear();
    return dropped;
}

std::size_t TerminalLines::pending() const {
    std::lock_guard guard(lock_);
    return lines_.size();
}

void TerminalLines::setListener(std::function<void(const std::string&)> listener) {
    std::unique_lock guard(lock_);
    listener_ = std::move(listener);
    // From the listener itself the line being handed over is its own.
    if (std::this_thread::get_id() == readerID_) return;
    // On return from another thread, the old listener is no longer running, so what it refers to
    // may be destroyed.
    arrived_.wait(guard, [&] { return !delivering_; });
}

bool TerminalPerson::isYes(std::string_view line) {
    // Exact matches only: "YES", " y" and an empty line all count as no.
    return line == "y" || line == "Y" || line == "yes" || line == "Yes";
}

bool TerminalPerson::confirm(const ToviCore::ConfirmRequest& request,
                             const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    // An unanswered question is false here, the same as a no; answerConfirm() keeps them apart.
    return answerConfirm(request, cancel) == ToviCore::ConfirmAnswer::yes;
}

ToviCore::ConfirmAnswer TerminalPerson::answerConfirm(const ToviCore::ConfirmRequest& request,
                                                      const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    using ToviCore::ConfirmAnswer;
    // A reason "a\nb" becomes two indented lines; a one-line reason such as "costs 5" follows in
    // brackets.
    std::string question = "\n? " + request.question;
    if (request.reason.find('\n') != std::string::npos) {
        // A step shown in full (Review): one indented line each.
        std::string line;
        std::istringstream lines(request.reason);
        while (std::getline(lines, line)) question += "\n    " + line;
    } else if (!request.reason.empty()) {
        question += " (" + request.reason + ")";
    }
    if (!lines_.interactive()) {
        // Uses write(), not ask(), so no question is left open.
        console_.write(question + "\n  No terminal to ask: taken as no.\n");
        return ConfirmAnswer::unanswered;
    }
    if (lines_.discardPending() > 0) question += "\n  (What was typed before this question is not its answer.)";
    // Read before the question shows, so that no answer can come before it.
    const double shown = clock_.now();
    console_.ask(question + " ", "[y/N] ");
    for (;;) {
        const auto answer = lines_.next(cancel);
        if (!answer) {
            // Before whatever came meanwhile, the task's closing line among it.
            console_.answered("\n  No answer: taken as no.\n");
            return ConfirmAnswer::unanswered;
        }
        const bool yes = isYes(*answer);
        // No is never guarded.
        if (yes && clock_.now() - shown < yesGuard) {
            console_.reask("  Typed before the question could be read: answer again.\n");
            continue;
        }
        console_.answered();
        return yes ? ConfirmAnswer::yes : ConfirmAnswer::no;
    }
}

std::optional<std::string> TerminalPerson::ask(const std::string& question,
                                               const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    if (!lines_.interactive()) {
        console_.write("\n? " + question + "\n  No terminal to ask: no answer.\n");
        return std::nullopt;
    }
    std::string shown = "\n? " + question;
    if (lines_.discardPending() > 0) shown += "\n  (What was typed before this question is not its answer.)";
    console_.ask(shown + "\n", "> ");
    auto answer = lines_.next(cancel);
    // An empty line is still an answer and is returned as such; only a missing one prints the
    // closing words. Either way the cue is closed.
    console_.answered(answer ? "" : "\n  No answer.\n");
    return answer;
}

void TerminalPerson::say(const std::string& sentence) { console_.write("\n" + sentence + "\n"); }

}  // namespace Lanternfly
