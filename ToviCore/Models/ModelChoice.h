#pragma once
// The stored model selection and the store of provider keys.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Support/RawValue.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviCore {

enum class ProviderKind { chatGPTPlan, openAI, anthropic, gemini, openRouter, local };

[[nodiscard]] std::string rawValue(ProviderKind value);
template <>
std::optional<ProviderKind> fromRaw<ProviderKind>(std::string_view text);
template <>
const std::vector<ProviderKind>& allCases<ProviderKind>();

// The name shown to the person ("ChatGPT plan", "On this Mac", …).
[[nodiscard]] std::string displayName(ProviderKind value);
// Whether the provider needs a key from the secret store.
[[nodiscard]] bool needsKey(ProviderKind value);
bool isOnDevice(ProviderKind value);

// Built with designated initialisers; the optional texts are passed on
// unchanged and default to absent.
struct ModelChoice {
    ProviderKind provider = ProviderKind::chatGPTPlan;
    std::string model;
    std::optional<std::string> baseURL;  // server address for provider local
    std::optional<std::string> tier;     // service tier for the ChatGPT plan
    ReasoningEffort effort = ReasoningEffort::medium;
    std::optional<std::string> effortOverride;  // sent in place of effort's raw value
    std::optional<std::string> thinkingEffort;  // effort word for requests that think

    bool operator==(const ModelChoice&) const = default;

    // Optional keys are left out when absent.
    [[nodiscard]] ToviPlatform::Json toJson() const;
    // Requires "provider", "model" and "effort"; optional keys may be missing
    // or null. Throws ToviPlatform::JsonDecodeError.
    static ModelChoice fromJson(const ToviPlatform::Json& json);
};

// Why a store could not say whether a key is stored: its keychain is
// locked, or there is no keychain to ask.
enum class SecretFailure { locked, unavailable };

[[nodiscard]] std::string rawValue(SecretFailure value);
template <>
std::optional<SecretFailure> fromRaw<SecretFailure>(std::string_view text);
template <>
const std::vector<SecretFailure>& allCases<SecretFailure>();

// The sentence for the person when a model's key could not be read; an
// unavailable keychain names `reason` when the store gave one ("the Secret
// Service has no default collection").
[[nodiscard]] std::string unreadableKeySentence(SecretFailure failure, const std::string& reason = {});

// One read of a store: the key, or none; `failure` is set when the store
// could not be read, so "none" is not known to be true.
struct SecretRead {
    std::optional<std::string> key;
    std::optional<SecretFailure> failure;
    std::string reason;  // why the keychain is unavailable, when it said

    bool operator==(const SecretRead&) const = default;
};

// What a back-end may send after one read of its key. A locked keychain, or
// one that cannot be reached where the key is needed, sends nothing
// (`refusal`, its sentence). One that cannot be reached where the key is
// optional lets the request go without a key; the server's refusal of it
// (401, 403) then reads as `refusedSentence`, since the key may be stored.
struct KeyUse {
    std::optional<std::string> key;
    std::optional<std::string> refusal;
    std::optional<std::string> refusedSentence;

    bool operator==(const KeyUse&) const = default;
};

[[nodiscard]] KeyUse keyUse(SecretRead read, bool needed);

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored key, or nothing when none is stored or it cannot be read.
    [[nodiscard]] virtual std::optional<std::string> secret(ProviderKind provider) const = 0;
    // The stored key, saying why when the store could not be read; a store
    // that cannot fail answers with `secret`.
    [[nodiscard]] virtual SecretRead read(ProviderKind provider) const { return {.key = secret(provider)}; }
};

// A fixed dictionary of keys.
class StaticSecrets : public SecretStore {
public:
    std::map<ProviderKind, std::string> values;

    explicit StaticSecrets(std::map<ProviderKind, std::string> values) : values(std::move(values)) {}

    [[nodiscard]] std::optional<std::string> secret(ProviderKind provider) const override;
};

}  // namespace ToviCore

template <>
struct std::hash<ToviCore::ModelChoice> {
    std::size_t operator()(const ToviCore::ModelChoice& choice) const noexcept;
};
