#pragma once
// Recorded workflows as the app keeps them: a recording opened, fed by the
// tasks the person runs and by steps taught by pointing, then saved,
// renamed, deleted and replayed, each change published to the window. Main
// thread only; the pointing look runs off it through the front door.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ToviAgent/Routes/Workflows.h"
#include "ToviCore/Actions/ActingContracts.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviKit/ModelServer/MonitorWork.h"
#include "ToviUI/State/AppModel.h"

namespace ToviKit {

class WorkflowSide : public std::enable_shared_from_this<WorkflowSide> {
public:
    struct Parts {
        std::shared_ptr<ToviUI::AppModel> model;
        std::shared_ptr<ToviAgent::WorkflowStore> store;
        // Nothing runs, waits or is asked, and no workflow replays.
        std::function<bool()> idle;
        // Whether a recording or a replay may start now; says why not.
        std::function<bool()> ready;
        // Everything pointing at a step needs besides an open recording.
        std::function<bool()> mayPoint;
        std::function<std::optional<ToviCore::AppInfo>()> frontApp;
        // An app the settings keep the agent out of.
        std::function<bool(const std::string& bundleID)> excluded;
        std::function<std::int64_t()> stopGeneration;
        // Where the countdown's timers run, made on first use.
        std::function<std::shared_ptr<MonitorWork>()> makeWork;
        // Runs the look off the main thread, then `done` with it on the main
        // thread while the front door lives.
        std::function<void(std::function<ToviCore::Observation()> look,
                           std::function<void(ToviCore::Observation)> done)>
            offMain;
        std::function<void(const std::string&)> notice;
        // Replays a saved workflow as a task, its inputs by step.
        std::function<void(const ToviAgent::RecordedWorkflow&, std::map<std::size_t, std::string> inputs)> replay;
        // The perceiver pointing looks through; none: no pointing.
        std::function<std::shared_ptr<ToviCore::Perceiver>()> perceiver;
    };
    [[nodiscard]] static std::shared_ptr<WorkflowSide> make(Parts parts);

    // Fills the window's nine workflow actions, each holding the side weakly.
    void installActions(ToviUI::AppActions& actions);
    // The window's saved workflows, and the open recording's steps and problem.
    void refresh();
    bool startRecording();
    void discardRecording();
    // Ends pointing at a step (its countdown, its look, the step it found)
    // and clears what the window shows of it.
    void cancelPoint();
    // The window number at a global top-left point.
    using WindowFinder = std::function<std::int64_t(ToviCore::Point)>;
    // Teaches the open recording a step: after a countdown of `seconds`
    // (one a second on the side's timers), one look at the app in front
    // finds the one control under the pointer, shown for keeping.
    void pointToStep(std::shared_ptr<ToviCore::Perceiver> perceiver, int seconds, WindowFinder windowAt);
    void keepPoint();
    bool save(const std::string& name);
    bool rename(const std::string& id, const std::string& name);
    void remove(const std::string& id);
    bool run(const std::string& id, const std::map<int, std::string>& inputs);
    // Ends the countdown's timers; nothing starts after it.
    void shutdown();
    // The topmost window on screen at the point, through the desktop's
    // window list; 0 with no screen or no window there.
    [[nodiscard]] static std::int64_t windowNumberAt(ToviCore::Point point);

    [[nodiscard]] const std::shared_ptr<ToviAgent::WorkflowRecording>& recording() const { return recording_; }
    [[nodiscard]] const std::shared_ptr<ToviAgent::WorkflowStore>& store() const { return parts_.store; }

private:
    explicit WorkflowSide(Parts parts) : parts_(std::move(parts)) {}
    [[nodiscard]] bool canPointToStep() const;
    // Keeps a workflow in the store, or says why it cannot.
    bool storeWorkflow(const ToviAgent::RecordedWorkflow& workflow);
    // One pointing under way: what it aims at and the stop generation it began in.
    struct Pointing {
        ToviCore::AppInfo target;
        std::int64_t generation = 0;
        std::shared_ptr<ToviCore::CancelToken> token;
        std::shared_ptr<ToviCore::Perceiver> perceiver;
        WindowFinder windowAt;
    };
    void pointCountdown(Pointing pointing, int left);
    void pointLook(Pointing pointing);
    void pointLooked(const Pointing& pointing, const ToviCore::Observation& look);
    [[nodiscard]] bool stillPointing(const Pointing& pointing) const;

    Parts parts_;
    bool open_ = true;
    std::shared_ptr<ToviAgent::WorkflowRecording> recording_;
    // Cancels the pointing under way; none when there is none.
    std::shared_ptr<ToviCore::CancelToken> pointTask_;
    std::optional<ToviAgent::WorkflowStep> pointStep_;
    // The countdown's timers, built on first use; closed at shutdown.
    std::shared_ptr<MonitorWork> pointWork_;
};

}  // namespace ToviKit
