/*
 * Answers every engine call at once with a constant or an empty value and keeps no state, so time
 * measured around it includes no engine work. Calls may come in any order, since none changes what
 * a later one returns.
 */
#pragma once
// An engine for the coordinator's benchmarks: never running, doing nothing.
#include "ToviKit/Driving/Driving.h"

namespace Bench {

// The override marks tie each signature to EngineDriving, so a change there stops this class from
// compiling until it follows.
class QuietEngine : public ToviKit::EngineDriving {
public:
    bool isRunning() const override { return false; }
    bool isAwaitingAnswer() const override { return false; }
    bool currentTaskUsesModel() const override { return false; }
    // The record is default-constructed and carries nothing of the request.
    ToviAgent::TaskRecord run(const std::string&, bool) override { return {}; }
    ToviAgent::TaskRecord runActions(const std::vector<ToviCore::Action>&, const std::string&, const std::string&,
                                     bool) override {
        return {};
    }
    ToviAgent::TaskRecord recordRequest(const std::string&, bool, const std::optional<ToviAgent::ReadyInstant>&,
                                        std::shared_ptr<ToviAgent::WorkflowRecording>) override {
        return {};
    }
    ToviAgent::TaskRecord replay(const ToviAgent::RecordedWorkflow&,
                                 const std::map<std::size_t, std::string>&) override {
        return {};
    }
    void steer(const std::string&) override {}
    void stop(const std::string&) override {}
    void prepare(bool) override {}
    // Stays 0 even after stop, so code that waits for the count to rise would wait forever.
    std::int64_t stopCount() const override { return 0; }
    void hold(double) override {}
    void release() override {}
    // Stays false after hold as well.
    bool isHeld() const override { return false; }
    bool actAhead(const ToviCore::Action&, const std::string&, std::optional<std::int64_t>,
                  ToviAgent::AheadCovers) override {
        return false;
    }
    void resetConversation() override {}
    // The pointer is dropped when the call returns, so the engine never shares ownership of a
    // backend.
    void swap(std::shared_ptr<ToviCore::ModelBackend>) override {}
    void setClickRouter(std::shared_ptr<ToviAgent::ClickRouter>) override {}
    // Gives default settings whatever update was passed.
    ToviAgent::EngineSettings settings() const override { return {}; }
    void update(const ToviAgent::EngineSettings&) override {}
    void setAutonomy(ToviUI::UIAutonomy) override {}
    void setRuleBook(std::shared_ptr<ToviCore::RuleBook>) override {}
};

}  // namespace Bench
