#pragma once
// A ready action carried out while the person is still speaking, and the
// note it leaves for the next model task. It is the engine's and shares the
// engine's lock (`Parts::lock`): members named …Locked expect it held, the
// others take it and are called without it. The gate, the actuator and the
// settler are never reached while it is held.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ToviAgent/Engine/ReadyRequest.h"
#include "ToviAgent/Records/AuditLog.h"
#include "ToviAgent/Task/TaskContext.h"
#include "ToviCore/Actions/ActingContracts.h"
#include "ToviCore/Gate/GateVerdict.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviAgent {

class AheadStep {
public:
    // What an action done ahead of the request did, for the next model task.
    struct Note {
        std::string text;
        bool ok = false;
        std::int64_t gen = 0;  // the conversation it belongs to
        double at = 0;
        AheadCovers covers;  // whether a final request is covered by the action
    };
    struct Parts {
        std::mutex& lock;  // the engine's
        const ToviCore::Clock& clock;
        ToviCore::Sleeper& sleeper;  // paired with `clock`
        std::shared_ptr<ToviCore::Actuator> actuator;
        std::shared_ptr<ToviCore::Settler> settler;
        // The engine's jobs: a caller holds a pass while it acts, and the action runs on a job (false when refused).
        std::shared_ptr<ToviPlatform::JobGate> jobs;
        std::function<bool(std::function<void()>)> spawn;
        // Every performed action makes earlier pre-looks stale; called without the lock.
        std::function<void()> markAction;
        // With the lock held: no task runs and no stop came since `stopsSeen` (when given).
        std::function<bool(std::optional<std::int64_t> stopsSeen)> freeLocked;
        // With the lock held: the gate, the audit log and the conversation's generation of this moment.
        std::function<std::shared_ptr<ToviCore::ActionGate>()> gateLocked;
        std::function<std::shared_ptr<AuditLog>()> auditLocked;
        std::function<std::int64_t()> conversationLocked;
    };

    explicit AheadStep(Parts parts) : parts_(std::move(parts)) {}
    AheadStep(const AheadStep&) = delete;
    AheadStep& operator=(const AheadStep&) = delete;

    // Carries out the action when no task runs, nothing else is done ahead,
    // no stop came since the words were heard and the gate allows it without
    // asking; leaves a note for the next model task. True when the action
    // was carried out, whatever it came to.
    bool act(const ToviCore::Action& action, const std::string& words, std::optional<std::int64_t> stopsSeen,
             AheadCovers covers);
    // Returns once an action done ahead is over, or the task stopped.
    void await(const std::shared_ptr<TaskContext>& task) const;
    // Takes the note away; none when it is of another conversation or too old.
    std::optional<Note> takeNote();
    std::optional<Note> takeNoteLocked(double now);
    void forgetNoteLocked();
    // While a request is still being spoken its note stays fresh, unless the words paused too long.
    void ageNoteLocked(double now);
    // An action done ahead is under way.
    [[nodiscard]] bool busyLocked() const;
    // What cancels the action under way, for a stop; none when there is none.
    [[nodiscard]] std::shared_ptr<ToviCore::CancelToken> tokenLocked() const;
    static constexpr double noteLifeSeconds = 6;
    static constexpr double wordsPauseSeconds = 1.5;

private:
    void perform(const ToviCore::Action& action, const std::shared_ptr<ToviCore::CancelToken>& token,
                 const std::string& described, std::int64_t gen, const AheadCovers& covers);

    Parts parts_;
    std::shared_ptr<ToviCore::OneShotSignal> done_;  // resolved once the action done ahead is over
    std::shared_ptr<ToviCore::CancelToken> token_;
    std::optional<Note> note_;
};

}  // namespace ToviAgent
