/*
 * Passes the coordinator's engine calls on to the running system and keeps no state between them.
 * State queries, steering, stopping, holding and settings go straight to the system's engine.
 * Whole tasks and a change of model go through the system itself, and autonomy goes to its gate. A
 * new method has to pick the right one of these three targets, since a call sent to the engine
 * passes by the system and the gate.
 */
#include "ToviKit/Coordinator/SystemEngine.h"

#include "ToviKit/Assembly/RunningSystem.h"

namespace ToviKit {

bool SystemEngine::isRunning() const { return system_.engine().isRunning(); }
bool SystemEngine::isAwaitingAnswer() const { return system_.engine().isAwaitingAnswer(); }
bool SystemEngine::currentTaskUsesModel() const { return system_.engine().currentTaskUsesModel(); }

// The four calls that run a task go through system_ and not through its engine. The class promises
// one gate generation for each task, and a direct engine call would leave the system out of it.
ToviAgent::TaskRecord SystemEngine::run(const std::string& text, bool addressed) {
    return system_.run(text, addressed);
}

ToviAgent::TaskRecord SystemEngine::runActions(const std::vector<ToviCore::Action>& actions, const std::string& title,
                                               const std::string& reply, bool handOver) {
    return system_.runActions(actions, title, reply, handOver);
}

// The coordinator holds the same recording as `into` and reads its snapshots, so the steps must
// land in this shared object and not in a copy.
ToviAgent::TaskRecord SystemEngine::recordRequest(const std::string& text, bool addressed,
                                                  const std::optional<ToviAgent::AgentEngine::Instant>& instant,
                                                  std::shared_ptr<ToviAgent::WorkflowRecording> into) {
    return system_.recordRequest(text, addressed, instant, std::move(into));
}

ToviAgent::TaskRecord SystemEngine::replay(const ToviAgent::RecordedWorkflow& workflow,
                                           const std::map<std::size_t, std::string>& inputs) {
    return system_.replay(workflow, inputs);
}

void SystemEngine::steer(const std::string& text) { system_.engine().steer(text); }
void SystemEngine::stop(const std::string& reason) { system_.engine().stop(reason); }
void SystemEngine::prepare(bool sendAhead) { system_.engine().prepare(sendAhead); }
std::int64_t SystemEngine::stopCount() const { return system_.engine().stopCount(); }
void SystemEngine::hold(double timeout) { system_.engine().hold(timeout); }
void SystemEngine::release() { system_.engine().release(); }
bool SystemEngine::isHeld() const { return system_.engine().isHeld(); }
bool SystemEngine::actAhead(const ToviCore::Action& action, const std::string& words,
                            std::optional<std::int64_t> stopsSeen, ToviAgent::AgentEngine::Covers covers) {
    return system_.engine().actAhead(action, words, stopsSeen, std::move(covers));
}
void SystemEngine::resetConversation() { system_.engine().resetConversation(); }
// The backend is handed to the system and not to its engine, unlike the click router below.
void SystemEngine::swap(std::shared_ptr<ToviCore::ModelBackend> backend) { system_.setModel(std::move(backend)); }
void SystemEngine::setClickRouter(std::shared_ptr<ToviAgent::ClickRouter> router) {
    system_.engine().setClickRouter(std::move(router));
}
ToviAgent::EngineSettings SystemEngine::settings() const { return system_.engine().settings(); }
void SystemEngine::update(const ToviAgent::EngineSettings& settings) { system_.engine().update(settings); }
// Autonomy is set on the gate, whereas update() hands its settings to the engine, so neither call
// stands in for the other.
void SystemEngine::setAutonomy(ToviUI::UIAutonomy autonomy) { system_.gate().configure(autonomy); }
void SystemEngine::setRuleBook(std::shared_ptr<ToviCore::RuleBook> book) {
    system_.engine().setRuleBook(std::move(book));
}

}  // namespace ToviKit
