#pragma once
// The two routes a task takes on the patient chart in front: the physician
// review, a fixed run without a model, and chart drafting planned by the
// model, each question on a session of its own. Each seals its task. They
// reach the engine that runs them only through `Parts` (the step path of
// `RouteParts`, and for drafting the back-end and the one-turn claim), and
// hold no state between runs.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ToviAgent/Clinical/ReviewPlan.h"
#include "ToviAgent/FixedRoutes/RouteParts.h"
#include "ToviCore/Actions/ActingContracts.h"
#include "ToviCore/Gate/UserLink.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/System/Files.h"

namespace ToviAgent {

class ChartRoutes {
public:
    using TaskPtr = std::shared_ptr<TaskContext>;
    struct Footing {
        std::string mode;
        std::shared_ptr<ToviCore::ModelBackend> backend;
    };
    struct Parts {
        RouteParts route;
        const ToviCore::WallClock& wall;
        std::shared_ptr<ToviCore::Settler> settler;
        std::shared_ptr<ToviCore::UserLink> user;
        // Whether the engine can look at the screen at all.
        bool canLook = false;
        // Where the review finds its literature index: the environment's variable, else the store folder
        // (the agent's own when none is given).
        PhysicianReview::Library::Environment environment;
        std::optional<ToviPlatform::Files::Path> storeFolder;
        // The mode and the back-end in force, read together.
        std::function<Footing()> footing;
        // Takes `session` for one turn of the task; false when the task ended or could not get it
        // (then it is sealed as failed).
        std::function<bool(const TaskPtr&, std::shared_ptr<ToviCore::ModelSession>)> claimTurn;
        std::function<void(const TaskPtr&)> releaseTurn;
        // A model turn of the task starts: its phase and event.
        std::function<void(TaskContext&)> turnStarts;
        // Where the events of the task's turn go; they are dropped once the engine is shut down.
        std::function<std::function<void(const ToviCore::SessionEvent&)>(const TaskPtr&)> turnEvents;
    };
    explicit ChartRoutes(Parts parts) : parts_(std::move(parts)) {}

    // --- The physician review ----------------------------------------------------------
    // The fixed review on the chart in front, without a model: the plan on the first look, the person's
    // yes to a proposed recipe, the source document and the draft view opened, both drafts typed into
    // their empty fields and read back.
    void review(const TaskPtr& task) const;
    static constexpr const char* reviewDone =
        "Verified two unsigned drafts. Review both before use. Nothing was sent or signed.";
    static constexpr const char* reviewStopped = "Review stopped.";
    static constexpr const char* reviewNotExplicit = "Start this review explicitly in an action mode.";
    static constexpr const char* reviewLimits = "Check task limits and the current mode.";
    static constexpr const char* reviewUnverifiable = "The app or control could not be verified.";
    static constexpr const char* reviewStepFailed = "The screen changed or the step failed. Check the workspace.";
    static constexpr const char* reviewDraftsTaken = "Both draft fields must be available and empty.";
    static constexpr const char* reviewReadback = "The draft readback did not match. Inspect the workspace.";
    static constexpr const char* reviewPartial = " Check the partial drafts before retrying.";
    static constexpr const char* reviewQuestion = "Use the suggested review workflow?";

    // --- Chart drafting ---------------------------------------------------------------
    // The model plans two unsigned drafts in schema-bound questions, each on a new session, while fixed code
    // opens the sections it chose, checks the chart after every step and types the drafts into the two
    // empty fields; `initial` is the model route's first look.
    void draft(const TaskPtr& task, const Look& initial) const;
    static constexpr const char* draftingDone =
        "Both drafts are in the chart. Review the facts and wording before use. Nothing was signed or sent.";
    static constexpr const char* draftingStopped = "Drafting stopped.";
    static constexpr const char* draftingFailed = "Chart drafting failed.";
    static constexpr const char* draftingPartial = " Inspect the partial drafts before retrying.";
    static constexpr const char* draftingChanged = "The task, mode, model or available budget changed.";
    static constexpr const char* draftingFieldsTaken = "Check existing text in the draft fields first.";
    static constexpr const char* draftingDestinations = "Check the requested draft destinations.";
    static constexpr const char* draftingSourcesUnavailable = "The proposed sources were not available.";
    static constexpr const char* draftingUnverified = "The chart step could not be verified.";
    static constexpr const char* draftingAnchor = "The assessment referenced a source outside the open chart.";
    static constexpr const char* draftingNoEvidence = "No chart evidence was found.";
    static constexpr const char* draftingStillPrivate = "The proposed patient message still contains excluded details.";
    static constexpr const char* draftingReadback = "Draft readback or chart identity changed.";

private:
    // One run of chart drafting: its guard, model questions and chart steps (DraftingRoute.cpp).
    struct Drafting;

    // The review's fresh look and the chart screen read from it; throws PhysicianReview::Stop,
    // or stops the review as cancelled when the task is over.
    struct ReviewLook {
        Look look;
        PhysicianReview::Screen screen;
    };
    ReviewLook reviewLook(const TaskPtr& task) const;
    // Presses the one empty button labelled `label` on `look`, or with `text` types it into the one empty
    // text area of that label; each through the step path. Throws as reviewLook does.
    void reviewStep(const TaskPtr& task, const Look& look, const std::string& label,
                    const std::optional<std::string>& text, int& written) const;

    Parts parts_;
};

}  // namespace ToviAgent
