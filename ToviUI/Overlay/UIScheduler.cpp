/*
 * Keeps delayed jobs in a map by token and runs them only inside advance(), on a clock that moves
 * to each job's due time.
 */
#include "ToviUI/Overlay/UIScheduler.h"

#include <utility>

namespace ToviUI {

UIScheduler::Token ManualUIScheduler::after(double seconds, std::function<void()> job) {
    const Token token = next_++;
    jobs_.emplace(token, Job{.due = now_ + (seconds > 0 ? seconds : 0), .run = std::move(job)});
    return token;
}

void ManualUIScheduler::cancel(Token token) { jobs_.erase(token); }

void ManualUIScheduler::advance(double seconds) {
    const double end = now_ + seconds;
    while (true) {
        // Tokens grow, so the first of equal due times is the earliest scheduled.
        auto first = jobs_.end();
        for (auto it = jobs_.begin(); it != jobs_.end(); ++it)
            if (it->second.due <= end && (first == jobs_.end() || it->second.due < first->second.due)) first = it;
        if (first == jobs_.end()) break;
        if (first->second.due > now_) now_ = first->second.due;
        // The job is taken out before it runs, so it can schedule or cancel others freely. The
        // search then starts afresh and also finds new jobs due by the end.
        auto run = std::move(first->second.run);
        jobs_.erase(first);
        run();
    }
    now_ = end;
}

}  // namespace ToviUI
