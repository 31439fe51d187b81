#pragma once
// What the coordinator and its sides drive: the engine that runs tasks and
// the reflex router that answers short lines at once. Both are read out of
// a locked box for each use, so another thread may swap them meanwhile.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAgent/Engine/ReadyRequest.h"
#include "ToviKit/LiveSystem/Locked.h"
#include "ToviAgent/Records/EngineSettings.h"
#include "ToviAgent/Records/TaskRecords.h"
#include "ToviCore/Actions/Action.h"
#include "ToviReflex/Routing/IntentRouter.h"
#include "ToviUI/Values/UIChoices.h"

namespace ToviAgent {
class ClickRouter;
struct RecordedWorkflow;
class WorkflowRecording;
}  // namespace ToviAgent

namespace ToviCore {
class ModelBackend;
class RuleBook;
}  // namespace ToviCore

namespace ToviKit {

// The engine as the coordinator drives it. Every member may be called from
// any thread; `run`, `runActions`, `recordRequest` and `replay` block until
// the task is sealed.
class EngineDriving {
public:
    virtual ~EngineDriving() = default;
    [[nodiscard]] virtual bool isRunning() const = 0;
    [[nodiscard]] virtual bool isAwaitingAnswer() const = 0;
    [[nodiscard]] virtual bool currentTaskUsesModel() const = 0;
    virtual ToviAgent::TaskRecord run(const std::string& text, bool addressed) = 0;
    virtual ToviAgent::TaskRecord runActions(const std::vector<ToviCore::Action>& actions, const std::string& title,
                                             const std::string& reply, bool handOver) = 0;
    // Runs a request (its ready actions when it came with them) while its
    // steps go to `into`.
    virtual ToviAgent::TaskRecord recordRequest(const std::string& text, bool addressed,
                                                const std::optional<ToviAgent::ReadyInstant>& instant,
                                                std::shared_ptr<ToviAgent::WorkflowRecording> into) = 0;
    // Replays a saved workflow; `inputs` are the texts of its fill steps, by 0-based index.
    virtual ToviAgent::TaskRecord replay(const ToviAgent::RecordedWorkflow& workflow,
                                         const std::map<std::size_t, std::string>& inputs) = 0;
    virtual void steer(const std::string& text) = 0;
    virtual void stop(const std::string& reason) = 0;
    // Gets ready for a request the person is still typing or saying: a
    // look at the screen, and with `sendAhead` that look sent ahead.
    virtual void prepare(bool sendAhead) = 0;
    // Stops counted so far; a step done ahead is dropped when one came since.
    [[nodiscard]] virtual std::int64_t stopCount() const = 0;
    // Holds the running task for at most `timeout` seconds.
    virtual void hold(double timeout) = 0;
    virtual void release() = 0;
    [[nodiscard]] virtual bool isHeld() const = 0;
    // Carries out one ready step while the person is still speaking; blocks
    // until done. `covers` tells whether the final words asked for no more.
    virtual bool actAhead(const ToviCore::Action& action, const std::string& words,
                          std::optional<std::int64_t> stopsSeen, ToviAgent::AheadCovers covers) = 0;
    virtual void resetConversation() = 0;
    // Another model back-end for the next turns, in the same conversation.
    virtual void swap(std::shared_ptr<ToviCore::ModelBackend> backend) = 0;
    // The one-click router that goes with the back-end; none: no router.
    virtual void setClickRouter(std::shared_ptr<ToviAgent::ClickRouter> router) = 0;
    [[nodiscard]] virtual ToviAgent::EngineSettings settings() const = 0;
    virtual void update(const ToviAgent::EngineSettings& settings) = 0;
    // How freely the safety gate in front of the engine lets steps through.
    virtual void setAutonomy(ToviUI::UIAutonomy autonomy) = 0;
    // Where the engine's "rule" action sets and clears the standing rules.
    virtual void setRuleBook(std::shared_ptr<ToviCore::RuleBook> book) = 0;
};

// The reflex router as the coordinator asks it.
class Routing {
public:
    virtual ~Routing() = default;
    [[nodiscard]] virtual ToviReflex::ReflexResult route(std::string_view text,
                                                         const ToviReflex::ReflexContext& context) const = 0;
    // The words after a leading wake word: empty for the wake word alone,
    // none when the text does not begin with it.
    [[nodiscard]] virtual std::optional<std::string> stripWakeWord(std::string_view text) const = 0;
    // Whether spoken words stop or hold the task.
    [[nodiscard]] virtual ToviReflex::StopSignal stopSignal(std::string_view text, bool taskRunning) const = 0;
    // The phrases acted on at once when said alone, for the listener.
    [[nodiscard]] virtual std::vector<std::string> commandPhrases() const { return {}; }
};

class ReflexRouting final : public Routing {
public:
    explicit ReflexRouting(std::shared_ptr<const ToviReflex::IntentRouter> router) : router_(std::move(router)) {}
    [[nodiscard]] ToviReflex::ReflexResult route(std::string_view text,
                                                 const ToviReflex::ReflexContext& context) const override {
        return router_->route(text, context);
    }
    [[nodiscard]] std::optional<std::string> stripWakeWord(std::string_view text) const override {
        return router_->stripWakeWord(text);
    }
    [[nodiscard]] ToviReflex::StopSignal stopSignal(std::string_view text, bool taskRunning) const override {
        return router_->stopSignal(text, taskRunning);
    }
    [[nodiscard]] std::vector<std::string> commandPhrases() const override { return router_->commandPhrases(); }

private:
    std::shared_ptr<const ToviReflex::IntentRouter> router_;
};

using EngineBox = Locked<std::shared_ptr<EngineDriving>>;
using RouterBox = Locked<std::shared_ptr<const Routing>>;

}  // namespace ToviKit
