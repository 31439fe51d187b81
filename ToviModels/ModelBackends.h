#pragma once
// From the person's model choice and stored keys to the back-end the engine
// opens sessions on; the default models, the local server address and the
// private-host rule shared with the clients.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ToviCore/LLMTypes.h"
#include "ToviCore/ModelChoice.h"
#include "ToviCore/ModelProtocols.h"

namespace ToviModels {

// A back-end that cannot work: every session fails with one error.
class UnavailableBackend : public ToviCore::ModelBackend {
public:
    UnavailableBackend(std::string label, ToviCore::LLMError error)
        : label_(std::move(label)), error_(std::move(error)) {}

    std::string label() const override { return label_; }
    void warm() override {}
    std::shared_ptr<ToviCore::ModelSession> makeSession(const ToviCore::SessionConfig& config,
                                                        const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
    void shutdown() override {}

    const ToviCore::LLMError& error() const { return error_; }

private:
    std::string label_;
    ToviCore::LLMError error_;
};

namespace ModelBackends {

// A model server on this Mac: plain HTTP, the loopback name, port 11434, "/v1".
extern const char* const localDefaultURL;

std::string defaultModel(ToviCore::ProviderKind provider);

// On this Mac or on a private network, by the URL's host.
bool isPrivateHost(std::string_view url);
// The same rule on a host name alone (brackets around IPv6 allowed).
bool isPrivateHostName(std::string_view host);

}  // namespace ModelBackends

}  // namespace ToviModels
