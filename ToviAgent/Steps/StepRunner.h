#pragma once
// One action of a running task, from its checks to the actuator: Guide mode,
// live actions, the caps and document checks, guessed rectangles and blind
// points, refused results, the safety gate and the person's confirmation,
// the verbs the engine serves itself, the actuator, and the step record.
// It is the only road by which a task acts; every refusal is a value that
// leaves a step record and an outcome, nothing is thrown.
//
// The runner holds no task state of its own: it reads and writes the task's
// fields under the task's lock and reaches the engine through `Parts`. No
// protocol call (gate, person, actuator, camera, rule book) is made while the
// task's lock is held.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAgent/Records/AuditLog.h"
#include "ToviAgent/Records/EngineEvents.h"
#include "ToviAgent/Records/EngineSettings.h"
#include "ToviAgent/Records/MemoryStore.h"
#include "ToviAgent/Records/StepOutcome.h"
#include "ToviAgent/Sight/LiveHost.h"
#include "ToviAgent/Sight/SightAsks.h"
#include "ToviAgent/Steps/ChartReadings.h"
#include "ToviAgent/Task/TaskContext.h"
#include "ToviCore/Actions/ActingContracts.h"
#include "ToviCore/Gate/GateVerdict.h"
#include "ToviCore/Gate/StandingRule.h"
#include "ToviCore/Gate/UserLink.h"
#include "ToviCore/Screen/ScreenWatch.h"

namespace ToviAgent {

// A recorded workflow step being replayed.
struct ReplayStep {
    std::string summary;
    // The action again on the fresh look, or none when it no longer fits.
    std::function<std::optional<ToviCore::Action>(const ToviCore::Action&, const ToviCore::Observation& before,
                                                  const ToviCore::Observation& now)>
        revalidated;
};

// How a step is asked for, besides its action and task.
struct StepCall {
    std::optional<Sight::Found> seen;  // for actions resolved by sight
    std::optional<ReplayStep> replay;
    bool clinical = false;
    // The chart a drafting step writes into, as read when the step was planned; the gate then judges
    // the step without the request, and the step is delivered only while the chart is unchanged.
    std::optional<ClinicalPlanning::Form> chart;
    Look on;  // the look the step was found on, in place of the task's current one
};

class StepRunner {
public:
    using TaskPtr = std::shared_ptr<TaskContext>;
    using EventSink = std::function<void(const AgentEvent&, const TaskPtr&)>;

    // What the runner uses of the engine; every function is called without the task's lock held.
    struct Parts {
        std::shared_ptr<ToviCore::ActionGate> gate;
        std::shared_ptr<ToviCore::UserLink> user;
        std::shared_ptr<ToviCore::Actuator> actuator;
        std::shared_ptr<ToviCore::Perceiver> perceiver;  // the looks of live actions
        std::shared_ptr<MemoryStore> memory;
        const ToviCore::Clock& clock;
        ToviCore::Sleeper& sleeper;
        std::function<EngineSettings()> settings;
        std::function<std::int64_t()> actionEpoch;  // none: always 0
        std::function<void()> markAction;
        EventSink emit;     // sent unless the task is finished
        EventSink enqueue;  // the step records' events
        std::function<void(Phase, const TaskPtr&)> phase;
        std::function<std::shared_ptr<AuditLog>()> audit;
        std::function<std::shared_ptr<ToviCore::CameraEye>()> camera;
        std::function<std::shared_ptr<ToviCore::RuleBook>()> rules;
        // Before acting, whether what was read from the picture is still there; an outcome when it refuses.
        // It may replace the view with a fresh look.
        std::function<std::optional<StepOutcome>(const ToviCore::Action&, const TaskPtr&, Look& view,
                                                 std::int64_t index, const std::string& summary)>
            recheckSeen;
        // A fresh look between replayed or clinical steps, with the checks of drafts when `clinical` and the
        // whole text of the fields named in `readback`; none when it could not be taken.
        std::function<Look(const TaskPtr&, bool clinical, const std::set<std::string>& readback)> workflowLook;
        // Whether the engine allows the task one more look of its own.
        std::function<bool(const TaskPtr&)> mayLook;
    };

    explicit StepRunner(Parts parts);

    // The outcome of a step whose task was no longer live: nothing recorded.
    [[nodiscard]] static StepOutcome stopped();

    // Runs one action of the task.
    [[nodiscard]] StepOutcome execute(const ToviCore::Action& action, const TaskPtr& task, const StepCall& call = {});

    // Records a finished, refused or declined step: the task's list, the app's event, the audit line.
    void record(const TaskPtr& task, const ToviCore::Action& action, const ToviCore::Observation* observation,
                const StepRecord& step, const StepRecord* raw = nullptr);

    // The cap refusal of a capture, recording or camera picture, or none.
    [[nodiscard]] static std::optional<std::string> capRefusal(const ToviCore::Action& action, const TaskContext& task);
    // The refusal of a write for the document-read state, or none.
    [[nodiscard]] static std::optional<std::string> writeRefusal(const DocRead& read, bool lastReadWasWindowText);
    // The step's summary; text typed or set into a secure field never shows, nor does any when the look
    // cannot tell where it goes.
    [[nodiscard]] static std::string summary(const ToviCore::Action& action, const ToviCore::Observation* view);
    // A combination with only shift before its last key.
    [[nodiscard]] static bool plainKeys(const std::string& combo);
    // The kind and target of the result an action reaches ("close", "app:mail" / "window:mail|inbox").
    struct Effect {
        std::string kind;
        std::string target;
        bool operator==(const Effect&) const = default;
    };
    [[nodiscard]] static std::optional<Effect> effect(const ToviCore::Action& action,
                                                      const ToviCore::Observation* observation);
    // The drop key of a drag's target onto a window.
    [[nodiscard]] static std::string dropKey(const ToviCore::Target& target, const ToviCore::ScreenWindow& window,
                                             const ToviCore::Observation& observation);
    [[nodiscard]] static std::optional<std::string> dropWindowGone(const ToviCore::ScreenWindow& window,
                                                                   const ToviCore::Observation* observation);
    // The gate's view of a step aimed by sight: found points outside any control become small buttons.
    [[nodiscard]] static ToviCore::Observation gateView(const ToviCore::Observation& observation,
                                                        const Sight::Found& seen);
    // How a step that passed the gate ended, as the gate is told.
    [[nodiscard]] static ToviCore::StepEnd ending(const StepOutcome& out);
    [[nodiscard]] static std::string deniedNote(const std::string& reason);
    [[nodiscard]] static std::string declinedNote(const ToviCore::ConfirmRequest& request);
    // How the note of a declined step opens.
    static constexpr std::string_view declinedOpening = "the person declined: it was not done.";
    [[nodiscard]] static std::string sameResultNote(const LiveRefusal& earlier);
    // The element at index count / 2 of the sorted values (the upper middle); none for no values.
    [[nodiscard]] static std::optional<double> upperMedian(std::vector<double> values);
    // The timing note of a live loop; the question median is left out when no question was timed.
    [[nodiscard]] static std::string timingNote(const std::vector<double>& delaysMS,
                                                const std::vector<double>& questionMS);

    static constexpr std::int64_t capturesInARowCap = 6;
    static constexpr std::int64_t capturesCap = 30;
    static constexpr std::int64_t recordingsCap = 6;
    static constexpr std::int64_t recordSecondsCap = 180;
    static constexpr std::int64_t cameraCap = 8;
    static constexpr const char* notSeen = "not run: @NAME@ had not seen what is there";
    static constexpr const char* declinedMessage = "The person declined.";
    static constexpr const char* unansweredMessage = "The person did not answer.";
    // Why a step the person did not approve was not done: a no, or no answer.
    static constexpr const char* declinedWhy = "you said no";
    static constexpr const char* unansweredWhy = "you did not answer";
    static constexpr const char* chartChanged = "The chart, task or approval changed. This step was not delivered.";
    static constexpr const char* replayChanged =
        "The target or its approval requirements changed. Nothing was sent for this step.";
    static constexpr const char* guideMessage =
        "Guide is on. Nothing was performed. Explain the next step in words, with no actions.";
    static constexpr const char* guideCaptureMessage =
        "took a picture of the screen; it comes with this result (Guide is on: nothing was saved and the clipboard "
        "was not changed)";

private:
    struct Judged;
    // Guide mode: an outcome for every action that does not run as usual there.
    std::optional<StepOutcome> guide(const ToviCore::Action& action, const TaskPtr& task);
    // Live actions (`each`, `watch`); none for every other action.
    std::optional<StepOutcome> runLive(const ToviCore::Action& action, const TaskPtr& task,
                                       std::optional<std::int64_t> reviewIndex, const std::string& gateLabel);
    LiveAct liveAct(const ToviCore::EachSpec& spec, const std::optional<ToviCore::Point>& point,
                    const ToviCore::Observation& look, const TaskPtr& task);
    std::optional<StepOutcome> refuseEarly(const ToviCore::Action& action, const TaskPtr& task, Judged& judged,
                                           const StepCall& call);
    // A drag onto a window of the look the model read that the newest look no longer lists.
    std::optional<StepOutcome> goneDrop(const ToviCore::Action& action, const TaskPtr& task, const Judged& judged,
                                        const StepCall& call);
    // The same item dropped on the same window before, and no look since has shown that window.
    std::optional<StepOutcome> uncheckedDrop(const ToviCore::Action& action, const TaskPtr& task, const Judged& judged,
                                             const StepCall& call);
    // A step the gate let through or asked about: the person's answer, then performing.
    StepOutcome passed(const ToviCore::Action& action, const TaskPtr& task, Judged& judged, const StepCall& call);
    StepOutcome confirmThenPerform(const ToviCore::Action& action, const TaskPtr& task, Judged& judged,
                                   const ToviCore::ConfirmRequest& request, const StepCall& call);
    StepOutcome perform(const ToviCore::Action& action, const TaskPtr& task, Judged& judged,
                        const std::string& gateLabel, double userMS, const StepCall& call);
    // Before a chart or replayed step acts: whether it still fits a fresh look. The refusal sentence when it
    // does not; the action to perform (the replayed one made again on the fresh look) when it does.
    std::optional<std::string> recheckChart(const ToviCore::Action& action, const TaskPtr& task, Judged& judged,
                                            const ClinicalPlanning::Form& chart);
    std::optional<std::string> recheckReplay(ToviCore::Action& action, const TaskPtr& task, Judged& judged,
                                             const StepCall& call, bool& halted);
    ToviCore::ActionResult serveEngineVerb(const ToviCore::Action& action, const TaskPtr& task, Judged& judged,
                                           double& waitedMS, bool& halted,
                                           std::optional<ToviCore::Screenshot>& picture);
    ToviCore::ActionResult camera(const TaskPtr& task, bool& halted, std::optional<ToviCore::Screenshot>& picture);
    StepOutcome refusal(const ToviCore::Action& action, const TaskPtr& task, const Judged& judged,
                        const std::string& via, const std::string& message, const std::string& note,
                        std::optional<std::string> detail = std::nullopt);
    [[nodiscard]] StepRecord newStep(const ToviCore::Action& action, const Judged& judged,
                                     const std::string& gate) const;
    [[nodiscard]] EngineSettings settings() const;
    [[nodiscard]] std::int64_t epoch() const;
    void setPhase(Phase phase, const TaskPtr& task) const;
    void emit(const AgentEvent& event, const TaskPtr& task) const;

    Parts parts_;
    std::atomic<bool> cameraWorked_{false};
};

}  // namespace ToviAgent
