/*
 * Lets code that knows only the EngineDriving interface run tasks on a RunningSystem, steer or
 * stop them, and change the model or the rules. The class holds one reference and no state, so
 * each override is a plain forward. The task calls return a record, while stop() may arrive from
 * another thread, such as the input monitor's when Escape is pressed.
 */
#pragma once
// The running system's engine as the coordinator drives it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviKit/Driving/Driving.h"

namespace ToviKit {

// A declaration is enough here because the class keeps only a reference; the source file includes
// the full type to make the calls.
class RunningSystem;

// The running system's engine, each task judged inside one gate generation.
class SystemEngine final : public EngineDriving {
public:
    // `system` outlives this driver.
    explicit SystemEngine(RunningSystem& system) : system_(system) {}
    [[nodiscard]] bool isRunning() const override;
    [[nodiscard]] bool isAwaitingAnswer() const override;
    [[nodiscard]] bool currentTaskUsesModel() const override;
    // Callers count on the task being over on return: playedBy() puts the chosen model back
    // straight after its run returns.
    ToviAgent::TaskRecord run(const std::string& text, bool addressed) override;
    ToviAgent::TaskRecord runActions(const std::vector<ToviCore::Action>& actions, const std::string& title,
                                     const std::string& reply, bool handOver) override;
    ToviAgent::TaskRecord recordRequest(const std::string& text, bool addressed,
                                        const std::optional<ToviAgent::ReadyInstant>& instant,
                                        std::shared_ptr<ToviAgent::WorkflowRecording> into) override;
    ToviAgent::TaskRecord replay(const ToviAgent::RecordedWorkflow& workflow,
                                 const std::map<std::size_t, std::string>& inputs) override;
    void steer(const std::string& text) override;
    void stop(const std::string& reason) override;
    void prepare(bool sendAhead) override;
    [[nodiscard]] std::int64_t stopCount() const override;
    void hold(double timeout) override;
    void release() override;
    [[nodiscard]] bool isHeld() const override;
    bool actAhead(const ToviCore::Action& action, const std::string& words, std::optional<std::int64_t> stopsSeen,
                  ToviAgent::AheadCovers covers) override;
    void resetConversation() override;
    void swap(std::shared_ptr<ToviCore::ModelBackend> backend) override;
    void setClickRouter(std::shared_ptr<ToviAgent::ClickRouter> router) override;
    [[nodiscard]] ToviAgent::EngineSettings settings() const override;
    void update(const ToviAgent::EngineSettings& settings) override;
    void setAutonomy(ToviUI::UIAutonomy autonomy) override;
    void setRuleBook(std::shared_ptr<ToviCore::RuleBook> book) override;

private:
    // Borrowed, so the system must be destroyed after this object. Being a reference, it needs no
    // null check and rules out assigning one driver to another.
    RunningSystem& system_;
};

}  // namespace ToviKit
