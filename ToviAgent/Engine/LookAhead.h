#pragma once
// The look at the screen taken ahead of a request still being spoken, and
// the count of performed actions that makes such looks stale. Plain state
// of the engine's, guarded by the engine's lock: every member expects it
// held. Cancelling a stale look's token is all it does beyond its fields.
#include <cstdint>
#include <memory>
#include <optional>

#include "ToviAgent/Task/TaskContext.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/OneShot.h"
#include "ToviCore/Screen/MediaRecords.h"

namespace ToviAgent {

class LookAhead {
public:
    // A look under way.
    struct InFlight {
        std::shared_ptr<ToviCore::OneShot<Look>> look = ToviCore::OneShot<Look>::make();
        std::shared_ptr<ToviCore::CancelToken> cancel = ToviCore::CancelToken::make();
        double startedAt = 0;
    };
    // A finished look, with when it was started and the screen watch's mark before it.
    struct Prepared {
        Look obs;
        double at = 0;
        std::optional<ToviCore::WatchMark> mark;
    };
    // What a task's first look may use: the finished look (taken away), and
    // the one in flight with when it started, the count of actions then and its mark.
    struct Taken {
        std::optional<Prepared> finished;
        std::shared_ptr<InFlight> inFlight;
        double startedAt = 0;
        std::int64_t epoch = 0;
        std::optional<ToviCore::WatchMark> mark;
    };

    // A new look, unless one started less than 2 s ago is still under way or
    // the last began less than 0.25 s ago; it is the one in flight.
    [[nodiscard]] std::shared_ptr<InFlight> beginLocked(double now);
    // The watch's mark just before the look, kept while the look is the one in flight.
    void markLocked(const std::shared_ptr<InFlight>& look, std::optional<ToviCore::WatchMark> mark);
    // The look came back (or never will): it is no longer in flight.
    void endedLocked(const std::shared_ptr<InFlight>& look);
    void keepLocked(Prepared prepared);
    [[nodiscard]] const std::optional<Prepared>& preparedLocked() const { return prepared_; }
    [[nodiscard]] Taken takeLocked();
    [[nodiscard]] std::shared_ptr<InFlight> inFlightLocked() const { return inFlight_; }
    // The actions performed so far, which date looks.
    [[nodiscard]] std::int64_t epochLocked() const { return actions_; }
    // Earlier looks are stale (an action was performed, or looking ahead was turned off): the kept one is
    // dropped and the one in flight cancelled.
    void staleLocked();

    static constexpr double spacingSeconds = 0.25;
    static constexpr double lookSeconds = 2;

private:
    std::optional<Prepared> prepared_;
    std::shared_ptr<InFlight> inFlight_;
    std::optional<ToviCore::WatchMark> mark_;
    double startedAt_ = -1000;
    std::int64_t epoch_ = 0;  // the actions performed when the look in flight began
    std::int64_t actions_ = 0;
};

}  // namespace ToviAgent
