#pragma once
// The running system: the engine over the live system (the screen
// perceiver, the settler, the actuator through the front app's scope), the
// live gate and the stores in the store folder, all on one clock. Whoever drives it (the command line, the app) gives
// the model back-end and the way to ask the person, and listens to the events.
//
// The engine is shut down and destroyed first, so no task outlives what it acts with.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Records/AuditLog.h"
#include "ToviAgent/Records/LessonStore.h"
#include "ToviAgent/Records/MemoryStore.h"
#include "ToviAgent/Records/TaskHistory.h"
#include "ToviCore/Gate/UserLink.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/Assembly/TaskMeter.h"
#include "ToviKit/LiveSystem/AppOnly.h"
#include "ToviKit/LiveSystem/LiveGate.h"
#include "ToviKit/LiveSystem/LiveSystem.h"
#include "ToviPlatform/System/Threads.h"
#include "ToviUI/Values/UIChoices.h"

namespace ToviKit {

class RunningSystem {
public:
    struct Setup {
        std::shared_ptr<ToviCore::ModelBackend> backend;
        std::shared_ptr<ToviCore::UserLink> user;
        // Where the history, the audit log, the notes and the lessons are kept.
        ToviPlatform::Files::Path storeFolder;
        // The history keeps records as they are, typed text and all; else
        // only their redacted form (the setting of the same name).
        bool historyIncludesTypedText = false;
        ToviAgent::EngineSettings settings;
        ToviUI::UIAutonomy autonomy = ToviUI::UIAutonomy::balanced;
        // The agent's own process, left out of every look.
        std::int32_t ownPID = 0;
        const ToviCore::Clock& clock;
        ToviCore::Sleeper& sleeper;  // paired with `clock`
        const ToviCore::WallClock& wall;
        // Where the keyboard layout is read; none: the calling thread.
        ToviPlatform::MainExecutor* main = nullptr;
        // Reads the screen's pictures for text where the tree is thin.
        bool readsPictures = true;
        ToviSense::SeenScheduler* scheduler = nullptr;  // none: the shared runner
        // The clock a task's cost is measured on; none: `clock`.
        const ToviCore::Clock* meterClock = nullptr;
        // How often the settler looks at the screen while it waits after a step.
        double settlePollMS = 50;
        // The least time between two frames of the screen, seconds.
        double frameInterval = 1.0 / 10;
        // Called for every engine event, after the history has taken a sealed record.
        ToviAgent::AgentEventHandler onEvent;
        // Where the physician review looks for its literature index's variable.
        ToviAgent::PhysicianReview::Library::Environment environment =
            ToviAgent::PhysicianReview::Library::processEnvironment();
    };

    explicit RunningSystem(Setup setup);
    ~RunningSystem();
    RunningSystem(const RunningSystem&) = delete;
    RunningSystem& operator=(const RunningSystem&) = delete;

    [[nodiscard]] ToviAgent::AgentEngine& engine() { return *engine_; }
    [[nodiscard]] const std::shared_ptr<LiveSystem>& live() const { return live_; }
    [[nodiscard]] ToviSense::ScreenPerceiver& perceiver() { return *live_->perceiver(); }
    [[nodiscard]] LiveGate& gate() { return *gate_; }
    [[nodiscard]] const std::shared_ptr<AppOnlyProvider>& appOnly() const { return appOnly_; }
    [[nodiscard]] ToviAgent::HistoryStore& history() { return *history_; }
    [[nodiscard]] ToviAgent::AuditLog& audit() { return *audit_; }
    // The stores, shared with whoever shows or edits them.
    [[nodiscard]] const std::shared_ptr<ToviAgent::HistoryStore>& historyStore() const { return history_; }
    [[nodiscard]] const std::shared_ptr<ToviAgent::AuditLog>& auditLog() const { return audit_; }
    [[nodiscard]] const std::shared_ptr<ToviAgent::MemoryStore>& memory() const { return memory_; }
    [[nodiscard]] const std::shared_ptr<ToviAgent::LessonStore>& lessons() const { return lessons_; }

    // Runs one request to its sealed record (see AgentEngine::run), its
    // steps judged with one waiver ledger for the whole request. Destroying
    // the system meanwhile stops the request; run() returns before the
    // system's parts go.
    ToviAgent::TaskRecord run(const std::string& request, bool addressed = true);
    // Runs ready actions as a task of their own (see AgentEngine::runActions),
    // judged the same way.
    ToviAgent::TaskRecord runActions(const std::vector<ToviCore::Action>& actions, const std::string& title,
                                     const std::string& reply, bool handOver);
    // Runs a request while its steps go to `into` (see AgentEngine::recordRequest), judged the same way.
    ToviAgent::TaskRecord recordRequest(const std::string& request, bool addressed,
                                        const std::optional<ToviAgent::AgentEngine::Instant>& instant,
                                        std::shared_ptr<ToviAgent::WorkflowRecording> into);
    // Replays a saved workflow as a task of its own (see AgentEngine::replay), judged the same way.
    ToviAgent::TaskRecord replay(const ToviAgent::RecordedWorkflow& workflow,
                                 const std::map<std::size_t, std::string>& inputs);
    // What the last request run cost: times by step and the bytes sent to the model.
    [[nodiscard]] TaskCost lastCost() const { return meter_->cost(); }
    // Another model for the next requests, in the same conversation.
    void setModel(std::shared_ptr<ToviCore::ModelBackend> backend);
    // Writes out every store's queued lines.
    void flush();

private:
    // A task inside the runs' gate, metered and judged in one gate generation.
    ToviAgent::TaskRecord oneTask(const std::function<ToviAgent::TaskRecord()>& run);
    // The jobs the system starts beside the engine (the app index's build),
    // closed first when it goes.
    std::shared_ptr<ToviPlatform::JobGate> jobs_ = ToviPlatform::JobGate::make();
    std::shared_ptr<TaskMeter> meter_;
    std::shared_ptr<ToviAgent::HistoryStore> history_;
    std::shared_ptr<ToviAgent::AuditLog> audit_;
    std::shared_ptr<ToviAgent::MemoryStore> memory_;
    std::shared_ptr<ToviAgent::LessonStore> lessons_;
    std::shared_ptr<LiveSystem> live_;
    std::shared_ptr<AppOnlyProvider> appOnly_;
    std::shared_ptr<LiveGate> gate_;
    std::shared_ptr<ToviAgent::AgentEngine> engine_;
    // The run() calls under way, waited for before the parts go.
    std::shared_ptr<ToviPlatform::JobGate> runs_ = ToviPlatform::JobGate::make();
};

}  // namespace ToviKit
