#pragma once
// From the person's model choice and stored keys to the back-end the engine
// opens sessions on; the default models, the local server address and the
// private-host rule shared with the clients.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Models/ModelChoice.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviModels/Loop/LoopSession.h"

namespace ToviModels {

// A back-end that cannot work: every session fails with one error.
class UnavailableBackend : public ToviCore::ModelBackend {
public:
    UnavailableBackend(std::string label, ToviCore::LLMError error)
        : label_(std::move(label)), error_(std::move(error)) {}

    [[nodiscard]] std::string label() const override { return label_; }
    void warm() override {}
    std::shared_ptr<ToviCore::ModelSession> makeSession(const ToviCore::SessionConfig& config,
                                                        const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void shutdown() override {}

    const ToviCore::LLMError& error() const { return error_; }

private:
    std::string label_;
    ToviCore::LLMError error_;
};

// Any client behind tool-loop sessions; every session shares the client.
class ClientBackend : public ToviCore::ModelBackend {
public:
    // Without a label the back-end takes the client's own.
    ClientBackend(std::shared_ptr<ToviCore::LLMClient> client, std::optional<std::string> label,
                  LoopSession::Options options);

    [[nodiscard]] std::string label() const override { return label_; }
    void warm() override { client_->warm(); }
    std::shared_ptr<ToviCore::ModelSession> makeSession(const ToviCore::SessionConfig& config,
                                                        const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void shutdown() override {}

    const std::shared_ptr<ToviCore::LLMClient>& client() const { return client_; }
    const LoopSession::Options& options() const { return options_; }

private:
    std::shared_ptr<ToviCore::LLMClient> client_;
    std::string label_;
    LoopSession::Options options_;
};

namespace ModelBackends {

// The session limits of every back-end make() builds.
LoopSession::Options sessionOptions();

// The back-end for the person's choice; never fails (a back-end that cannot
// work fails its sessions instead).
std::shared_ptr<ToviCore::ModelBackend> make(const ToviCore::ModelChoice& choice, const ToviCore::SecretStore& secrets);

// A model server on this Mac: plain HTTP, the loopback name, port 11434, "/v1".
extern const char* const localDefaultURL;

[[nodiscard]] std::string defaultModel(ToviCore::ProviderKind provider);
// What a back-end chosen without its key says: where to add it.
[[nodiscard]] std::string missingKeySentence(ToviCore::ProviderKind provider);

}  // namespace ModelBackends

}  // namespace ToviModels
