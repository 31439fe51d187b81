#pragma once
// The client of the small decision model: a batch of named choice and
// yes-or-no questions about one state text, posted as one JSON object to
// <base>/v1/systemone and answered within the caller's time limit.
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Models/DecisionVocabulary.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviModels/Transport/HTTP.h"
#include "ToviModels/Transport/JSON.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviModels {

class NemotronDecisionClient : public ToviCore::DecisionClient {
public:
    static constexpr std::size_t maxQuestions = 512;
    static constexpr std::size_t maxOptions = 256;

    // The key is kept only when it is not blank; the model is trimmed.
    NemotronDecisionClient(const std::string& baseURL, const std::string& model,
                           const std::optional<std::string>& apiKey, Timing timing = Timing::system());
    // Returns once every request it started has ended (a decide that gave up
    // cancelled its request already).
    ~NemotronDecisionClient() override;

    // The full address every request goes to.
    [[nodiscard]] static std::string endpoint(std::string_view base);

    [[nodiscard]] std::string label() const override;
    bool sendsKey() const { return apiKey_.has_value(); }

    // Fails with LLMError; answers keyed by question name.
    Answers decide(const std::string& state, const std::vector<ToviCore::DecisionQuestion>& questions,
                   std::chrono::duration<double> timeout,
                   const std::shared_ptr<ToviCore::CancelToken>& cancel) override;

    // The steps of decide.
    static void check(const std::vector<ToviCore::DecisionQuestion>& questions);
    [[nodiscard]] static std::string body(const std::string& model, const std::string& state,
                                          const std::vector<ToviCore::DecisionQuestion>& questions);
    static Answers parseAnswers(const JSON& json, const std::vector<ToviCore::DecisionQuestion>& questions);
    [[nodiscard]] static std::map<std::string, double> probabilities(const JSON& json,
                                                                     const std::vector<std::string>& labels);

private:
    std::string endpoint_;
    std::string model_;
    std::optional<std::string> apiKey_;
    std::shared_ptr<HTTPSession> session_;
    Timing timing_;
    // A thread a request, so that a hung connection cannot hold the caller. Last: joined first.
    ToviPlatform::ThreadGroup requests_{"tovi.model.decide"};
};

}  // namespace ToviModels
