#pragma once
// One call of the model's computer tool, from the call to the hand-over to
// its result writer: the live and held checks, the ceilings, the action feed
// read while the model still streams (so the first action runs before the
// reply ends), the guards and done checks of each action, label binding for
// planned batches, the fresh looks, each step through the step path, the
// outputs under the batch's budget, the settle and the look after the batch.
//
// It keeps no task state of its own: the call's working values live in one
// CallWork, the task's in its TaskContext (under its lock). Every way out runs
// the exit step, which books the handler's time.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "ToviAgent/Records/ActionFeed.h"
#include "ToviAgent/Records/StepOutcome.h"
#include "ToviAgent/Turns/CallWork.h"
#include "ToviCore/Gate/GateVerdict.h"
#include "ToviCore/Support/AssistantName.h"

namespace ToviAgent {

class ToolTurn {
public:
    using TaskPtr = std::shared_ptr<TaskContext>;
    // One step through the gate, the person and the actuator; `seen` for a target found by sight.
    using Execute =
        std::function<StepOutcome(const ToviCore::Action&, const TaskPtr&, const std::optional<Sight::Found>& seen)>;
    // Writes the result from the look after the batch (writeResult).
    using Writer = std::function<ToviCore::ToolResult(const TurnServices&, const TaskPtr&, CallWork&)>;

    struct Parts {
        TurnServices services;
        Execute execute;
        std::function<ActionFeed::Resolver(const TaskPtr&)> sightResolver;  // empty: none
        std::shared_ptr<ToviCore::ActionGate> gate;                         // asks for fresh looks; may be none
        std::function<void(const TaskPtr&)> interruptTurn;
        Writer write;
    };

    explicit ToolTurn(Parts parts);

    // Serves the call for the task; the model reads the result next.
    [[nodiscard]] ToviCore::ToolResult handle(const ToviCore::ToolCall& call, const TaskPtr& task);

    // --- Planned steps and fresh looks -------------------------------------------------
    using LastStep = std::optional<std::pair<ToviCore::Action, ToviCore::ActionResult>>;
    struct Flags {
        bool unsettled = false;  // a changing step ran and the screen was not looked at since
        bool relooked = false;   // a fresh look was taken before a label step
        bool judged = false;     // a fresh look was taken before another step
    };
    struct Bound {
        ToviCore::Action action;
        bool lookedAgain = false;
    };
    struct NotRun {
        std::string note;
    };
    struct Stopped {};
    using PlannedStep = std::variant<Bound, NotRun, Stopped>;
    // Binds a step's label targets to the one element now on screen that carries each label,
    // carrying id, point and window targets over to a fresh look first when the screen may have moved.
    [[nodiscard]] PlannedStep bindPlannedStep(const ToviCore::Action& step, const TaskPtr& task,
                                              const EngineSettings& settings, const LastStep& lastMutating,
                                              Flags& flags);
    // After an unsettled changing step, settles; then looks (elements only) and makes the look the
    // task's current one. False when the task stopped or ended on the way.
    [[nodiscard]] bool relook(const TaskPtr& task, const LastStep& lastMutating, bool& unsettled);

    // --- Fixed numbers and sentences ---------------------------------------------------------
    static constexpr std::int64_t maxBatch = 16;
    static constexpr double drainMS = 1500;
    static constexpr std::int64_t batchBudget = 24000;
    static constexpr const char* seeUnavailable =
        "\"see\" cannot be used with this model: give the x,y of what a picture shows, or use a listed element's "
        "id.";
    static inline const std::string seeWithoutPictures = ToviCore::AssistantName::named(
        "\"see\" cannot be used: @NAME@ takes no pictures of the screen here. Use a listed element's id.");
    static inline const std::string pointingFailed = ToviCore::AssistantName::named(
        "I stopped: the model server did not answer @NAME@'s questions about the screen.");
    static constexpr const char* changedAfterClick =
        ". not run: the screen changed after the click. Continue from the new screen below.";
    static constexpr const char* askedFirst = "not run: asked a question first";
    static constexpr const char* dropUnknown = "not run: what the drop did is not known yet";
    static constexpr const char* beforeDocument = "not run: written before the document was seen; its text is below";
    static constexpr const char* notExact =
        " (this text could not be shown to you exactly, so write is not available "
        "for it)";
    static constexpr const char* windowText =
        " (the window's own text: to change it, type into its field's id with replace true)";
    static constexpr const char* freshFullLookNote =
        "Before this ends: the screen below is a fresh full look. If it shows the request complete (or out of "
        "reach), choose done again and say so; if not, go on.";
    static constexpr const char* sameReplyNote =
        "Not ended yet: this is, word for word, the reply you gave to the last request. If this request asks for "
        "something to be done, do it now; if it only asks the same thing again, give your answer again.";

private:
    struct Call;
    enum class Next { go, stop, result };

    ToviCore::ToolResult serve(const ToviCore::ToolCall& call, const TaskPtr& task, Call& c);
    void parseIssue(const ParseIssue& issue, const ActionFeed& feed, const TaskPtr& task, Call& c);
    // The done checks; a result when the task finished.
    std::optional<ToviCore::ToolResult> doneChecks(const ToviCore::Action::Done& done, const TaskPtr& task, Call& c);
    // Binds, guards and runs one action; a result when the call ends here.
    std::optional<ToviCore::ToolResult> runOne(ToviCore::Action action, const ActionFeed::Entry& entry,
                                               const TaskPtr& task, const EngineSettings& settings, Call& c);
    // The guards right before a step runs; the line when one refuses.
    std::optional<std::string> guard(ToviCore::Action& action, const std::string& brief, bool afterGateLook,
                                     const std::optional<Sight::Found>& seen, const TaskPtr& task,
                                     const EngineSettings& settings, Call& c);
    // What a step that was carried out adds to the call: the counts, the
    // keys of what it acted on and saw, the elements it touched.
    static void noteRan(const ToviCore::Action& action, const StepOutcome& out, const ActionFeed::Entry& entry,
                        const Look& before, bool acting, Call& c);
    // The step's try booked on the call (a failure with how it failed) and
    // its line: "n. brief → ok …" or "→ failed: …".
    static std::string bookTry(const ToviCore::Action& action, const StepOutcome& out, const ActionFeed::Entry& entry,
                               const Look& before, const std::string& brief, const TaskPtr& task, Call& c);
    void outputs(const ToviCore::Action& action, const StepOutcome& out, const TaskPtr& task,
                 const EngineSettings& settings, Call& c, std::string& line);
    // Ends the running of the batch: every later action gets `text`.
    static void stopRest(Call& c, std::string text);
    void drainStream(const TaskPtr& task);
    void keepNote(const ToviCore::ToolCall& call, const TaskPtr& task, const Call& c);
    void flushTried(const TaskPtr& task, Call& c, bool done);
    ToviCore::ToolResult settleAndLook(const TaskPtr& task, Call& c);
    [[nodiscard]] double now() const { return parts_.services.clock.now(); }

    Parts parts_;
};

}  // namespace ToviAgent
