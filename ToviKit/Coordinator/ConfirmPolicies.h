#pragma once
// The confirmation policies chosen for requests: "wait" shows the task's
// cards, "approve" and "deny" answer them instead of asking. One chosen for
// a request's text moves to its task when the task starts and goes with
// the task. Main thread.
#include <map>
#include <optional>
#include <string>

namespace ToviKit {

class ConfirmPolicies {
public:
    void choose(const std::string& text, std::string policy);
    // The task for the request's text started.
    void taskStarted(const std::string& text, const std::string& taskID);
    void taskEnded(const std::string& taskID);
    // The request will not run.
    void forget(const std::string& text);
    // Every request's that has not started.
    void forgetRequests();
    [[nodiscard]] std::optional<std::string> forTask(const std::string& taskID) const;

private:
    std::map<std::string, std::string> byText_;
    std::map<std::string, std::string> byTask_;
};

}  // namespace ToviKit
