#pragma once
// The model client of Anthropic's Messages interface: one streamed POST to
// "messages" per request, with prompt-cache markers on the system block, the
// last tool and the end of the conversation.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Models/ModelProtocols.h"
#include "ToviModels/Transport/HTTP.h"
#include "ToviModels/Transport/JSON.h"

namespace ToviModels {

struct AnthropicConfig {
    std::string apiKey;
    std::string model;
    std::string baseURL;
    bool sendEffort;
    bool eagerToolInput;
    double requestTimeout;  // seconds: the session's and the stream's stall time-out

    // An empty model becomes defaultModel().
    AnthropicConfig(std::string apiKey, std::string model, std::string baseURL, bool sendEffort, bool eagerToolInput,
                    double requestTimeout);

    static const std::string& defaultModel();
    static const std::vector<std::string>& knownModels();
    static const std::string& apiBase();  // Anthropic's API base with "/v1"

    bool operator==(const AnthropicConfig&) const = default;
};

class AnthropicClient : public ToviCore::LLMClient {
public:
    explicit AnthropicClient(AnthropicConfig config, Timing timing = Timing::system());
    // The factory's form: Anthropic's address, effort and eager tool input on, 60 s.
    AnthropicClient(std::string apiKey, std::string model);
    // Lets running exchanges finish, then closes the session.
    ~AnthropicClient() override;

    const AnthropicConfig& config() const { return config_; }

    [[nodiscard]] std::string label() const override;
    void stream(const ToviCore::LLMRequest& request, const EventHandler& onEvent,
                const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    // Opens the connection with a small GET; never fails.
    void warm() override;

    static JSON body(const ToviCore::LLMRequest& request, const AnthropicConfig& config);
    [[nodiscard]] static std::vector<JSON> messages(const std::vector<ToviCore::LLMMessage>& messages);
    HTTPRequest urlRequest(const std::string& path, const std::optional<JSON>& body) const;
    static const JSON& ephemeral();

private:
    void streamOnce(const HTTPRequest& http, const EventHandler& onEvent,
                    const std::shared_ptr<ToviCore::CancelToken>& cancel);

    AnthropicConfig config_;
    Timing timing_;
    std::shared_ptr<HTTPSession> session_;
};

}  // namespace ToviModels
