/*
 * Pins the stored form of a model choice and the provider facts around it: raw names, display
 * names, key needs, JSON encoding and decoding, hashing and secret lookup. Encoded text is
 * compared literally, so a renamed key or raw value fails here before it can make saved choices
 * unreadable. Decoding is strict about required fields and types but lenient about null optionals
 * and unknown keys.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "ToviCore/Models/ModelChoice.h"

using namespace ToviCore;
using ToviPlatform::Json;

TEST(ProviderKindTable, RawValuesNamesAndKeys) {
    struct Row {
        ProviderKind kind;
        const char* raw;
        const char* name;
        bool needsKey;
        bool onDevice;
    };
    // The row order is also the expected order of allCases.
    const Row rows[] = {
        {ProviderKind::chatGPTPlan, "chatgpt", "ChatGPT plan", false, false},
        {ProviderKind::openAI, "openai", "OpenAI", true, false},
        {ProviderKind::anthropic, "anthropic", "Anthropic", true, false},
        {ProviderKind::gemini, "gemini", "Google Gemini", true, false},
        {ProviderKind::openRouter, "openrouter", "OpenRouter", true, false},
        {ProviderKind::local, "local", "On this Mac", false, true},
    };
    // Fatal, because the loop indexes both tables up to six.
    ASSERT_EQ(allCases<ProviderKind>().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const auto& row = rows[i];
        EXPECT_EQ(allCases<ProviderKind>()[i], row.kind);
        EXPECT_EQ(rawValue(row.kind), row.raw);
        EXPECT_EQ(fromRaw<ProviderKind>(row.raw), row.kind);
        EXPECT_EQ(displayName(row.kind), row.name);
        EXPECT_EQ(needsKey(row.kind), row.needsKey);
        EXPECT_EQ(isOnDevice(row.kind), row.onDevice);
    }
    // Neither the enumerator's name nor the display name is accepted in place of the raw value.
    EXPECT_FALSE(fromRaw<ProviderKind>("chatGPTPlan"));
    EXPECT_FALSE(fromRaw<ProviderKind>("OpenAI"));
}

TEST(ModelChoiceJson, RequiredFieldsOnly) {
    ModelChoice choice{.provider = ProviderKind::anthropic, .model = "claude", .effort = ReasoningEffort::high};
    const Json json = choice.toJson();
    // Absent optionals are left out, not written as null, and keys come out in alphabetical order,
    // which makes a literal comparison possible.
    EXPECT_EQ(ToviPlatform::JsonCoding::encode(json), R"({"effort":"high","model":"claude","provider":"anthropic"})");
    EXPECT_EQ(ModelChoice::fromJson(json), choice);
}

TEST(ModelChoiceJson, FullRoundTrip) {
    // Filled by position, so this also fixes the field order: the first effort is "minimal", then
    // "none" goes to effortOverride and "high" to thinkingEffort.
    ModelChoice choice{
        ProviderKind::local, "qwen", "http://127.0.0.1:1234", "flex", ReasoningEffort::minimal, "none", "high"};
    const Json json = choice.toJson();
    EXPECT_EQ(ToviPlatform::JsonCoding::encode(json),
              R"({"baseURL":"http://127.0.0.1:1234","effort":"minimal","effortOverride":"none","model":"qwen",)"
              R"("provider":"local","thinkingEffort":"high","tier":"flex"})");
    EXPECT_EQ(ModelChoice::fromJson(json), choice);
}

TEST(ModelChoiceJson, DecodingRules) {
    // The parse result is dereferenced unchecked, so each text passed in has to be valid JSON; the
    // errors expected below then come from fromJson.
    auto decode = [](const char* text) { return ModelChoice::fromJson(*ToviPlatform::JsonCoding::parse(text)); };

    // Null in an optional field reads the same as a missing key, and the unknown key "extra" is
    // ignored.
    auto nulls = decode(R"({"provider":"openai","model":"m","effort":"low","tier":null,"baseURL":null,
                           "effortOverride":null,"thinkingEffort":null,"extra":[1,2]})");
    EXPECT_FALSE(nulls.tier);
    EXPECT_FALSE(nulls.baseURL);
    EXPECT_FALSE(nulls.effortOverride);
    EXPECT_FALSE(nulls.thinkingEffort);

    // Each text breaks one rule: a required field missing, an unknown raw value, a wrong type,
    // null where a value is required, or a root that is not an object.
    const char* failures[] = {
        R"({"provider":"openai","model":"m"})",
        R"({"provider":"openai","effort":"low"})",
        R"({"model":"m","effort":"low"})",
        R"({"provider":"chatGPTPlan","model":"m","effort":"low"})",
        R"({"provider":"openai","model":"m","effort":"Low"})",
        R"({"provider":"openai","model":7,"effort":"low"})",
        R"({"provider":"openai","model":"m","effort":"low","tier":3})",
        R"({"provider":"openai","model":"m","effort":"low","baseURL":false})",
        R"({"provider":"openai","model":"m","effort":"low","thinkingEffort":{}})",
        R"({"provider":"openai","model":null,"effort":"low"})",
        R"(["openai","m","low"])",
        R"("openai")",
    };
    for (const char* text : failures) EXPECT_THROW(decode(text), ToviPlatform::JsonDecodeError) << text;
}

TEST(ModelChoiceEquality, AbsentAndEmptyDiffer) {
    ModelChoice a{.provider = ProviderKind::local, .model = "m", .effort = ReasoningEffort::medium};
    ModelChoice b = a;
    // Makes the optional present, which is enough to differ from an absent one.
    b.baseURL = "";
    EXPECT_NE(a, b);
    // Three values go in and two stay, since the second a is a duplicate.
    std::unordered_set<ModelChoice> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
    b.baseURL.reset();
    // Both choices are equal again after the reset, so their hashes have to agree or a hash set
    // could hold the same choice twice.
    EXPECT_EQ(std::hash<ModelChoice>{}(a), std::hash<ModelChoice>{}(b));
}

TEST(StaticSecretsStore, ReturnsOnlyWhatItHolds) {
    StaticSecrets none({});
    // A kind with no entry gives an empty result, not an error.
    for (auto kind : allCases<ProviderKind>()) EXPECT_FALSE(none.secret(kind));

    StaticSecrets some({{ProviderKind::openAI, "sk-1"}, {ProviderKind::local, ""}});
    // Reads through the const base interface, the way a caller that knows only SecretStore would.
    const SecretStore& store = some;
    EXPECT_EQ(store.secret(ProviderKind::openAI), "sk-1");
    EXPECT_EQ(store.secret(ProviderKind::local), "");
    EXPECT_FALSE(store.secret(ProviderKind::anthropic));
}
