#pragma once
// The model session kept across the engine's tasks (set up as SessionSetup
// says): its build in the background, whether it still fits the settings,
// the one-turn claim on it, and what was sent to it ahead of a request. It
// is the engine's and shares the engine's lock (`Parts::lock`): members
// named …Locked expect it held, the others take it and are called without
// it. No session or back-end is called while it is held.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "ToviAgent/Engine/SessionSetup.h"
#include "ToviAgent/Records/EngineSettings.h"
#include "ToviAgent/Records/MemoryStore.h"
#include "ToviAgent/Task/TaskContext.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Runtime/OneShot.h"

namespace ToviAgent {

class SessionBook {
public:
    using TaskPtr = std::shared_ptr<TaskContext>;
    using SessionPtr = std::shared_ptr<ToviCore::ModelSession>;
    struct Parts {
        std::mutex& lock;  // the engine's
        ToviCore::Sleeper& sleeper;
        const ToviCore::WallClock& wall;      // the date a new session opens with
        std::shared_ptr<MemoryStore> memory;  // none: no remembered notes
        // Cancelled when the engine shuts down; reaches the builds.
        std::shared_ptr<ToviCore::CancelToken> closing;
        // Starts a job counted by the engine's gate; once the gate is closed `refused` runs instead.
        std::function<bool(std::function<void()> job, std::function<void()> refused)> spawn;
        // With the lock held: the settings and the back-end of this moment.
        std::function<const EngineSettings&()> settingsLocked;
        std::function<std::shared_ptr<ToviCore::ModelBackend>()> backendLocked;
        // With the lock held: seals a task that got no turn, failed with `error` (none: the session stayed busy).
        std::function<void(const TaskPtr& task, const std::exception_ptr& error)> sealFailedLocked;
        // A session whose looks read the screen's picture was built, or is readied for a request; returns at once.
        std::function<void()> readingComes;
    };
    // A session for a task's turn, or the error that kept it from one.
    struct Grant {
        SessionPtr session;
        bool reused = false;
        std::exception_ptr error;
    };
    struct Claim {
        SessionPtr session;
        bool replaced = false;  // a new session took the place of one another task kept
    };
    using BuildResult = std::variant<SessionPtr, std::exception_ptr>;
    struct Build {
        std::shared_ptr<ToviCore::OneShot<BuildResult>> result = ToviCore::OneShot<BuildResult>::make();
        std::int64_t gen = 0;
        SessionSetup::Key key;
    };
    // What a look ahead of a request finds: the session kept, else the one being built, and their generation.
    struct Standing {
        SessionPtr session;
        std::shared_ptr<Build> build;
        std::int64_t gen = 0;
    };
    // What getting ready ahead of a request starts once the lock is let go.
    struct Readying {
        std::shared_ptr<Build> build;                  // a new build, awaited
        std::shared_ptr<ToviCore::ModelBackend> warm;  // a back-end to warm up
        bool reads = false;                            // the session kept reads pictures
    };

    explicit SessionBook(Parts parts) : parts_(std::move(parts)) {}
    SessionBook(const SessionBook&) = delete;
    SessionBook& operator=(const SessionBook&) = delete;

    // Starts building a session unless a fitting one exists or is being built.
    void startBuild();
    // The kept session, or a new one; a build someone else started is retried up to twice.
    Grant forTurn(const TaskPtr& task);
    void discard(const SessionPtr& session);
    // Takes the session for one turn of the task; none when the task ended or could not get it
    // (then it is sealed as failed).
    std::optional<Claim> claim(const TaskPtr& task, SessionPtr session);
    void release(const TaskPtr& task);
    // Interrupts the turn the task holds, if it holds one.
    void interrupt(const TaskPtr& task);
    // A used session was thrown away: the next new one is told the conversation so far.
    [[nodiscard]] bool needsRecap() const;
    // Whether the recap is owed, which it no longer is.
    bool takeRecapLocked();
    // At shutdown, once no job runs: closes the kept session and a build's.
    void closeAll();

    // A session kept or a fitting one being built gets the back-end warmed at
    // most every 5 s; else a build starts, when there is a back-end.
    [[nodiscard]] Readying readyLocked(double now);
    void start(Readying readying);
    [[nodiscard]] Standing standingLocked() const;
    // Sends the screen of a look taken ahead to the session that stood then,
    // once it is built, when it uses compact replies and still stands; `stillAheadLocked`
    // tells, with the lock held, whether the look is still ahead of a request.
    void sendAhead(const Standing& standing, const ToviCore::Observation& seen, const ToviCore::CancelToken* cancel,
                   bool send, const std::function<bool()>& stillAheadLocked);
    // The session answers in compact replies, as far as the engine knows.
    [[nodiscard]] bool compactLocked() const;
    void setCompactLocked(bool compact);
    // A model turn begins: the screen sent ahead is spent.
    void turnBeginsLocked();
    // Forgets the session for a new conversation (owing no recap) or a new
    // back-end (owing one when it was used); the caller closes it outside the lock.
    SessionPtr newConversationLocked();
    SessionPtr newBackendLocked();

    static constexpr std::int64_t promptNoteChars = 2000;
    static constexpr double claimWaitSeconds = 0.3;
    static constexpr int claimAttempts = 4;
    static constexpr double warmSpacingSeconds = 5;
    static constexpr const char* busyReply = "The model session is busy. Try again.";

private:
    // The session a task's turn holds.
    struct Busy {
        SessionPtr session;
        TaskPtr owner;
        std::shared_ptr<ToviCore::CancelToken> released;  // fired when the owner gives it back
    };
    [[nodiscard]] bool buildIsCurrentLocked(const Build& build) const;
    std::shared_ptr<Build> newBuildLocked();
    void closeWhenBuilt(std::shared_ptr<Build> build);
    // Waits for a started build and forgets it when it failed.
    void awaitBuild(std::shared_ptr<Build> build);
    // Drops the kept session; the caller closes it outside the lock.
    SessionPtr dropKeptLocked();
    // Forgets the session and whatever was built or sent for it; the caller closes it outside the lock.
    SessionPtr forgetLocked();

    Parts parts_;
    SessionPtr session_;
    std::optional<SessionSetup::Key> key_;
    std::int64_t gen_ = 0;
    std::shared_ptr<Build> building_;
    bool used_ = false;
    bool needsRecap_ = false;
    std::optional<Busy> busy_;
    bool compact_ = false;
    std::optional<std::string> sentAhead_;  // the screen sent ahead to the session
    double lastWarmAt_ = -1000;
};

}  // namespace ToviAgent
