#include "tools/lanternfly/Terminal.h"

#include <cstdio>
#include <iostream>

namespace Lanternfly {

TerminalLines::TerminalLines(bool interactive) : interactive_(interactive) {
    reader_ = std::thread([this] { readLoop(); });
    reader_.detach();  // blocked in a read of standard input until the process ends
}

TerminalLines::~TerminalLines() = default;

void TerminalLines::readLoop() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::function<void(const std::string&)> listener;
        {
            std::lock_guard guard(lock_);
            if (waiting_ == 0 && listener_) {
                listener = listener_;
            } else {
                lines_.push_back(line);
                arrived_.notify_all();
                continue;
            }
        }
        listener(line);
    }
    std::lock_guard guard(lock_);
    ended_ = true;
    arrived_.notify_all();
}

std::optional<std::string> TerminalLines::next() { return next(nullptr); }

std::optional<std::string> TerminalLines::next(const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    std::unique_lock guard(lock_);
    ++waiting_;
    // A cancelled question stops waiting within this real-time step.
    while (lines_.empty() && !ended_ && !(cancel && cancel->isCancelled()))
        arrived_.wait_for(guard, std::chrono::milliseconds(100));
    --waiting_;
    if (lines_.empty()) return std::nullopt;
    auto line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

void TerminalLines::setListener(std::function<void(const std::string&)> listener) {
    std::lock_guard guard(lock_);
    listener_ = std::move(listener);
}

bool TerminalPerson::confirm(const ToviCore::ConfirmRequest& request,
                             const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    std::cout << "\n? " << request.question;
    if (!request.reason.empty()) std::cout << " (" << request.reason << ")";
    if (!lines_.interactive()) {
        std::cout << "\n  No terminal to ask: taken as no.\n" << std::flush;
        return false;
    }
    std::cout << " [y/N] " << std::flush;
    const auto answer = lines_.next(cancel);
    if (!answer) {
        std::cout << "\n  No answer: taken as no.\n" << std::flush;
        return false;
    }
    return *answer == "y" || *answer == "Y" || *answer == "yes" || *answer == "Yes";
}

std::optional<std::string> TerminalPerson::ask(const std::string& question,
                                               const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    std::cout << "\n? " << question << "\n";
    if (!lines_.interactive()) {
        std::cout << "  No terminal to ask: no answer.\n" << std::flush;
        return std::nullopt;
    }
    std::cout << "> " << std::flush;
    auto answer = lines_.next(cancel);
    if (!answer) std::cout << "\n  No answer.\n" << std::flush;
    return answer;
}

void TerminalPerson::say(const std::string& sentence) { std::cout << "\n" << sentence << "\n" << std::flush; }

}  // namespace Lanternfly
