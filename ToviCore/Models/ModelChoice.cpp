/*
 * Ties each provider to its stored text, display name and flags through one table, turns a model
 * choice into JSON and back, and settles what a request may do after its key was read. Parsing and
 * listing walk the same table, so a row added there reaches all of them. For keys, a SecretRead
 * from a store goes through keyUse, which yields a key, a refusal, or a sentence held back in case
 * the server refuses.
 */
#include "ToviCore/Models/ModelChoice.h"

#include <array>

#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviCore/Support/AssistantName.h"

namespace ToviCore {

namespace {

struct ProviderRow {
    ProviderKind kind;
    const char* raw;
    const char* displayName;
    bool needsKey;
    bool isOnDevice;
};

// Each ProviderKind needs its own row. The raw text is what toJson writes and fromRaw matches
// exactly, so changing one leaves choices saved with the old text without a provider.
constexpr std::array<ProviderRow, 6> providers{{
    {ProviderKind::chatGPTPlan, "chatgpt", "ChatGPT plan", false, false},
    {ProviderKind::openAI, "openai", "OpenAI", true, false},
    {ProviderKind::anthropic, "anthropic", "Anthropic", true, false},
    {ProviderKind::gemini, "gemini", "Google Gemini", true, false},
    {ProviderKind::openRouter, "openrouter", "OpenRouter", true, false},
    {ProviderKind::local, "local", "On this Mac", false, true},
}};

const ProviderRow& row(ProviderKind kind) {
    for (const auto& r : providers)
        if (r.kind == kind) return r;
    // Reached only by a kind that has no row, which then takes on the first row's texts and flags.
    return providers.front();
}

// Absent text hashes to a fixed value. Should a real string hash to the same number, equality
// still tells the two apart.
std::size_t hashOptional(const std::optional<std::string>& text) {
    return text ? std::hash<std::string>{}(*text) : 0x9e3779b9u;
}

}  // namespace

std::string rawValue(ProviderKind value) { return row(value).raw; }

template <>
std::optional<ProviderKind> fromRaw<ProviderKind>(std::string_view text) {
    for (const auto& r : providers)
        if (text == r.raw) return r.kind;
    return std::nullopt;
}

template <>
const std::vector<ProviderKind>& allCases<ProviderKind>() {
    // Built from the table on the first call and kept for the program's life, so the returned
    // reference stays valid and the order is that of the rows.
    static const std::vector<ProviderKind> all = [] {
        std::vector<ProviderKind> out;
        for (const auto& r : providers) out.push_back(r.kind);
        return out;
    }();
    return all;
}

std::string displayName(ProviderKind value) { return row(value).displayName; }
bool needsKey(ProviderKind value) { return row(value).needsKey; }
bool isOnDevice(ProviderKind value) { return row(value).isOnDevice; }

ToviPlatform::Json ModelChoice::toJson() const {
    using namespace ToviPlatform::JsonCoding;
    ToviPlatform::Json json = ToviPlatform::Json::object();
    json["provider"] = rawValue(provider);
    json["model"] = model;
    setOptional(json, "baseURL", baseURL);
    setOptional(json, "tier", tier);
    json["effort"] = rawValue(effort);
    setOptional(json, "effortOverride", effortOverride);
    setOptional(json, "thinkingEffort", thinkingEffort);
    return json;
}

ModelChoice ModelChoice::fromJson(const ToviPlatform::Json& json) {
    using namespace ToviPlatform::JsonCoding;
    // Members are read one after another, and the first that is missing or malformed ends the
    // decoding with an exception, so no half-filled choice is returned.
    const auto& object = requireObject(json, "ModelChoice");
    ModelChoice choice;
    choice.provider = decodeRaw<ProviderKind>(requireMember(object, "provider"), "ProviderKind");
    choice.model = requireString(object, "model");
    choice.baseURL = optionalString(object, "baseURL");
    choice.tier = optionalString(object, "tier");
    choice.effort = decodeRaw<ReasoningEffort>(requireMember(object, "effort"), "ReasoningEffort");
    choice.effortOverride = optionalString(object, "effortOverride");
    choice.thinkingEffort = optionalString(object, "thinkingEffort");
    return choice;
}

std::string rawValue(SecretFailure value) { return value == SecretFailure::locked ? "locked" : "unavailable"; }

template <>
std::optional<SecretFailure> fromRaw<SecretFailure>(std::string_view text) {
    // Matches against rawValue instead of a second list of texts, so a new failure can be parsed
    // once allCases and rawValue know it.
    for (auto failure : allCases<SecretFailure>())
        if (text == rawValue(failure)) return failure;
    return std::nullopt;
}

template <>
const std::vector<SecretFailure>& allCases<SecretFailure>() {
    static const std::vector<SecretFailure> all{SecretFailure::locked, SecretFailure::unavailable};
    return all;
}

std::string unreadableKeySentence(SecretFailure failure, const std::string& reason) {
    if (failure == SecretFailure::locked)
        return AssistantName::named(
            "The Keychain is locked, so @NAME@ could not read this model's key. Unlock it and try again.");
    return "The Keychain cannot be reached (" +
           (reason.empty() ? std::string("no Secret Service is running") : reason) +
           AssistantName::named("), so @NAME@ could not read this model's key.");
}

// Sets at most one field of the result. A store that was read but holds no key gives an empty
// KeyUse even when `needed` is true, so the caller has to handle that case itself.
KeyUse keyUse(SecretRead read, bool needed) {
    if (!read.failure) return {.key = std::move(read.key)};
    const std::string sentence = unreadableKeySentence(*read.failure, read.reason);
    // A locked keychain refuses even an optional key, since unlocking it may reveal one. With
    // `needed` false, locked fills `refusal`, while unavailable fills only `refusedSentence` and
    // the request may go out without a key.
    if (needed || *read.failure == SecretFailure::locked) return {.refusal = sentence};
    return {.refusedSentence = sentence};
}

std::optional<std::string> StaticSecrets::secret(ProviderKind provider) const {
    auto found = values.find(provider);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

}  // namespace ToviCore

// Mixes in the same seven fields that the defaulted equality compares, so equal choices hash
// alike. A field excluded from equality must stay out of here too, or equal choices could land in
// different buckets.
std::size_t std::hash<ToviCore::ModelChoice>::operator()(const ToviCore::ModelChoice& c) const noexcept {
    std::size_t seed = static_cast<std::size_t>(c.provider);
    ToviCore::hashCombine(seed, std::hash<std::string>{}(c.model));
    ToviCore::hashCombine(seed, ToviCore::hashOptional(c.baseURL));
    ToviCore::hashCombine(seed, ToviCore::hashOptional(c.tier));
    ToviCore::hashCombine(seed, static_cast<std::size_t>(c.effort));
    ToviCore::hashCombine(seed, ToviCore::hashOptional(c.effortOverride));
    ToviCore::hashCombine(seed, ToviCore::hashOptional(c.thinkingEffort));
    return seed;
}
