/*
 * Checks how a model is picked from the name asked for, the keys in the environment, the local
 * servers that answer and the stored settings. The first two tests hand pick a Surroundings of
 * lambdas, so keys, ports and settings come from the case and not from the machine. The result is
 * a variant: a Picked, or a sentence saying why there is none. The last test probes a real
 * loopback port instead.
 */
#include "ToviKit/Assembly/ModelPick.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ToviModels/Backends/ScriptedBackend.h"
#include "ToviTesting/LoopbackServer.h"

namespace ToviKit::ModelPick {
namespace {

struct Case {
    const char* name;
    std::optional<std::string> wanted;
    std::map<std::string, std::string> environment;
    std::set<int> listening;
    // The person's line, or the error sentence.
    std::string said;
    bool isError = false;
};

// With nothing asked for, keys come before servers: the second case takes OpenAI although port
// 11434 answers too. A name that was asked for overrides that order, and if it cannot be had the
// result is an error, not another model.
TEST(ModelPick, TheFirstModelThatCanBeHadIsTakenAndNamed) {
    const std::vector<Case> cases{
        {"an Anthropic key", {}, {{"ANTHROPIC_API_KEY", "k"}, {"OPENAI_API_KEY", "o"}}, {}, "Anthropic, "},
        {"an OpenAI key", {}, {{"OPENAI_API_KEY", "o"}}, {11434}, "OpenAI, "},
        {"a blank key is no key", {}, {{"OPENAI_API_KEY", ""}}, {}, "the scripted model"},
        {"a local server", {}, {}, {1234}, "at http://127.0.0.1:1234/v1"},
        {"nothing at all", {}, {}, {}, "the scripted model"},
        {"asked for scripted", "scripted", {{"OPENAI_API_KEY", "o"}}, {}, "the scripted model"},
        {"asked for a model by name", "openai:gpt-test", {{"OPENAI_API_KEY", "o"}}, {}, "OpenAI, gpt-test"},
        {"asked for local", "local:small", {}, {11434}, "small at http://127.0.0.1:11434/v1"},
        {"asked without its key", "gemini", {}, {}, "Google Gemini needs a key: set GEMINI_API_KEY.", true},
        {"asked for local with none", "local", {}, {}, "No model server answers", true},
        {"an unknown name", "gpt5", {}, {}, "Unknown model \"gpt5\"", true},
        {"the ChatGPT plan through Codex", "chatgpt", {}, {}, "ChatGPT plan, gpt-6.2-sol"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Surroundings around{
            .environment = [&](const std::string& name) -> std::optional<std::string> {
                // A key set to "" comes back as a present but empty string, not as nullopt, so
                // pick itself has to treat it as no key.
                auto found = c.environment.find(name);
                return found == c.environment.end() ? std::nullopt : std::optional(found->second);
            },
            .answers = [&](int port) { return c.listening.count(port) > 0; },
            .scripted =
                [] {
                    return std::make_shared<ToviModels::ScriptedBackend>(
                        std::vector<ToviModels::ScriptedBackend::Step>{});
                },
        };
        const auto picked = pick(c.wanted, around);
        if (c.isError) {
            ASSERT_TRUE(std::holds_alternative<std::string>(picked));
            EXPECT_NE(std::get<std::string>(picked).find(c.said), std::string::npos) << std::get<std::string>(picked);
            continue;
        }
        // The message is built just on failure, when the variant does hold the string; reading it
        // on success would throw.
        ASSERT_TRUE(std::holds_alternative<Picked>(picked)) << std::get<std::string>(picked);
        const auto& p = std::get<Picked>(picked);
        ASSERT_TRUE(p.backend);
        EXPECT_NE(p.said.find(c.said), std::string::npos) << p.said;
        // The expected fragment doubles as the flag: one that holds "scripted" must come without a
        // choice, the others with one.
        EXPECT_EQ(p.choice.has_value(), c.said.find("scripted") == std::string::npos);
        EXPECT_EQ(p.scripted, !p.choice.has_value());
    }
}

// The demo and the live model carry no choice and yet are not scripted, so the two flags part
// here, unlike in the test above. The secrets are empty, and the hosted provider must still give
// its backend and label.
TEST(ModelPick, TheStoredSettingsGiveTheFactorysBackendAndLabel) {
    struct Stored {
        const char* name;
        std::function<void(ToviSettings&)> change;
        const char* said;
        bool hasChoice;
    };
    const std::vector<Stored> cases{
        {"a hosted provider",
         [](ToviSettings& s) {
             s.provider = ToviUI::UIProvider::anthropic;
             s.model = "claude-x";
         },
         "Anthropic · claude-x", true},
        {"the demo", [](ToviSettings& s) { s.provider = ToviUI::UIProvider::demo; }, "Demo model", false},
        {"a live model", [](ToviSettings& s) { s.liveModel = "gemini"; },
         "Live · gemini-live-1 · the screen streams to Google", false},
        {"the defaults", [](ToviSettings&) {}, "Your server · qwen4-35b-a3b", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToviSettings settings;
        c.change(settings);
        const Surroundings around{.stored = [&]() -> std::variant<Picked, std::string> {
            return fromSettings(
                settings, std::make_shared<ToviCore::StaticSecrets>(std::map<ToviCore::ProviderKind, std::string>{}));
        }};
        const auto picked = pick("settings", around);
        ASSERT_TRUE(std::holds_alternative<Picked>(picked)) << std::get<std::string>(picked);
        const auto& p = std::get<Picked>(picked);
        EXPECT_EQ(p.said, c.said);
        EXPECT_EQ(p.backend->label(), c.said);
        EXPECT_EQ(p.choice.has_value(), c.hasChoice);
        EXPECT_FALSE(p.scripted);
    }
    // An error from stored must come through word for word, and without a stored function pick
    // must still return a sentence.
    const auto unread =
        pick("settings",
             Surroundings{.stored = [] { return std::variant<Picked, std::string>("The settings cannot be read."); }});
    EXPECT_EQ(std::get<std::string>(unread), "The settings cannot be read.");
    EXPECT_TRUE(std::holds_alternative<std::string>(pick("settings", Surroundings{})));
}

TEST(ModelPick, ALoopbackPortAnswersOnlyWhileSomethingListens) {
    int port = 0;
    {
        ToviTesting::LoopbackServer server(
            [](const ToviTesting::RecordedRequest&, ToviTesting::LoopbackConnection&) {});
        // Copied out because the second probe needs the number after the server is gone.
        port = server.port();
        EXPECT_TRUE(loopbackAnswers(port));
    }
    EXPECT_FALSE(loopbackAnswers(port));
}

}  // namespace
}  // namespace ToviKit::ModelPick
