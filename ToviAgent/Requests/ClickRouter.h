#pragma once
// The single-click fast path: whether a whole request is one plain left
// click on one listed element, and on which, decided by the small decision
// model within a time budget. It never clicks anything itself.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAgent/Requests/ClickGrammar.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Runtime/Waits.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent {

struct ClickRouterSettings {
    double kindThreshold = 0.75;
    double targetThreshold = 0.8;
    int maxWords = 16;
    double budgetMS = 700;
    int maxCandidates = 255;
    bool exactControlsOnly = false;
    double backoffSeconds = 20;

    // The values the application passes.
    static ClickRouterSettings application() {
        ClickRouterSettings s;
        s.maxCandidates = 40;
        s.exactControlsOnly = true;
        return s;
    }
    bool operator==(const ClickRouterSettings&) const = default;
};

struct ClickRoute {
    std::int64_t elementID = 0;
    std::string label;
    double kindProbability = 0;
    double targetProbability = 0;
    bool operator==(const ClickRoute&) const = default;
};

class ClickRouter {
public:
    struct Report {
        std::optional<ClickRoute> route;
        bool asked = false;
        bool operator==(const Report&) const = default;
    };
    struct Asked {
        std::string state;
        std::vector<ToviCore::DecisionQuestion> questions;  // "kind", then "target"
        std::map<std::string, ToviCore::UIElementInfo> keys;
    };
    using Answers = ToviCore::DecisionClient::Answers;

    // `clock` and `sleeper` must outlive the router; the decision call runs
    // on `spawn` (a thread of its own by default).
    ClickRouter(std::shared_ptr<ToviCore::DecisionClient> client, ClickRouterSettings settings,
                const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper, ToviCore::Waits::Spawn spawn = {});

    // Whether a decision server may be asked at this address: https with a
    // host, or plain http only to this machine.
    [[nodiscard]] static bool acceptsServer(std::string_view address);

    const ClickRouterSettings& settings() const { return settings_; }
    [[nodiscard]] bool isEligible(std::string_view request) const;
    [[nodiscard]] bool backingOff() const;
    [[nodiscard]] bool shouldAsk(std::string_view request) const;

    // Blocks for at most the budget. A cancelled `cancel` ends the wait at
    // once and cancels the decision call.
    [[nodiscard]] Report report(const std::string& request, const ToviCore::Observation& observation,
                                const ToviCore::CancelToken* cancel = nullptr);

    [[nodiscard]] std::optional<std::vector<ToviCore::UIElementInfo>> candidates(
        const ClickGrammar::Request& request, const ToviCore::Observation& observation) const;
    [[nodiscard]] static Asked ask(const std::string& request, const ToviCore::Observation& observation,
                                   const std::vector<ToviCore::UIElementInfo>& candidates, bool exact);
    [[nodiscard]] static std::string header(const ToviCore::Observation& observation);
    [[nodiscard]] static std::optional<ClickRoute> decide(const Answers& answers,
                                                          const std::vector<ToviCore::DecisionQuestion>& questions,
                                                          const std::map<std::string, ToviCore::UIElementInfo>& keys,
                                                          const ClickGrammar::Request& request,
                                                          const std::vector<ToviCore::UIElementInfo>& elements,
                                                          const ClickRouterSettings& settings);
    [[nodiscard]] static std::optional<double> probability(const ToviCore::DecisionAnswer& answer,
                                                           const std::vector<std::string>& labels);
    [[nodiscard]] static bool grounded(const ToviCore::UIElementInfo& chosen, const ClickGrammar::Request& request,
                                       const std::vector<ToviCore::UIElementInfo>& among);
    // The option text of an element as it leaves the machine: secure and
    // private values masked, private labels too.
    [[nodiscard]] static std::string optionText(const ToviCore::UIElementInfo& element);

private:
    std::shared_ptr<ToviCore::DecisionClient> client_;
    ClickRouterSettings settings_;
    const ToviCore::Clock& clock_;
    ToviCore::Sleeper& sleeper_;
    ToviCore::Waits::Spawn spawn_;
    mutable std::mutex lock_;
    std::optional<double> quietUntil_;
    // The default spawn's threads: a decision call the budget gave up on is
    // joined here, before the client and clock it uses go.
    ToviPlatform::ThreadGroup threads_{"tovi.router"};
};

}  // namespace ToviAgent
