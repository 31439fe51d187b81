/*
 * Turns a model choice and the stored keys into a back-end that sessions can be opened on. Control
 * enters through make(), which settles the model name, reads the key and then hands over to a
 * helper that builds either a client wrapped in ClientBackend or an UnavailableBackend carrying
 * the reason; the Codex choice branches off before the key is read. A missing or refused key
 * therefore shows up when a session is opened, not when the back-end is built. The wrapped and
 * unavailable back-ends share one label format, so a choice reads the same whether it works or
 * not.
 */
#include "ToviModels/Backends/ModelBackends.h"

#include "ToviModels/Anthropic/AnthropicClient.h"
#include "ToviModels/Codex/CodexBackend.h"
#include "ToviModels/OpenAI/OpenAICompatibleClient.h"
#include "ToviModels/Transport/HTTP.h"
#include "ToviPlatform/Net/HttpTransfer.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviModels {

using ToviCore::ProviderKind;
namespace Text = ToviPlatform::Text;

// Both arguments are ignored because the outcome was settled at construction. The throw copies the
// member, so later sessions fail with the same error.
std::shared_ptr<ToviCore::ModelSession> UnavailableBackend::makeSession(const ToviCore::SessionConfig&,
                                                                        const std::shared_ptr<ToviCore::CancelToken>&) {
    throw error_;
}

// The label falls back to client_, not to the parameter, which is already moved from. This relies
// on client_ being declared before label_ in the class, and without a label the client must not be
// null.
ClientBackend::ClientBackend(std::shared_ptr<ToviCore::LLMClient> client, std::optional<std::string> label,
                             LoopSession::Options options)
    : client_(std::move(client)), label_(label ? std::move(*label) : client_->label()), options_(options) {}

// The cancel token is not used here; the session gets the shared client, the caller's config and
// the options fixed at construction.
std::shared_ptr<ToviCore::ModelSession> ClientBackend::makeSession(const ToviCore::SessionConfig& config,
                                                                   const std::shared_ptr<ToviCore::CancelToken>&) {
    return LoopSession::make(client_, config, options_);
}

namespace ModelBackends {

namespace {

std::string blankTrimmed(std::string_view s) { return Text::trimmed(s, Text::CharSet::whitespaces); }

// Callers pass the settled model name, so a blank choice for the local provider gives a label
// ending in "qwen3-vl".
std::string label(ProviderKind provider, const std::string& model) {
    return ToviCore::displayName(provider) + " \u00B7 " + model;
}

std::shared_ptr<ToviCore::ModelBackend> missingKey(ProviderKind provider, const std::string& model) {
    return std::make_shared<UnavailableBackend>(
        label(provider, model),
        ToviCore::LLMError(ToviCore::LLMError::Kind::notConfigured, missingKeySentence(provider)));
}

// Passes an explicit label, so the client's own is not used. Local servers come through here too
// and get the same session options as the hosted ones.
std::shared_ptr<ToviCore::ModelBackend> wrap(std::shared_ptr<ToviCore::LLMClient> client, ProviderKind provider,
                                             const std::string& model) {
    return std::make_shared<ClientBackend>(std::move(client), label(provider, model), sessionOptions());
}

// The port is tested before the host, so port 11434 on another machine is still "Ollama", while
// localhost on port 8080 is "Local server". The name is a guess from the address alone; no request
// is made.
std::string localProviderName(const std::string& url) {
    auto parts = ToviPlatform::Http::splitURL(url);
    if (parts.port == 1234) return "LM Studio";
    if (parts.port == 11434) return "Ollama";
    if (parts.host == "localhost" || parts.host == "127.0.0.1") return "Local server";
    return "Self-hosted";
}

// Trimming only decides whether there is a key at all; a key that counts is returned as stored.
std::optional<std::string> nonBlank(std::optional<std::string> stored) {
    if (!stored || blankTrimmed(*stored).empty()) return std::nullopt;
    return stored;
}

// Unlike the hosted providers, an absent key is no error here. The caller has already dealt with a
// refusal.
std::shared_ptr<ToviCore::ModelBackend> local(const ToviCore::ModelChoice& choice, ToviCore::KeyUse use,
                                              const std::string& model) {
    std::optional<std::string> apiKey = nonBlank(std::move(use.key));
    std::string address = choice.baseURL && !blankTrimmed(*choice.baseURL).empty() ? *choice.baseURL : localDefaultURL;
    std::string url = OpenAICompatibleClient::url(address);
    // Initialisers run in order and prewarms reads apiKey after it was used above, so the key is
    // copied, not moved. Prewarming is off only for a server with a key on a host that is not
    // private.
    OpenAICompatibleConfig config{.baseURL = url,
                                  .apiKey = apiKey,
                                  .model = model,
                                  .providerName = localProviderName(url),
                                  .autoDetectToolSupport = true,
                                  .reasoningEffortOverride = choice.effortOverride,
                                  .thinkingEffort = choice.thinkingEffort,
                                  .maxTokensField = OpenAICompatibleConfig::MaxTokensField::maxTokens,
                                  .requestTimeout = 180,
                                  .compactReplies = true,
                                  .prewarms = !apiKey || HTTP::isPrivateHost(url),
                                  .locates = true,
                                  .refusedSentence = std::move(use.refusedSentence)};
    return wrap(std::make_shared<OpenAICompatibleClient>(std::move(config)), ProviderKind::local, model);
}

}  // namespace

// ScriptedBackend starts from these options as well, so a change here reaches scripted sessions.
LoopSession::Options sessionOptions() { return LoopSession::Options::hosted(); }

std::shared_ptr<ToviCore::ModelBackend> make(const ToviCore::ModelChoice& choice,
                                             const ToviCore::SecretStore& secrets) {
    // Settled before anything can fail, because the failure labels below show the model too.
    std::string model = blankTrimmed(choice.model);
    if (model.empty()) model = defaultModel(choice.provider);
    switch (choice.provider) {
        // Returns before the secrets are read and passes the choice as it came, without the
        // trimmed or defaulted model name.
        case ProviderKind::chatGPTPlan:
            // The person's own Codex program; nothing runs before a session needs it.
            return CodexBackend::make(choice);
        default:
            break;
    }
    // Read once. A server of the person's own often needs no key: without a
    // keychain it is asked without one, and only its refusal says why.
    ToviCore::KeyUse use = ToviCore::keyUse(secrets.read(choice.provider), choice.provider != ProviderKind::local);
    // Tested before the key itself, so the refusal's own sentence is shown instead of the
    // missing-key one.
    if (use.refusal)
        return std::make_shared<UnavailableBackend>(
            label(choice.provider, model),
            ToviCore::LLMError(ToviCore::LLMError::Kind::notConfigured, std::move(*use.refusal)));
    // Must come before the key check below, which would turn a local server without a key into a
    // missing-key error.
    if (choice.provider == ProviderKind::local) return local(choice, std::move(use), model);
    std::optional<std::string> apiKey = nonBlank(std::move(use.key));
    if (!apiKey) return missingKey(choice.provider, model);
    switch (choice.provider) {
        case ProviderKind::openAI:
            return wrap(OpenAICompatibleClient::openAI(model, *apiKey), choice.provider, model);
        case ProviderKind::gemini:
            return wrap(OpenAICompatibleClient::gemini(model, *apiKey), choice.provider, model);
        case ProviderKind::openRouter:
            return wrap(OpenAICompatibleClient::openRouter(model, *apiKey), choice.provider, model);
        // The plan and local kinds have returned by now, which leaves Anthropic. A new provider
        // needs its own case above, or it ends up with the Anthropic client.
        default:
            break;
    }
    AnthropicConfig config(*apiKey, model, AnthropicConfig::apiBase(), true, true, 60);
    return wrap(std::make_shared<AnthropicClient>(std::move(config)), choice.provider, model);
}

// A const pointer at namespace scope would be private to this file; the extern declaration in the
// header is what lets other files link to it.
const char* const localDefaultURL = "http://localhost:11434/v1";

std::string missingKeySentence(ProviderKind provider) {
    return "Add your " + ToviCore::displayName(provider) + " API key in Settings to use this model.";
}

std::string defaultModel(ProviderKind provider) {
    // There is no default case, so a compiler that checks switches can point out a new provider
    // without a model. The empty string is reached only by a value outside the listed kinds.
    switch (provider) {
        case ProviderKind::chatGPTPlan:
        case ProviderKind::openAI:
            return "gpt-6.2-sol";
        case ProviderKind::anthropic:
            return "claude-haiku-5-5";
        case ProviderKind::gemini:
            return "gemini-3-flash";
        case ProviderKind::openRouter:
            return "anthropic/claude-haiku-5.5";
        case ProviderKind::local:
            return "qwen3-vl";
    }
    return "";
}

}  // namespace ModelBackends

}  // namespace ToviModels
