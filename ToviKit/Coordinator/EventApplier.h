#pragma once
// The engine's events in the window. The engine calls the handler made by
// `attach` on its serial event queue; there it does what cannot wait (the
// gate's step accounting, takeover watching around risky steps, the task id
// of the event, the stop latency), then hops each event, in order, onto the
// main thread, where `apply` writes it into the window's model and the
// applier's task bookkeeping. A handler of an engine attached before the
// current one, or of an applier that is gone, drops its events.
//
// What the rest of the coordinator does around a task comes in as Hooks;
// each one left empty does nothing (a question answers false or none).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviAgent/Records/EngineEvents.h"
#include "ToviAgent/Records/TaskHistory.h"
#include "ToviAgent/Records/TaskRecords.h"
#include "ToviKit/Coordinator/EngineEvents.h"
#include "ToviKit/Settings/ToviSettings.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviUI/State/AppModel.h"

namespace ToviKit {

// Where a request came from.
enum class TaskSource { typed, voice, summon, control, rule };
[[nodiscard]] std::string_view rawValue(TaskSource source);
[[nodiscard]] std::optional<TaskSource> sourceFromRaw(std::string_view text);
// The tones played when a task ends.
enum class FinishTone { done, error };

// What the handler shares across threads, each field under the one lock:
// the running task's id (read by the person's cards), the events handed to
// the main thread and not yet applied, and when a stop was asked for.
class EventLine {
public:
    [[nodiscard]] std::optional<std::string> liveTaskID() const;
    [[nodiscard]] std::int64_t pendingHops() const;
    // A stop was asked for at `uptime` seconds; the task's end measures from
    // the first one asked while it ran.
    void stopAsked(double uptime);
    [[nodiscard]] std::optional<double> stopPending() const;

private:
    friend class EventApplier;
    mutable std::mutex lock_;
    std::optional<std::string> liveTaskID_;
    std::int64_t pendingHops_ = 0;
    std::optional<double> stopClock_;
    // Bumped by every attach; a handler of an older one drops its events.
    std::uint64_t generation_ = 0;
};

class EventApplier : public std::enable_shared_from_this<EventApplier> {
public:
    // On the engine's event queue: each must be safe from any thread.
    struct QueueHooks {
        // The gate's accounting of a finished step: action, ok, gate, message.
        std::function<void(const std::string&, bool, const std::string&, const std::string&)> stepFinished;
        // Takeover watching around a step that drives the machine directly (by step id), and after a task.
        std::function<void(const std::string& stepID)> suspendTakeover;
        std::function<void(const std::string& stepID)> resumeTakeover;
        std::function<void()> resumeAllTakeover;
        // System uptime in seconds, the clock `stopAsked` is given.
        std::function<double()> uptime;
    };

    // On the main thread.
    struct Hooks {
        QueueHooks queue;
        std::function<ToviSettings()> settings;
        // The engine: a task running, an answer awaited from the person.
        std::function<bool()> engineRunning;
        std::function<bool()> engineAwaitingAnswer;
        // The engine's current task asks the model.
        std::function<bool()> currentTaskUsesModel;
        // The person's open cards of a task end.
        std::function<void(const std::string& taskID)> endPending;
        // The standing rules' check when the window goes idle.
        std::function<void()> ruleBackstop;
        // The sound trigger that started a request (taken once), the step
        // shown for it, and the end of a task it started.
        std::function<std::optional<std::string>(const std::string& text)> takeRuleOrigin;
        std::function<ToviAgent::StepRecord(const std::string& trigger)> ruleStep;
        std::function<void(const std::string& trigger)> ruleTaskEnded;
        // A confirmation policy kept under the request text moves to the
        // task; a task's policy goes.
        std::function<void(const std::string& text, const std::string& taskID)> policyToTask;
        std::function<void(const std::string& taskID)> dropTaskPolicy;
        // The first caller waiting for a task of this text gets its record.
        std::function<void(const ToviAgent::TaskRecord& record)> resolveWaiter;
        std::function<void()> stopReplyPlayback;
        // The live system: its own-window list, its input monitor armed or not.
        std::function<void()> refreshOwnWindows;
        std::function<void(bool armed)> armInput;
        // Clears the utterance's holding flag under its lock.
        std::function<void()> releaseUtteranceHold;
        // Refreshes the workflow list while a workflow is being recorded.
        std::function<void()> refreshWorkflowsWhileRecording;
        // Plays the tone, after making the listener ignore the microphone
        // for the tone's length and 0.05 s.
        std::function<void(FinishTone)> playTone;
        // The model server did not answer; a model task just succeeded.
        std::function<void()> serverUnreachable;
        std::function<void()> modelSucceeded;
        // The history's form of a record, typed text and private details
        // hidden. Without one, a record that must be hidden is not kept.
        std::function<ToviAgent::TaskRecord(const ToviAgent::TaskRecord&)> redact;
        std::shared_ptr<ToviAgent::HistoryStore> history;
        // The coordinator's clock in seconds, and the date.
        std::function<double()> now;
        std::function<ToviPlatform::Date()> date;
    };

    // The per-task state the coordinator reads and writes around the events.
    struct Book {
        std::optional<std::string> currentTaskID;
        std::string currentStepSummary;
        std::optional<double> lastStopMS;
        // Requests handed to the engine and not started yet, oldest first.
        std::vector<std::pair<std::string, TaskSource>> pendingOrigins;
        std::map<std::string, TaskSource> taskOrigins;
        std::map<std::string, std::string> ruleTaskTriggers;
        std::set<std::string> historyRecorded;
        std::optional<ToviAgent::TaskRecord> lastTask;
        std::optional<std::string> lastReply;
        std::optional<double> askedAt;
        std::optional<double> awaitingAnswerUntil;
        std::optional<double> replyShownAt;
        double followUpUntil = 0;
        double followUpBeforeAccept = 0;
        double followUpWindow = 8;
    };

    static constexpr double askWindowSeconds = 120;

    [[nodiscard]] static std::shared_ptr<EventApplier> make(ToviUI::AppModel& model, Hooks hooks);
    EventApplier(ToviUI::AppModel& model, Hooks hooks);
    EventApplier(const EventApplier&) = delete;
    EventApplier& operator=(const EventApplier&) = delete;

    // The handler for a newly attached engine; the handlers made before it
    // drop their events from now on. `main` outlives the engine.
    [[nodiscard]] ToviAgent::AgentEventHandler attach(ToviPlatform::MainExecutor& main);
    [[nodiscard]] const std::shared_ptr<EventLine>& line() const { return line_; }

    [[nodiscard]] Book& book() { return book_; }

    // Main thread from here on.
    void apply(const ToviAgent::AgentEvent& event, const std::optional<std::string>& taskID);
    void setPhase(ToviAgent::Phase phase);
    void markIdle();
    // Idles a window that still shows a task the engine no longer runs;
    // waits for events in flight unless told not to.
    void reconcileRunning(bool evenWithEventsInFlight);
    void taskStarted(const ToviAgent::TaskRecord& record);
    void taskFinished(const ToviAgent::TaskRecord& record);
    // A request that never reached the engine: its row, failed, with the reason.
    void notSent(const std::string& text, TaskSource source, const std::string& reason);
    void unusedWordsCameBack(const ToviAgent::TaskRecord& record);

    // Writes a task row still running at quit into the history as stopped,
    // once, hidden like every other record.
    void recordStoppedAtQuit(const std::string& taskID, const ToviUI::UITask& task);

    // Dismisses the current message when it is a progress line.
    void clearProgressMessage();
    // A progress line of the running task, shown on its row and as a message.
    void showProgress(const std::string& text, const std::optional<std::string>& taskID);
    // A note row ("You: …" and others) added to the current task, else the last one.
    void appendNote(const std::string& text, const std::string& symbol);
    // The current task is a ready action list still running on its own, without the model.
    [[nodiscard]] bool currentTaskIsInstant() const;
    // Shows the text; a message shown opens the follow-up window.
    void showReply(const std::string& text, ToviUI::UIMessageKind kind, bool repeated);

private:
    [[nodiscard]] double now() const;
    [[nodiscard]] ToviPlatform::Date date() const;
    [[nodiscard]] ToviSettings settings() const;
    // The UI history gets the row first, at most 200 kept.
    void showInHistory(const ToviAgent::TaskRecord& record);
    // The history's form of the record; none when it must be hidden and cannot be.
    [[nodiscard]] std::optional<ToviAgent::TaskRecord> forHistory(const ToviAgent::TaskRecord& record,
                                                                  const ToviSettings& settings) const;
    void keepInHistory(ToviAgent::TaskRecord record, const ToviSettings& settings);
    void ignored(const ToviAgent::TaskRecord& record);
    void serverOutcome(const ToviAgent::TaskRecord& record, const ToviSettings& settings);
    void tones(const ToviAgent::TaskRecord& record, bool spoken, const ToviSettings& settings) const;
    void stepStarted(const ToviAgent::StepRecord& step, const std::optional<std::string>& taskID);
    void stepFinished(const ToviAgent::StepRecord& step, const std::optional<std::string>& taskID);

    ToviUI::AppModel& model_;
    Hooks hooks_;
    Book book_;
    std::shared_ptr<EventLine> line_ = std::make_shared<EventLine>();
};

}  // namespace ToviKit
