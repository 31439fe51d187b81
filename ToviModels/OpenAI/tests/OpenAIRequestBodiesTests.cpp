/*
 * Pins down what OpenAICompatibleClient puts on the wire and what it makes of replies, by calling
 * its builders and readers directly and comparing the results with fixed values. Small helpers
 * build one shared conversation, tool list and request. Most tests then loop over a table of
 * cases, change a fresh config or request per row and check the outcome. Short results are
 * compared inline, while whole bodies go through makeURLRequest and are matched against golden
 * files. Because the conversation and request are shared, a change to them moves several golden
 * files and some inline expectations at once.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "ToviModels/OpenAI/OpenAICompatibleClient.h"
#include "ToviTesting/NodeReference.h"

using ToviCore::CompactReply;
using ToviCore::LLMError;
using ToviCore::LLMMessage;
using ToviCore::LLMPart;
using ToviCore::LLMRequest;
using ToviCore::LLMRole;
using ToviCore::ReasoningEffort;
using ToviCore::ToolSpec;
using ToviModels::JSON;
using ToviModels::OpenAICompatibleClient;
using ToviModels::OpenAICompatibleConfig;
using Field = OpenAICompatibleConfig::MaxTokensField;
using Kind = LLMError::Kind;

namespace {

const std::string kKey = "sk-test-openai-0123";

// The escapes "\xFF\xD8" used as picture data in these tests are the two bytes that open a JPEG. A
// hex escape takes in every hex digit after it, so a suffix must not start with 0-9 or a-f:
// "\xD8one" works because o is not a hex digit.
LLMMessage user(std::vector<LLMPart> parts) { return LLMMessage{LLMRole::user, std::move(parts)}; }
LLMMessage assistant(std::vector<LLMPart> parts) { return LLMMessage{LLMRole::assistant, std::move(parts)}; }

// Uses EXPECT, not ASSERT, because ASSERT needs a function returning void. Unreadable text records
// a failure and the caller goes on with a default JSON value.
JSON parsed(const std::string& text) {
    auto v = JSON::parse(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : JSON();
}

// Compares a sent body with data/openai/<name>.json; TOVI_WRITE_GOLDEN=1
// writes the file instead (review it before committing).
void expectGolden(const std::string& body, const std::string& name) {
    auto path = ToviTesting::testData("OpenAI/tests/data/openai/" + name + ".json");
    // Only the exact value "1" switches to writing; "0" or "true" still compare.
    if (const char* w = std::getenv("TOVI_WRITE_GOLDEN"); w && std::string(w) == "1") {
        std::ofstream(path, std::ios::binary) << body << "\n";
        // Leaving here means nothing is compared in write mode, so a run that writes says nothing
        // about whether the bodies were right.
        return;
    }
    // Writing adds one newline, so line ends are stripped from the file before comparing. The body
    // is not stripped, so one that ends in a newline can't match its golden file.
    std::string golden = ToviTesting::readBytes(path);
    while (!golden.empty() && golden.back() == '\n') golden.pop_back();
    EXPECT_EQ(body, golden) << name;
}

OpenAICompatibleConfig config(std::string base = "http://127.0.0.1:1/v1") {
    // Designated initializers must follow the order in which the struct declares its fields, and
    // fields left out take their defaults. The timeout of 30 does not pass straight through:
    // EnvelopeAndHeaders starts from this config and expects 60 on the request.
    return {.baseURL = std::move(base),
            .apiKey = kKey,
            .model = "m-1",
            .providerName = "Test",
            .maxTokensField = Field::maxTokens,
            .requestTimeout = 30};
}

// The space after the comma and z standing before a are deliberate marks. Parsing and writing the
// schema again would sort the keys and drop the space, so a golden file shows whether the text was
// carried over as given.
const std::string kSchema = R"({"type":"object", "properties":{"z":{"type":"string"},"a":{"type":"number"}}})";

// The second schema is valid JSON but an array, which exercises the replacement by an empty object
// schema that FallbackPrompt spells out.
std::vector<ToolSpec> tools() {
    return {
        ToolSpec{"computer", "Acts on the screen.", R"({"type":"object","properties":{"actions":{"type":"array"}}})"},
        ToolSpec{"broken", "Schema is not an object.", "[1]"}};
}

// A conversation that touches every part kind and mapping rule.
std::vector<LLMMessage> conversation() {
    // Order matters here. The two leading user messages merge into one, so the first assistant
    // turn lands at index 1, where ExtrasGoBackWithTheirCalls looks for it. The calls cover
    // arguments with unsorted keys, arguments that are not JSON and empty arguments. The results
    // cover an empty text with a picture, a text with a picture and a text alone. One assistant
    // turn is only whitespace.
    return {
        user({LLMPart::text("Open Notes."), LLMPart::image("\xFF\xD8one")}),
        user({LLMPart::text("Quickly.")}),
        assistant({LLMPart::text("Opening."), LLMPart::toolCall("call_1", "computer", R"( {"b":1, "a":[2]} )"),
                   LLMPart::toolCall("call_2", "computer", "not json"), LLMPart::image("ignored")}),
        user({LLMPart::text("own text"), LLMPart::toolResult("call_1", "", "\xFF\xD8two"),
              LLMPart::toolResult("call_2", "Failed: nothing", "\xFF\xD8three")}),
        assistant({LLMPart::text("  \n")}),
        assistant({LLMPart::toolCall("call_3", "computer", "")}),
        user({LLMPart::toolResult("call_3", "typed")}),
        assistant({LLMPart::text("All done.")}),
    };
}

// The low effort is the last fallback that ReasoningEffortChoice expects when neither a thinking
// effort nor an override applies. Thinking and compact are left at their defaults, so tests that
// need them set them on their own copy.
LLMRequest toolRequest() {
    LLMRequest r;
    r.system = "You drive the Mac.";
    r.messages = conversation();
    r.tools = tools();
    r.maxOutputTokens = 2048;
    r.effort = ReasoningEffort::low;
    return r;
}

// Goes through makeURLRequest so that the comparison covers the final text, after the schema has
// been put in, and not just the JSON value. Key order and spacing therefore count.
std::string sentBody(const OpenAICompatibleClient& client, const JSON& body, const std::optional<std::string>& schema) {
    return client.makeURLRequest("chat/completions", body, schema).body;
}

}  // namespace

// Compares whole configs, so a preset that sets a field not named in its row fails unless the
// value equals that field's default.
TEST(OpenAIConfigTests, Presets) {
    struct Case {
        const char* name;
        std::shared_ptr<OpenAICompatibleClient> client;
        OpenAICompatibleConfig expected;
        std::string label;
    };
    using Headers = std::map<std::string, std::string>;
    const Case cases[] = {
        {"OpenAI",
         OpenAICompatibleClient::openAI("gpt-x", "k1"),
         {.baseURL = "https://api.openai.com/v1",
          .apiKey = "k1",
          .model = "gpt-x",
          .providerName = "OpenAI",
          .imagesInToolMessages = false,
          .supportsTools = true,
          .autoDetectToolSupport = false,
          .parallelToolCalls = true,
          .sendReasoningEffort = true,
          .maxTokensField = Field::maxCompletionTokens,
          .requestTimeout = 60},
         "OpenAI \u00B7 gpt-x"},
        {"OpenRouter",
         OpenAICompatibleClient::openRouter("a/b", "k2"),
         {.baseURL = "https://openrouter.ai/api/v1",
          .apiKey = "k2",
          .model = "a/b",
          .providerName = "OpenRouter",
          .extraHeaders = Headers{{"X-Title", "Lanternfly"}},
          .imagesInToolMessages = false,
          .supportsTools = true,
          .autoDetectToolSupport = false,
          .parallelToolCalls = true,
          .sendReasoningEffort = true,
          .maxTokensField = Field::maxTokens,
          .requestTimeout = 60},
         "OpenRouter \u00B7 a/b"},
        {"Gemini",
         OpenAICompatibleClient::gemini("g", "k3"),
         {.baseURL = "https://generativelanguage.googleapis.com/v1beta/openai",
          .apiKey = "k3",
          .model = "g",
          .providerName = "Gemini",
          .imagesInToolMessages = false,
          .supportsTools = true,
          .autoDetectToolSupport = false,
          .parallelToolCalls = std::nullopt,
          .sendReasoningEffort = false,
          .maxTokensField = Field::maxTokens,
          .requestTimeout = 60},
         "Gemini \u00B7 g"},
        {"self-hosted, blank key",
         OpenAICompatibleClient::selfHosted(" 10.0.0.5:8000/v1/ ", "s", std::string(" \t ")),
         {.baseURL = "http://10.0.0.5:8000/v1",
          .apiKey = std::nullopt,
          .model = "s",
          .providerName = "Self-hosted",
          .imagesInToolMessages = false,
          .supportsTools = true,
          .autoDetectToolSupport = true,
          .parallelToolCalls = std::nullopt,
          .sendReasoningEffort = false,
          .maxTokensField = Field::maxTokens,
          .requestTimeout = 60},
         "Self-hosted \u00B7 s"},
        {"self-hosted, key with a trailing space",
         OpenAICompatibleClient::selfHosted("https://x.example", "s", std::string("key ")),
         {.baseURL = "https://x.example",
          .apiKey = std::string("key "),
          .model = "s",
          .providerName = "Self-hosted",
          .imagesInToolMessages = false,
          .supportsTools = true,
          .autoDetectToolSupport = true,
          .parallelToolCalls = std::nullopt,
          .sendReasoningEffort = false,
          .maxTokensField = Field::maxTokens,
          .requestTimeout = 60},
         "Self-hosted \u00B7 s"},
        {"Ollama",
         OpenAICompatibleClient::ollama("q"),
         {.baseURL = "http://localhost:11434/v1",
          .apiKey = std::nullopt,
          .model = "q",
          .providerName = "Ollama",
          .imagesInToolMessages = false,
          .supportsTools = true,
          .autoDetectToolSupport = true,
          .parallelToolCalls = std::nullopt,
          .sendReasoningEffort = false,
          .maxTokensField = Field::maxTokens,
          .requestTimeout = 180},
         "Ollama \u00B7 q"},
        {"LM Studio",
         OpenAICompatibleClient::lmStudio("q"),
         {.baseURL = "http://localhost:1234/v1",
          .apiKey = std::nullopt,
          .model = "q",
          .providerName = "LM Studio",
          .imagesInToolMessages = false,
          .supportsTools = true,
          .autoDetectToolSupport = true,
          .parallelToolCalls = std::nullopt,
          .sendReasoningEffort = false,
          .maxTokensField = Field::maxTokens,
          .requestTimeout = 180},
         "LM Studio \u00B7 q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failure prints only the base URL, so the differing field has to be found by comparing
        // the row with the preset by hand.
        EXPECT_TRUE(c.client->config == c.expected) << c.client->config.baseURL;
        EXPECT_EQ(c.client->label(), c.label);
        // A new client must not start out with a feature already marked as refused. The three
        // flags share one check, so a failure does not say which was set.
        EXPECT_FALSE(c.client->toolsOff() || c.client->compactOff() || c.client->thinkingRefused());
        EXPECT_EQ(c.client->streamingCount(), 0);
    }
}

TEST(OpenAIConfigTests, MaxTokensFieldRawValues) {
    EXPECT_EQ(ToviModels::rawValue(Field::maxTokens), "max_tokens");
    EXPECT_EQ(ToviModels::rawValue(Field::maxCompletionTokens), "max_completion_tokens");
    // Takes each enum case to its raw text and back, so a case added later is covered without a
    // new line here.
    for (Field f : ToviCore::allCases<Field>()) EXPECT_EQ(ToviCore::fromRaw<Field>(ToviModels::rawValue(f)), f);
    // The enumerator's C++ name is not accepted as a raw value; only the wire name is.
    EXPECT_EQ(ToviCore::fromRaw<Field>("maxTokens"), std::nullopt);
}

TEST(OpenAIConfigTests, AddressNormalisation) {
    const std::pair<const char*, const char*> cases[] = {
        {"  https://api.example.com/v1//  ", "https://api.example.com/v1"},
        {"ftp://odd.example", "ftp://odd.example"},
        {"192.168.1.20:8080/v1", "http://192.168.1.20:8080/v1"},
        {"localhost:11434", "http://localhost:11434"},
        {"studio.local:1234", "http://studio.local:1234"},
        {"gpu-box:8000", "http://gpu-box:8000"},
        {"[::1]:8000/v1", "http://[::1]:8000/v1"},
        {"llm.example.com/v1", "https://llm.example.com/v1"},
        {"8.8.8.8", "https://8.8.8.8"},
        {"\n10.1.2.3\t", "http://10.1.2.3"},
        {"not a url at all", "http://unreadable-address.invalid"},
        {"", "http://unreadable-address.invalid"},
    };
    for (const auto& [typed, url] : cases) EXPECT_EQ(OpenAICompatibleClient::url(typed), url) << typed;
}

TEST(OpenAIRequestTests, EnvelopeAndHeaders) {
    auto cfg = config("https://srv.example/v1");
    // The extra headers come on top of the standard ones, and the lower-case name must keep its
    // spelling.
    cfg.extraHeaders = {{"X-Title", "Lanternfly"}, {"accept", "application/x-custom"}};
    OpenAICompatibleClient client(cfg);
    auto post = client.makeURLRequest("chat/completions", JSON::object({{"a", 1}}), std::nullopt);
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.url, "https://srv.example/v1/chat/completions");
    // The config asks for 30 seconds, yet the request carries 60.
    EXPECT_EQ(post.timeout, 60);
    EXPECT_EQ(post.body, R"({"a":1})");
    ToviPlatform::Http::Headers expected{{"Content-Type", "application/json"},
                                         {"Authorization", "Bearer " + kKey},
                                         {"X-Title", "Lanternfly"},
                                         {"accept", "application/x-custom"}};
    EXPECT_EQ(post.headers, expected);

    // Passing no body turns the request into a GET without a Content-Type. The blank key also
    // drops Authorization, so no header is left at all.
    auto get = OpenAICompatibleClient::selfHosted("https://srv.example", "m", std::string("  "))
                   ->makeURLRequest("models", std::nullopt, std::nullopt);
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.url, "https://srv.example/models");
    EXPECT_TRUE(get.headers.empty());
    auto spaced = OpenAICompatibleClient::selfHosted("https://srv.example", "m", std::string("key "))
                      ->makeURLRequest("models", std::nullopt, std::nullopt);
    // The key's trailing space must reach the header unchanged. The extra parentheses keep the
    // macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(spaced.headers, (ToviPlatform::Http::Headers{{"Authorization", "Bearer key "}}));
}

// The effort each body carries: the main and compact bodies follow the
// request's thinking flag; a picture question never thinks and goes at its
// own effort (medium here).
TEST(OpenAIRequestTests, ReasoningEffortChoice) {
    struct Case {
        const char* name;
        bool thinking;
        std::optional<std::string> thinkingEffort;
        // "override" is special only after a member function's declarator, so it is a legal field
        // name here.
        std::optional<std::string> override;
        bool send;
        std::optional<std::string> effort;
        std::optional<std::string> pictureEffort;
    };
    // A thinking request takes the thinking effort first, trimmed but with its case kept: "
    // High\t" gives "High". Blank or "off" in any case is passed over, so " OFF " with the
    // override " minimal " gives "minimal". After that comes a non-blank override, then the
    // request's own effort. With sending turned off, a thinking effort still goes out, as the
    // "xhigh" row shows. The picture column ignores the thinking effort: the first row gives "low"
    // from the override, and without an override it is medium.
    const Case cases[] = {
        {"thinking effort wins, trimmed, own case", true, " High\t", "low", true, "High", "low"},
        {"thinking effort off in any case falls through to the override", true, " OFF ", " minimal ", true, "minimal",
         "minimal"},
        {"blank thinking effort falls through to the request's effort", true, "  ", std::nullopt, true, "low",
         "medium"},
        {"no thinking: the override", false, "high", "medium", true, "medium", "medium"},
        {"blank override: the request's effort", false, std::nullopt, " ", true, "low", "medium"},
        {"nothing to send", false, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
        {"thinking effort without send", true, "xhigh", std::nullopt, false, "xhigh", std::nullopt},
        {"thinking effort asked for by a request that does not think", false, "xhigh", std::nullopt, false,
         std::nullopt, std::nullopt},
    };
    // Looking up a missing key gives a null pointer, which becomes nullopt. A body without the
    // field is thus told apart from one with an empty effort.
    auto sentEffort = [](const JSON& body) {
        const JSON* sent = body["reasoning_effort"];
        return sent ? std::optional<std::string>(*sent->stringValue()) : std::nullopt;
    };
    const CompactReply compact{"Reply with one object.", kSchema, "computer"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cfg = config();
        cfg.thinkingEffort = c.thinkingEffort;
        cfg.reasoningEffortOverride = c.override;
        cfg.sendReasoningEffort = c.send;
        LLMRequest r = toolRequest();
        r.thinking = c.thinking;
        EXPECT_EQ(OpenAICompatibleClient::reasoningEffort(r, cfg), c.effort);
        // The effort must not depend on how tools are offered, so the same request is built once
        // with the config deciding and once with text tools forced.
        EXPECT_EQ(sentEffort(OpenAICompatibleClient::body(r, cfg, std::nullopt, {})), c.effort);
        EXPECT_EQ(sentEffort(OpenAICompatibleClient::body(r, cfg, true, {})), c.effort);
        EXPECT_EQ(sentEffort(OpenAICompatibleClient::compactBody(r, compact, cfg)), c.effort);
        EXPECT_EQ(sentEffort(OpenAICompatibleClient::pictureBody("Which?", "\xFF\xD8", ReasoningEffort::medium, cfg)),
                  c.pictureEffort);
    }
}

TEST(OpenAIRequestTests, ThinkingFlagsOfTheClient) {
    // Thinking counts as supported when the trimmed effort is neither blank nor "off" in any case.
    // "Off-ish" shows that the whole word is compared, not its start.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false}, {"  OFF ", false}, {"\t", false}, {"high", true}, {"Off-ish", true}};
    for (const auto& [effort, supports] : cases) {
        auto cfg = config();
        cfg.thinkingEffort = effort;
        EXPECT_EQ(OpenAICompatibleClient(cfg).supportsThinking(), supports) << effort.value_or("(none)");
    }
}

// Every provider preset with every form of body: native tools, text tools,
// compact replies, the answer schema and the picture question, across the
// effort settings.
TEST(OpenAIRequestTests, GoldenBodies) {
    // The name is also the first part of three golden file names, so renaming a preset here means
    // renaming its files too.
    struct Preset {
        const char* name;
        std::shared_ptr<OpenAICompatibleClient> client;
    };
    const Preset presets[] = {
        {"openai", OpenAICompatibleClient::openAI("gpt-6.2-sol", kKey)},
        {"openrouter", OpenAICompatibleClient::openRouter("anthropic/claude-haiku-5.5", kKey)},
        {"gemini", OpenAICompatibleClient::gemini("gemini-3-flash", kKey)},
        {"ollama", OpenAICompatibleClient::ollama("qwen3-vl")},
        {"lmstudio", OpenAICompatibleClient::lmStudio("qwen3-vl")},
    };
    const CompactReply compact{"Reply with one object.", kSchema, "computer"};
    for (const auto& p : presets) {
        SCOPED_TRACE(p.name);
        const auto& cfg = p.client->config;
        LLMRequest r = toolRequest();
        // False asks for native tool calls whatever the config says, where true would force text
        // tools and nullopt would leave the choice to the config.
        expectGolden(sentBody(*p.client, OpenAICompatibleClient::body(r, cfg, false, {}), std::nullopt),
                     std::string(p.name) + "-tools");
        LLMRequest c = r;
        c.compact = compact;
        // The schema travels beside the body as raw text, which lets its original spacing and key
        // order survive into what is sent.
        expectGolden(sentBody(*p.client, OpenAICompatibleClient::compactBody(c, compact, cfg), compact.schema),
                     std::string(p.name) + "-compact");
        expectGolden(
            sentBody(*p.client,
                     OpenAICompatibleClient::pictureBody("Where is OK?", "\xFF\xD8pic", ReasoningEffort::high, cfg),
                     R"({"type":"object","properties":{"x":{"type":"integer"}}})"),
            std::string(p.name) + "-picture");
    }

    // The variations on one local server.
    struct Variant {
        const char* name;
        // Runs on a config and request made fresh for the row, so one variation can't leak into
        // the next.
        std::function<void(OpenAICompatibleConfig&, LLMRequest&)> change;
        std::optional<bool> fallback;
        bool compactForm;
        // Has a default so that most rows can leave it out. When set, it wins over compactForm in
        // the choice of body below.
        bool picture = false;
    };
    const Variant variants[] = {
        {"text-tools", [](auto&, auto&) {}, true, false},
        {"text-tools-by-config", [](auto& cfg, auto&) { cfg.supportsTools = false; }, std::nullopt, false},
        {"text-tools-no-system", [](auto&, auto& r) { r.system = ""; }, true, false},
        {"no-tools-answer-schema",
         [](auto& cfg, auto& r) {
             // This form passes no schema text to sentBody, so whatever the answer schema adds
             // must already be in the JSON that body() returns.
             cfg.compactReplies = true;
             r.tools.clear();
             r.answerSchema = kSchema;
         },
         std::nullopt, false},
        {"no-tools-unreadable-answer-schema",
         [](auto& cfg, auto& r) {
             cfg.compactReplies = true;
             r.tools.clear();
             // Not valid JSON, so the golden file records what a request without tools looks like
             // when its answer schema can't be used.
             r.answerSchema = "{not";
         },
         std::nullopt, false},
        {"images-in-tool-messages-thinking",
         [](auto& cfg, auto& r) {
             cfg.imagesInToolMessages = true;
             cfg.thinkingEffort = "high";
             cfg.parallelToolCalls = false;
             r.thinking = true;
         },
         std::nullopt, false},
        {"extra-body-replaces-keys",
         [](auto& cfg, auto&) {
             // The first two keys collide with ones the client writes itself, while top_k is new,
             // so both replacing and adding are covered.
             cfg.extraBody = {{"model", JSON("other")}, {"messages", JSON::array()}, {"top_k", JSON(20)}};
         },
         std::nullopt, false},
        {"compact-thinking-override-unreadable-schema",
         [](auto& cfg, auto& r) {
             // "Off" sends a thinking request on to the override. The preset's sendReasoningEffort
             // stays false here, a pairing with an override that the table in
             // ReasoningEffortChoice does not have.
             cfg.thinkingEffort = "Off";
             cfg.reasoningEffortOverride = " medium ";
             r.thinking = true;
             // Changes only the request's own copy; the shared compact settings stay as they are.
             // The dereference relies on this row setting compactForm, which fills r.compact
             // beforehand.
             r.compact->schema = "{not json";
         },
         std::nullopt, true},
        {"compact-thinking",
         [](auto& cfg, auto& r) {
             cfg.thinkingEffort = "high";
             cfg.sendReasoningEffort = true;
             cfg.maxTokensField = Field::maxCompletionTokens;
             r.thinking = true;
         },
         std::nullopt, true},
        {"picture-override-not-thinking",
         [](auto& cfg, auto&) {
             // A picture question does not think, so this value should have no effect and the
             // trimmed override should be the effort that goes out.
             cfg.thinkingEffort = "high";
             cfg.reasoningEffortOverride = "\tminimal ";
             cfg.sendReasoningEffort = true;
             cfg.extraBody = {{"temperature", JSON(0.2)}};
         },
         std::nullopt, false, true},
        {"picture-send-effort", [](auto& cfg, auto&) { cfg.sendReasoningEffort = true; }, std::nullopt, false, true},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        // Copied by value because the client is a temporary that may be gone after this statement;
        // a reference into it could dangle.
        OpenAICompatibleConfig cfg = OpenAICompatibleClient::ollama("qwen3-vl")->config;
        LLMRequest r = toolRequest();
        // Has to come before the change runs, since a variation may reach into r.compact.
        if (v.compactForm) r.compact = compact;
        v.change(cfg, r);
        OpenAICompatibleClient client(cfg);
        // The compact branch takes the schema from the request, not from the shared settings, so
        // that the row that spoils the schema takes effect.
        std::string sent =
            v.picture
                ? sentBody(client, OpenAICompatibleClient::pictureBody("Which?", "\xFF\xD8", ReasoningEffort::low, cfg),
                           "{}")
            : v.compactForm
                ? sentBody(client, OpenAICompatibleClient::compactBody(r, *r.compact, cfg), r.compact->schema)
                : sentBody(client, OpenAICompatibleClient::body(r, cfg, v.fallback, {}), std::nullopt);
        // The prefix keeps these files apart from those of the presets, such as "ollama-tools".
        expectGolden(sent, std::string("local-") + v.name);
    }
}

TEST(OpenAIRequestTests, ExtrasGoBackWithTheirCalls) {
    auto cfg = config();
    // Extras are keyed by call id. Only call_1 has an entry, which makes call_2 the check that
    // nothing is added to other calls.
    OpenAICompatibleClient::Extras extras{{"call_1", parsed(R"({"google":{"thought_signature":"sig"}})")}};
    auto messages = OpenAICompatibleClient::chatMessages(conversation(), cfg, false, extras);
    const JSON* calls = messages[1]["tool_calls"];
    // Stops the test here if the calls are missing, because the next lines dereference the
    // pointer.
    ASSERT_TRUE(calls);
    // The arguments are parsed and written again: {"b":1, "a":[2]} comes back as {"a":[2],"b":1}.
    // The stored extra sits beside the function, under extra_content.
    EXPECT_EQ(
        *(*calls)[0],
        parsed(
            R"({"id":"call_1","type":"function","function":{"name":"computer","arguments":"{\"a\":[2],\"b\":1}"},"extra_content":{"google":{"thought_signature":"sig"}}})"));
    // Arguments that are not JSON are sent as an empty object, so the text still parses on the
    // other side.
    EXPECT_EQ(*(*calls)[1],
              parsed(R"({"id":"call_2","type":"function","function":{"name":"computer","arguments":"{}"}})"));
}

TEST(OpenAIRequestTests, ConversationMappings) {
    struct Case {
        const char* name;
        std::vector<LLMMessage> messages;
        bool fallback;
        bool imagesInTools;
        std::string expected;  // chat messages as JSON
    };
    // "/9g=" is the base64 form of the two bytes FF D8 used as picture data below.
    const std::string img = "data:image/jpeg;base64,/9g=";
    auto image = [&](const std::string& url) { return R"({"type":"image_url","image_url":{"url":")" + url + R"("}})"; };
    // With native tools, results come first as tool messages, since the API wants them right after
    // the turn that made the calls. Their pictures follow in a user message, after a caption that
    // is singular for one picture and plural for two, and the message's own text comes last. An
    // empty result reads "done". With text tools everything stays in one user message, and an
    // empty result leaves just "Tool result: " there. A call's unreadable arguments become {}
    // inside the fence as well.
    const Case cases[] = {
        {"two user messages become one with plain text",
         {LLMMessage::user("a"), LLMMessage::user("b")},
         false,
         false,
         R"([{"role":"user","content":"a\nb"}])"},
        {"two results with pictures and a text part",
         {user({LLMPart::toolResult("1", "r1", "\xFF\xD8"), LLMPart::text("t"),
                LLMPart::toolResult("2", "", "\xFF\xD8")})},
         false,
         false,
         R"([{"role":"tool","tool_call_id":"1","content":"r1"},{"role":"tool","tool_call_id":"2","content":"done"},)"
         R"({"role":"user","content":[{"type":"text","text":"Screens after the actions:"},)" +
             image(img) + "," + image(img) + R"(,{"type":"text","text":"t"}]}])"},
        {"one picture",
         {user({LLMPart::toolResult("1", "r", "\xFF\xD8")})},
         false,
         false,
         R"([{"role":"tool","tool_call_id":"1","content":"r"},{"role":"user","content":[{"type":"text","text":"Screen after the action:"},)" +
             image(img) + "]}]"},
        {"pictures inside tool messages",
         {user({LLMPart::toolResult("1", "", "\xFF\xD8")})},
         false,
         true,
         R"([{"role":"tool","tool_call_id":"1","content":[{"type":"text","text":"done"},)" + image(img) + "]}]"},
        {"calls without words have null content",
         {assistant({LLMPart::toolCall("c", "f", "{}")})},
         false,
         false,
         R"([{"role":"assistant","content":null,"tool_calls":[{"id":"c","type":"function","function":{"name":"f","arguments":"{}"}}]}])"},
        {"text tools: words, a line break and the fence",
         {assistant({LLMPart::text("Looking"), LLMPart::toolCall("c", "computer", "bad")})},
         true,
         false,
         R"([{"role":"assistant","content":"Looking\n```json\n{\"arguments\":{},\"tool\":\"computer\"}\n```"}])"},
        {"text tools: results as text parts ahead of the message's own parts",
         {user({LLMPart::text("own"), LLMPart::toolResult("1", "", "\xFF\xD8"), LLMPart::toolResult("2", "ok")})},
         true,
         false,
         R"([{"role":"user","content":[{"type":"text","text":"Tool result: "},)" + image(img) +
             R"(,{"type":"text","text":"Tool result: ok"},{"type":"text","text":"own"}]}])"},
        {"blank assistant turn disappears",
         {assistant({LLMPart::text(" \n ")}), LLMMessage::user("x")},
         false,
         false,
         R"([{"role":"user","content":"x"}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cfg = config();
        cfg.imagesInToolMessages = c.imagesInTools;
        // Both sides are compared as JSON values, so spacing in the expected text is free, but the
        // order of messages and parts counts.
        EXPECT_EQ(JSON(OpenAICompatibleClient::chatMessages(c.messages, cfg, c.fallback, {})), parsed(c.expected));
    }
}

TEST(OpenAIRequestTests, CompactMessages) {
    // Here results stay in the user message as text, with "done" for an empty one and its picture
    // after it. Calls shrink to their argument texts joined by a line break. Unlike in
    // chatMessages, unreadable arguments are kept as they are, hence the lone x. A blank assistant
    // turn is dropped, and neighbouring assistant turns are not merged.
    auto got = OpenAICompatibleClient::compactMessages(
        {user({LLMPart::text("go"), LLMPart::toolResult("1", "", "\xFF\xD8")}),
         assistant({LLMPart::toolCall("a", "computer", R"({"actions":[1]})"), LLMPart::toolCall("b", "computer", "x")}),
         assistant({LLMPart::text("  Said \"hi\"  ")}), assistant({LLMPart::text("  ")})});
    // Plain assistant words are trimmed and wrapped in a reply object with no actions, so past
    // turns have the shape of a compact reply. That object is a string inside JSON, hence the
    // double escaping, and its key order counts.
    EXPECT_EQ(
        JSON(got),
        parsed(
            R"([{"role":"user","content":[{"type":"text","text":"go"},{"type":"text","text":"done"},)"
            R"({"type":"image_url","image_url":{"url":"data:image/jpeg;base64,/9g="}}]},)"
            R"({"role":"assistant","content":"{\"actions\":[1]}\nx"},)"
            R"({"role":"assistant","content":"{\"note\":\"\",\"actions\":[],\"next\":\"done\",\"reply\":\"Said \\\"hi\\\"\"}"}])"));
}

TEST(OpenAIRequestTests, SchemaPlaceholder) {
    // The placeholder appears twice because each occurrence has to be replaced.
    JSON body = JSON::object({{"a", JSON::object({{"schema", "__tovi_reply_schema__"}})},
                              {"b", JSON::object({{"schema", "__tovi_reply_schema__"}})}});
    // The schema goes in exactly as typed: z stays ahead of a and the spaces remain, although the
    // body around it is written compactly.
    EXPECT_EQ(OpenAICompatibleClient::withSchema(body, R"({"z": 1, "a": 2})"),
              R"({"a":{"schema":{"z": 1, "a": 2}},"b":{"schema":{"z": 1, "a": 2}}})");
    // Text that does not parse must not be pasted in, as it would break the whole body. The result
    // is then the same as with no schema: the placeholder stays.
    EXPECT_EQ(OpenAICompatibleClient::withSchema(body, "{nope"), body.text());
    EXPECT_EQ(OpenAICompatibleClient::withSchema(body, std::nullopt), body.text());
    // Any valid JSON value is accepted as a schema, not just an object.
    EXPECT_EQ(OpenAICompatibleClient::withSchema(body, "true"), R"({"a":{"schema":true},"b":{"schema":true}})");
}

TEST(OpenAIRequestTests, FallbackPrompt) {
    // The two leading line breaks set the section off from text in front of it. Schemas are parsed
    // and written again with sorted keys, so "properties" comes before "type", and the array
    // schema of the second tool turns into an empty object schema.
    EXPECT_EQ(OpenAICompatibleClient::fallbackToolPrompt(tools()),
              "\n\n# Tools\nTo use a tool, end your reply with one fenced block and nothing after it:\n```json\n"
              "{\"tool\": \"<name>\", \"arguments\": {...}}\n```\n"
              "You will get the result in the next message. When no tool is needed, answer in plain text.\nTools:\n"
              "- computer: Acts on the screen.\n  arguments schema: "
              "{\"properties\":{\"actions\":{\"type\":\"array\"}},\"type\":\"object\"}\n"
              "- broken: Schema is not an object.\n  arguments schema: {\"properties\":{},\"type\":\"object\"}\n");
}

TEST(OpenAIRequestTests, PrewarmBody) {
    auto cfg = config();
    cfg.maxTokensField = Field::maxCompletionTokens;
    // The warm-up body is derived from a normal one, so it has to undo the streaming settings and
    // replace the request's limit of 2048 tokens.
    JSON warm = OpenAICompatibleClient::prewarmBody(OpenAICompatibleClient::body(toolRequest(), cfg, false, {}), cfg);
    EXPECT_EQ(*warm["stream"], JSON(false));
    // A null pointer means that the key is gone, not that it holds a JSON null.
    EXPECT_EQ(warm["stream_options"], nullptr);
    // The limit of one token must go under the field name the config chose, here the longer one.
    EXPECT_EQ(*warm["max_completion_tokens"], JSON(1));
}

TEST(OpenAIRequestTests, RefusalReadings) {
    struct Case {
        std::optional<std::int64_t> status;
        const char* message;
        bool schema;
        bool tools;
    };
    // Both the status and the wording decide, with case ignored. Schema wording counts with 400,
    // 404, 422 and 501 but not with 500; tool wording counts with 400 and 422 but not with 404.
    // Without a status neither reading holds, even if the message names both. The last row shows
    // that one error can be read both ways.
    const Case cases[] = {
        {400, "Invalid parameter: response_format", true, false},
        {500, "Invalid parameter: response_format", false, false},
        {404, "json_schema not found", true, false},
        {501, "Guided decoding is off", true, false},
        {422, "Structured output unsupported", true, false},
        {422, "This model does not support Tools", false, true},
        {404, "tools are unknown", false, false},
        {400, "function calling is not enabled", false, true},
        {std::nullopt, "schema and tools", false, false},
        {400, "something else", false, false},
        {400, "grammar and function both", true, true},
    };
    for (const auto& c : cases) {
        LLMError e(Kind::badReply, c.message, c.status);
        EXPECT_EQ(OpenAICompatibleClient::rejectsSchema(e), c.schema) << c.message;
        EXPECT_EQ(OpenAICompatibleClient::rejectsTools(e), c.tools) << c.message;
    }
}

TEST(OpenAIRequestTests, PictureAnswersAndModelLists) {
    using ToviCore::LLMUsage;
    using ToviCore::PictureAnswer;
    // The leading P is the provider name handed to the readers below, which shows that the message
    // is built from that argument.
    const LLMError unreadable(Kind::badReply, "P sent a reply Lanternfly could not read.");
    const LLMError cut(Kind::badReply, "P cut its answer short.");
    // Each row sets exactly one of answer and error.
    struct Case {
        const char* body;
        std::optional<PictureAnswer> answer;
        std::optional<LLMError> error;
    };
    // Usage that is missing or null gives no usage at all, whereas a value of the wrong type, such
    // as 7, gives one filled with zeros, and missing counters also read as 0. A finish reason of
    // "length" is an error even though the content "half" is there, so a cut answer is not passed
    // on as a whole one.
    const Case cases[] = {
        {R"({"choices":[{"message":{"content":"{\"x\":3}"}}],"usage":{"prompt_tokens":9,"completion_tokens":2,"prompt_tokens_details":{"cached_tokens":4}}})",
         PictureAnswer{R"({"x":3})", LLMUsage{9, 2, 4}}, std::nullopt},
        {R"({"choices":[{"message":{"content":"a"}}]})", PictureAnswer{"a", std::nullopt}, std::nullopt},
        {R"({"choices":[{"message":{"content":"a"}}],"usage":null})", PictureAnswer{"a", std::nullopt}, std::nullopt},
        {R"({"choices":[{"message":{"content":"a"}}],"usage":7})", PictureAnswer{"a", LLMUsage{}}, std::nullopt},
        {R"({"choices":[{"message":{"content":"a"}}],"usage":{"prompt_tokens":1}})",
         PictureAnswer{"a", LLMUsage{1, 0, 0}}, std::nullopt},
        {R"({"choices":[{"message":{"content":"half"},"finish_reason":"length"}]})", std::nullopt, cut},
        {R"({"choices":[{"message":{"content":null}}]})", std::nullopt, unreadable},
        {R"({"choices":[]})", std::nullopt, unreadable},
        {"<html>", std::nullopt, unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        try {
            EXPECT_EQ(OpenAICompatibleClient::readPictureAnswer(c.body, "P"), *c.answer);
            // Reached only when nothing was thrown, so a row that expects an error fails here.
            EXPECT_FALSE(c.error);
        } catch (const LLMError& e) {
            // An empty optional equals no error, so an exception in a row that expects an answer
            // fails as well.
            EXPECT_EQ(e, c.error);
        }
    }

    // The list may be the top-level array or sit under "data" or "models", and a "data" that is
    // not an array is passed over for "models". An id wins over a name, entries without a usable
    // key are skipped, and duplicates are kept. Valid JSON of another shape gives an empty list,
    // not an error.
    const std::pair<const char*, std::vector<std::string>> lists[] = {
        {R"({"data":[{"id":"a"},{"id":"b","name":"x"},"skipped",{"other":1}]})", {"a", "b"}},
        {R"([{"name":"n1"},{"name":"n1"}])", {"n1", "n1"}},
        {R"({"models":[{"model":"m"}]})", {"m"}},
        {R"({"data":"nope","models":[{"id":"z"}]})", {"z"}},
        {R"({"unexpected":true})", {}},
        {"42", {}},
    };
    for (const auto& [body, ids] : lists) EXPECT_EQ(OpenAICompatibleClient::readModelList(body, "P"), ids) << body;
    try {
        static_cast<void>(OpenAICompatibleClient::readModelList("<html>", "P"));
        // Without this line the test would pass silently if the call returned normally.
        ADD_FAILURE() << "an unreadable list must fail";
    } catch (const LLMError& e) {
        EXPECT_EQ(e, LLMError(Kind::badReply, "P sent a model list Lanternfly could not read."));
    }
}
