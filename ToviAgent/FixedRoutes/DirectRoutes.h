#pragma once
// The direct routes, served without the model: a window switch and one plain
// click chosen by the decision model. Each seals its task when it finished
// the request, or hands the task to the model's turn loop with a note of what
// it did. They reach the engine only through `Parts`, and hold no state
// between runs.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ToviAgent/FixedRoutes/RouteParts.h"
#include "ToviAgent/Requests/ClickRouter.h"
#include "ToviAgent/Requests/WindowSwitch.h"
#include "ToviAgent/Routes/RouteNotes.h"

namespace ToviAgent {

class DirectRoutes {
public:
    using TaskPtr = std::shared_ptr<TaskContext>;
    // A look the route took, and whether its picture was read for it.
    struct Looked {
        Look look;
        bool pictureReady = false;
    };
    struct Parts {
        RouteParts route;
        // The route's first look, booked and shown, a session build started beside it; none when the task is over.
        std::function<std::optional<Looked>(const TaskPtr&)> firstLook;
        // A fresh look with its mark, shown unless the task is over.
        std::function<Looked(const TaskPtr&)> freshLook;
        // The model takes the task with this look.
        std::function<void(const TaskPtr&, const Look&, bool pictureReady)> handOver;
        // From here on a stop seals the task as the direct route left it.
        std::function<void(const TaskPtr&)> beginFastSeal;
        // The person said more than the request: words added to the task, or steering words waiting.
        std::function<bool(const TaskPtr&)> saidMore;
        // The short wait for more words: true as soon as the person added some.
        std::function<bool(const TaskPtr&)> wordsArrive;
    };
    explicit DirectRoutes(Parts parts) : parts_(std::move(parts)) {}

    // Brings forward the window the words ask for, or says why there is none.
    void switchWindow(const TaskPtr& task, const WindowSwitch::Ask& ask) const;
    // Clicks the one element the decision model routes the words to.
    void click(const TaskPtr& task, ClickRouter& router) const;

private:
    // The route's act and what it came to: the note for the model, or none
    // when the route is over (stopped, ended, or sealed with `reply`).
    struct Acted {
        StepOutcome step;
        std::string note;
    };
    std::optional<Acted> act(const TaskPtr& task, const RouteNotes::DirectAct& act, const std::string& request,
                             const ToviCore::Action& action, const std::string& reply, bool settleWhenMore) const;

    Parts parts_;
};

}  // namespace ToviAgent
