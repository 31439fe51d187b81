#pragma once
// What a request becomes, decided from the request and the state it meets
// alone: the front door reads the state, calls `decide`, and carries out
// what it returns, and what the engine is asked to do for a request's
// task is built here. Nothing here changes anything.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ToviCore/Actions/Action.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviKit/Driving/Driving.h"
#include "ToviKit/Coordinator/EventApplier.h"
#include "ToviReflex/Routing/IntentRouter.h"
#include "ToviUI/Values/UIChoices.h"

namespace ToviKit {

// What the front door did with a request.
struct RequestOutcome {
    struct Control {
        ToviReflex::ControlIntent intent;
        bool operator==(const Control&) const = default;
    };
    struct Actions {
        std::int64_t count = 0;
        bool operator==(const Actions&) const = default;
    };
    struct Blocked {
        std::string sentence;
        bool operator==(const Blocked&) const = default;
    };
    struct IgnoredEmpty {
        bool operator==(const IgnoredEmpty&) const = default;
    };
    struct IgnoredNoWakeWord {
        bool operator==(const IgnoredNoWakeWord&) const = default;
    };
    struct WakeOnly {
        bool operator==(const WakeOnly&) const = default;
    };
    struct Answered {
        bool operator==(const Answered&) const = default;
    };
    struct Stopped {
        bool operator==(const Stopped&) const = default;
    };
    struct Steered {
        bool operator==(const Steered&) const = default;
    };
    struct Submitted {
        bool operator==(const Submitted&) const = default;
    };
    std::variant<Control, Actions, Blocked, IgnoredEmpty, IgnoredNoWakeWord, WakeOnly, Answered, Stopped, Steered,
                 Submitted>
        value;

    // A short text for diagnostics ("control: confirmYes", "blocked: …").
    [[nodiscard]] std::string log() const;
    bool operator==(const RequestOutcome&) const = default;
};

// One request as it reaches the front door.
struct Request {
    std::string text;
    TaskSource source = TaskSource::typed;
    // Spoken while the talk key was held or listening took every utterance.
    bool addressed = false;
    bool fromCompanion = false;
};

// What the front door knows when a request arrives.
struct RequestState {
    // A question or a confirmation card shown in the window.
    bool questionOpen = false;
    bool cardOpen = false;
    // A question or a card the engine waits on, shown or not.
    bool askPending = false;
    bool confirmPending = false;
    // A task runs (in the engine or still in the window), and it is a ready
    // action list that uses no model.
    bool running = false;
    bool instantTaskRunning = false;
    // The engine's last task asked the person something.
    bool awaitingAnswer = false;
    ToviUI::UIListenMode listenMode = ToviUI::UIListenMode::off;
    ToviUI::UIAutonomy autonomy = ToviUI::UIAutonomy::balanced;
    ToviUI::UIProvider provider = ToviUI::UIProvider::demo;
    std::string liveModel;
    // The wake word in force.
    std::string wakeName;
    // The coordinator's time, and the end of the follow-up window.
    double now = 0;
    double followUpUntil = 0;
    // Why the screen cannot be used now, as the stop said it.
    std::optional<std::string> screenUnavailable;
    // The application in front, asked only when the router needs it.
    std::function<std::optional<ToviCore::AppInfo>()> frontApp;
};

// What a request becomes.
struct RequestDecision {
    // Nothing to carry out: the outcome says it all.
    struct Done {
        RequestOutcome outcome;
    };
    // A clinical review, run once the Mac is quiet.
    struct Review {
        std::string text;
    };
    // Everything stops.
    struct StopAll {};
    // The open question is answered with these words.
    struct Answer {
        std::string text;
    };
    // A control phrase of the router, performed at once.
    struct Control {
        ToviReflex::ControlIntent intent;
    };
    // The open card is declined and the words go to the running task.
    struct DeclineAndSteer {
        std::string text;
    };
    // The words go to the running task.
    struct Steer {
        std::string text;
        bool fromCompanion = false;
    };
    // The router's ready action list, once the permissions allow it.
    struct Instant {
        std::string text;
        std::vector<ToviCore::Action> actions;
        std::string spoken;
    };
    // A new task, once the permissions allow it and unless the screen
    // cannot be used (`notNow` is then the sentence).
    struct Task {
        std::string text;
        // Whether the engine may take the words as said to it.
        bool engineAddressed = true;
        // Whether it waits for the self-hosted model server.
        bool needsModel = false;
        std::optional<std::string> notNow;
    };
    using Act = std::variant<Done, Review, StopAll, Answer, Control, DeclineAndSteer, Steer, Instant, Task>;

    // What happens to the follow-up window first.
    enum class FollowUp {
        kept,
        // It is raised.
        raised,
        // Its end is kept as it was before this request, then it is raised.
        acceptedAndRaised,
    };

    Act act;
    FollowUp followUp = FollowUp::kept;

    // A short text for diagnostics and tests ("task: open mail (addressed)").
    [[nodiscard]] std::string log() const;
};

// What the request becomes, in a fixed order: a clinical review; from the
// phone, only a stop, an answer or a note; with a question open, a control
// or the answer; the wake-word gate for speech that must name it; with a
// card open, a control or a decline with a note; the router's control or
// actions; a note for the running task; else a new task.
[[nodiscard]] RequestDecision decide(const Request& request, const RequestState& state, const Routing& router);

// What the engine is asked to do for a request's task: its ready actions
// when it came with them, else the request; while a recording is open
// (`into`), the request runs into it.
[[nodiscard]] std::function<ToviAgent::TaskRecord(EngineDriving&)> requestRun(
    const std::string& text, bool addressed, std::optional<ToviAgent::ReadyInstant> instant,
    std::shared_ptr<ToviAgent::WorkflowRecording> into);

// The words after a leading wake word `name` (after "hey", "ok"…), or
// none when the text does not begin with it; empty for the name alone.
[[nodiscard]] std::optional<std::string> exactWakeWord(std::string_view text, std::string_view name);

}  // namespace ToviKit
