/*
 * Checks which back-end, label, error sentence and click router given settings lead to, without a
 * model server running. Tables drive the labels, sentences and back-end kinds, and single tests
 * cover resources, addresses, unreadable keys and the wrapped back-ends. Two kinds of secret store
 * stand in for the keychain: one counts how often it is asked, the other fails in a chosen way.
 * Since the factory's back-ends are mostly lazy, a test reaches the real one through
 * LazyBackend::resolved() or by asking for a session.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>

#include "ToviKit/Backends/BackendFactory.h"
#include "ToviKit/Backends/BackendWrappers.h"
#include "ToviKit/Secrets/tests/UnreadableSecrets.h"
#include "ToviModels/Backends/ModelBackends.h"
#include "ToviModels/Codex/CodexBackend.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

namespace ToviKit {
namespace {

namespace Factory = BackendFactory;
using ToviCore::ModelChoice;
using ToviCore::ProviderKind;

struct LabelCase {
    ModelChoice choice;
    const char* label;
};

class Labels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(Labels, NameTheChoice) { EXPECT_EQ(Factory::label(GetParam().choice), GetParam().label); }

// Taken from the settings class rather than written out, because label and unreachableMessage
// compare the whole string and a spelled-out copy could drift away.
const std::string kShared(ToviUI::UIModelSettings::sharedModelURL());

// The local cases vary one thing at a time: no address falls back to the local default, a blank
// model to the default name, a missing port or a host elsewhere makes it "Your server". At the
// shared address only the model differs between the two rows. For the ChatGPT plan, a tier in
// brackets shows up when it is set and also for gpt-6.2-sol without one, but not for gpt-6.1.
INSTANTIATE_TEST_SUITE_P(
    Choices, Labels,
    ::testing::Values(
        LabelCase{{.provider = ProviderKind::local, .model = "qwen3"}, "On this Mac · qwen3"},
        LabelCase{{.provider = ProviderKind::local, .model = " ", .baseURL = "http://127.0.0.1:1234/v1"},
                  "On this Mac · qwen3-vl"},
        LabelCase{{.provider = ProviderKind::local, .model = "m", .baseURL = "http://127.0.0.1/v1"}, "Your server · m"},
        LabelCase{{.provider = ProviderKind::local, .model = "m", .baseURL = "http://10.0.0.5:11434/v1"},
                  "Your server · m"},
        LabelCase{{.provider = ProviderKind::local, .model = "lanternfly-fast", .baseURL = kShared}, "Lanternfly Fast"},
        LabelCase{{.provider = ProviderKind::local, .model = "qwen4", .baseURL = kShared}, "Runpod with Fast backup"},
        LabelCase{{.provider = ProviderKind::openAI, .model = ""}, "OpenAI · gpt-6.2-sol"},
        LabelCase{{.provider = ProviderKind::anthropic, .model = "claude"}, "Anthropic · claude"},
        LabelCase{{.provider = ProviderKind::gemini, .model = "g"}, "Google Gemini · g"},
        LabelCase{{.provider = ProviderKind::openRouter, .model = "r"}, "OpenRouter · r"},
        LabelCase{{.provider = ProviderKind::chatGPTPlan, .model = "gpt-6.2-sol"},
                  "ChatGPT plan · gpt-6.2-sol (ultrafast)"},
        LabelCase{{.provider = ProviderKind::chatGPTPlan, .model = "gpt-6.1"}, "ChatGPT plan · gpt-6.1"},
        LabelCase{{.provider = ProviderKind::chatGPTPlan, .model = "gpt-6.1", .tier = "flex"},
                  "ChatGPT plan · gpt-6.1 (flex)"}));

struct UnreachableCase {
    std::string baseURL;
    // For this and the next member, an empty value leaves the answer to the program's resources,
    // while true or false overrides them.
    std::optional<bool> canStart;
    std::optional<bool> shared;
    const char* sentence;
};

class Unreachable : public ::testing::TestWithParam<UnreachableCase> {};

TEST_P(Unreachable, SaysWhatToDo) {
    const auto& c = GetParam();
    EXPECT_EQ(Factory::unreachableMessage(c.baseURL, c.canStart, c.shared), c.sentence);
}

// The first row passes true for both options and still gets the shared sentence, which shows that
// the shared address is tested before them. The three rows with options set for port 18000 walk
// the own server's branches: shared, can start, cannot start. The row without options expects
// resources that hold neither credentials nor the script. In the last three the address is reduced
// to host and port, or shown as given when it has no scheme.
INSTANTIATE_TEST_SUITE_P(
    Addresses, Unreachable,
    ::testing::Values(
        UnreachableCase{kShared, true, true, "Shared model unavailable. Check the connection in Settings › Model."},
        UnreachableCase{
            "http://127.0.0.1:18000/v1", true, true,
            "Lanternfly's model server is off right now. Lanternfly connects by itself when it is back on."},
        UnreachableCase{"http://localhost:18000/v1", true, false,
                        "Lanternfly's model server is off. Choose Lanternfly Fast in Model settings."},
        UnreachableCase{"http://127.0.0.1:18000/v1", false, false,
                        "Lanternfly's model server is off. Start it with scripts/models.sh up."},
        UnreachableCase{"http://127.0.0.1:18000/v1", std::nullopt, std::nullopt,
                        "Lanternfly's model server is off. Start it with scripts/models.sh up."},
        UnreachableCase{" https://10.0.0.5:8443/v1\n", std::nullopt, std::nullopt,
                        "Could not reach your model server at 10.0.0.5:8443."},
        UnreachableCase{"http://gpu.example.com/v1", std::nullopt, std::nullopt,
                        "Could not reach your model server at gpu.example.com."},
        UnreachableCase{"not an address", std::nullopt, std::nullopt,
                        "Could not reach your model server at not an address."}));

// Asks about one address while the resource folder changes, with the folder set through the
// environment for the whole process; it is unset at the end so that later tests do not read from a
// removed folder.
TEST(BackendFactory, WhatTheOwnServerOffersIsReadFromTheResources) {
    // No shared-server credentials there, so the own server is the person's.
    const ToviPlatform::Testing::TemporaryFolder resources("factory-resources");
    ::setenv("TOVI_RESOURCES", resources.path().c_str(), 1);
    const std::string own = "http://127.0.0.1:18000/v1";
    EXPECT_EQ(Factory::unreachableMessage(own),
              "Lanternfly's model server is off. Start it with scripts/models.sh up.");
    // Adding the script is enough to change the next answer, so the lookup must not be remembered
    // from the call before.
    ToviPlatform::Files::writeAtomic(resources.path() / "models.sh", "#!/bin/sh\n");
    EXPECT_EQ(Factory::unreachableMessage(own),
              "Lanternfly's model server is off. Choose Lanternfly Fast in Model settings.");
    // A copy that cannot start it itself names the script where it is installed.
    EXPECT_EQ(Factory::unreachableMessage(own, false, false),
              "Lanternfly's model server is off. Start it with " + (resources.path() / "models.sh").string() + " up.");
    ::unsetenv("TOVI_RESOURCES");
}

TEST(BackendFactory, LocalRunnersAndTheDecisionServer) {
    EXPECT_TRUE(Factory::isLocalRunner("http://localhost:11434/v1"));
    // The spaces around the address are trimmed before it is parsed.
    EXPECT_TRUE(Factory::isLocalRunner(" http://127.0.0.1:1234 "));
    EXPECT_FALSE(Factory::isLocalRunner("http://127.0.0.1/v1"));
    EXPECT_FALSE(Factory::isLocalRunner("http://10.0.0.2:11434/v1"));
    // The right host and port, but no scheme, so the address does not parse.
    EXPECT_FALSE(Factory::isLocalRunner("localhost:11434"));
    EXPECT_TRUE(Factory::isToviServer("http://127.0.0.1:18000/v1"));
    EXPECT_TRUE(Factory::isToviDecisionServer("http://[::1]:18001"));
    // Host case, scheme and path make no difference; the next two lines show that a missing or
    // different port does.
    EXPECT_TRUE(Factory::isToviDecisionServer("https://LOCALHOST:18001/x"));
    EXPECT_FALSE(Factory::isToviDecisionServer("http://127.0.0.1"));
    EXPECT_FALSE(Factory::isToviDecisionServer("http://127.0.0.1:18000"));
}

TEST(BackendFactory, TheClickRouterIsForTheSelfHostedProviderOverHttp) {
    // The default settings already name the self-hosted provider and a usable decision address, so
    // the router exists with only the model changed.
    ToviSettings s;
    s.decisionModel = " nemotron ";
    auto router = Factory::clickRouter(s);
    ASSERT_NE(router, nullptr);
    // Read through the returned pointer after clickRouter has ended, so this also relies on the
    // pointer keeping the router's owner alive.
    EXPECT_EQ(router->settings().maxCandidates, 40);
    EXPECT_TRUE(router->settings().exactControlsOnly);
    s.decisionURL = "ftp://127.0.0.1:18001";
    EXPECT_EQ(Factory::clickRouter(s), nullptr);
    s.decisionURL = "  ";
    EXPECT_EQ(Factory::clickRouter(s), nullptr);
    // The good address is put back so that the provider alone can be the cause of the null that
    // follows.
    s.decisionURL = "http://127.0.0.1:18001";
    s.provider = ToviUI::UIProvider::openAI;
    EXPECT_EQ(Factory::clickRouter(s), nullptr);
}

// Counts the keys asked for, so a build that happened shows.
class CountingSecrets : public ToviCore::SecretStore {
public:
    [[nodiscard]] std::optional<std::string> secret(ProviderKind) const override {
        // Counts inside a const method, which is why the counter is mutable; it is atomic so that
        // a build on another thread would be counted correctly.
        ++asked;
        return std::nullopt;
    }
    mutable std::atomic<int> asked{0};
};

// Runs every kind of keychain failure against every choice. A choice that needs a key must refuse
// the session with the failure's own sentence; a keyless one must not be stopped by it.
TEST(BackendFactory, AKeyThatCannotBeReadRefusesTheRequestAndSaysWhy) {
    struct Choice {
        const char* name;
        std::function<void(ToviSettings&)> change;
        // Asked without a key: when there is no keychain at all (an own
        // server), or always (a live model that is sent no key).
        enum { never, withoutKeychain, always } keyless;
    };
    // The live entries differ in whose key they would use. The first has its own local address and
    // is sent no key, so it goes on under every failure. The second has the same host as the model
    // server and is lent that server's key, so it behaves like the server itself. The hosted one
    // needs a key of its own.
    const std::vector<Choice> choices{
        {"a hosted provider", [](ToviSettings& s) { s.provider = ToviUI::UIProvider::openAI; }, Choice::never},
        {"a server on this machine", [](ToviSettings& s) { s.baseURL = "http://127.0.0.1:18000/v1"; },
         Choice::withoutKeychain},
        {"a server elsewhere", [](ToviSettings& s) { s.baseURL = "https://models.example.com/v1"; },
         Choice::withoutKeychain},
        {"a live model",
         [](ToviSettings& s) {
             s.liveModel = "omni";
             s.liveURL = "ws://127.0.0.1:8091/v1/duplex";
         },
         Choice::always},
        {"a live model lent the server's key",
         [](ToviSettings& s) {
             s.baseURL = "https://models.example.com/v1";
             s.liveModel = "omni";
             s.liveURL = "wss://models.example.com/v1/duplex";
             s.liveHostedOK = true;
             s.liveHostedFor = "models.example.com";
         },
         Choice::withoutKeychain},
        {"a hosted live model",
         [](ToviSettings& s) {
             s.liveModel = "gemini";
             s.liveHostedOK = true;
             s.liveHostedFor = "generativelanguage.googleapis.com";
         },
         Choice::never},
    };
    for (auto failure : ToviCore::allCases<ToviCore::SecretFailure>()) {
        for (const auto& choice : choices) {
            SCOPED_TRACE(std::string(choice.name) + ", " + ToviCore::rawValue(failure));
            // Made anew for each pair, so the changes of one choice do not leak into the next.
            ToviSettings settings;
            choice.change(settings);
            // Making the back-end does not read the key; the failure appears inside makeSession,
            // where the lazy back-end is built.
            auto backend = Factory::make(settings, std::make_shared<Testing::UnreadableSecrets>(failure));
            // For "a server elsewhere" an unavailable keychain gives true, since no key can have
            // been stored, and a locked one gives false, since a key may be there but cannot be
            // read.
            const bool keyless = choice.keyless == Choice::always || (choice.keyless == Choice::withoutKeychain &&
                                                                      failure == ToviCore::SecretFailure::unavailable);
            // A keyless choice may return a session or fail for another reason, such as no server
            // answering; both are accepted as long as the message is not about the key.
            try {
                (void)backend->makeSession({}, nullptr);
                if (!keyless) ADD_FAILURE() << "the session is refused";
            } catch (const ToviCore::LLMError& error) {
                if (keyless) {
                    EXPECT_NE(error.message, ToviCore::unreadableKeySentence(failure)) << "a keyless server is asked";
                } else {
                    // The kind matters as well as the text: notConfigured is not a network error,
                    // so ServerErrorBackend leaves it alone and the reason reaches the person.
                    EXPECT_EQ(error.kind, ToviCore::LLMError::Kind::notConfigured);
                    EXPECT_EQ(error.message, ToviCore::unreadableKeySentence(failure));
                }
            }
        }
    }
    EXPECT_EQ(ToviCore::unreadableKeySentence(ToviCore::SecretFailure::locked),
              "The Keychain is locked, so Lanternfly could not read this model's key. Unlock it and try again.");
    EXPECT_EQ(ToviCore::unreadableKeySentence(ToviCore::SecretFailure::unavailable),
              "The Keychain cannot be reached (no Secret Service is running), so Lanternfly could not read this "
              "model's key.");
}

// The expected layers: a lazy wrapper alone, a lazy wrapper around ServerErrorBackend, or the
// demo's client back-end with no wrapper.
enum class Built { lazy, lazyServerErrors, demo };

struct MakeCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters and
    // digits.
    const char* name;
    std::function<void(ToviSettings&)> change;
    Built built;
    const char* label;
    // The first session's refusal, when it is refused without a server.
    std::optional<std::string> refusal;
};

class Make : public ::testing::TestWithParam<MakeCase> {};

// Checks the outside first, then builds the inner back-end, and lastly asks for a session if the
// case expects a refusal. The order matters, because the count of keys asked for is meaningful
// only before the build.
TEST_P(Make, GivesTheBackendOfTheSettings) {
    const auto& c = GetParam();
    ToviSettings settings;
    c.change(settings);
    auto secrets = std::make_shared<CountingSecrets>();
    auto backend = Factory::make(settings, secrets);
    ASSERT_NE(backend, nullptr);
    // Compared before anything is built, so the label must come from the settings alone.
    EXPECT_EQ(backend->label(), c.label);
    EXPECT_EQ(secrets->asked, 0) << "nothing is built before the first use";
    auto* lazy = dynamic_cast<LazyBackend*>(backend.get());
    if (c.built == Built::demo) {
        EXPECT_EQ(lazy, nullptr);
        EXPECT_TRUE(dynamic_cast<ToviModels::ClientBackend*>(backend.get()));
        // The demo has no lazy layer to open, so the remaining checks do not apply.
        return;
    }
    ASSERT_NE(lazy, nullptr);
    // Forces the build without starting a session, so cases without a server can still be looked
    // into.
    auto inner = lazy->resolved();
    auto* errors = dynamic_cast<ServerErrorBackend*>(inner.get());
    EXPECT_EQ(errors != nullptr, c.built == Built::lazyServerErrors);
    if (errors) {
        // The inner label must match the outer one, or the name shown would depend on which layer
        // was asked.
        EXPECT_EQ(errors->label(), c.label);
    }
    if (c.refusal) {
        // Goes through the outer back-end, so the refusal has to pass unchanged through the layers
        // around it.
        try {
            (void)backend->makeSession({}, nullptr);
            ADD_FAILURE() << "the session is refused";
        } catch (const ToviCore::LLMError& error) {
            EXPECT_EQ(error.kind, ToviCore::LLMError::Kind::notConfigured);
            EXPECT_EQ(error.message, *c.refusal);
        }
    }
}

// The first rows set another provider beside the live model to show which wins. Cases with a
// refusal are those that stop before any connection: screen streaming that was not allowed, or a
// missing key. The others would need a server or a program, so they stop at the kind and label.
INSTANTIATE_TEST_SUITE_P(
    Settings, Make,
    ::testing::Values(
        MakeCase{"LiveWinsOverTheChatGPTPlan",
                 [](ToviSettings& s) {
                     // The plan would be chosen if the live model were tested later. The capital
                     // in "Gemini" shows that the live model's name is matched in any case.
                     s.provider = ToviUI::UIProvider::chatGPTPlan;
                     s.liveModel = "Gemini";
                 },
                 Built::lazy, "Live · gemini-live-1 · the screen streams to Google",
                 "Gemini Live streams your screen to Google. Set liveHostedOK to allow it."},
        MakeCase{"LiveWinsOverTheDemo",
                 [](ToviSettings& s) {
                     s.provider = ToviUI::UIProvider::demo;
                     s.liveModel = "omni";
                     // A ws address on a private network is marked as unencrypted in the label and
                     // has no note about where the screen goes.
                     s.liveURL = "ws://192.168.1.20:8091/v1/duplex";
                 },
                 Built::lazy, "Live · openbmb/MiniCPM-o-4_5 · unencrypted", std::nullopt},
        MakeCase{"LiveOnAPublicHostSaysWhereTheScreenGoes",
                 [](ToviSettings& s) {
                     s.liveModel = "OMNI";
                     s.liveModelName = "duplex-1";
                     // The mixed case shows a difference: the label has the host in lower case,
                     // while the refusal keeps it as the person wrote it.
                     s.liveURL = "wss://Duplex.Example.com/v1";
                 },
                 Built::lazy, "Live · duplex-1 · the screen streams to duplex.example.com",
                 "This live model would stream your screen to Duplex.Example.com. Set liveHostedOK to allow it."},
        MakeCase{"ABlankLiveModelIsNone", [](ToviSettings& s) { s.liveModel = " \t "; }, Built::lazyServerErrors,
                 "Your server · qwen4-35b-a3b", std::nullopt},
        MakeCase{"TheDemoIsUnwrapped", [](ToviSettings& s) { s.provider = ToviUI::UIProvider::demo; }, Built::demo,
                 "Demo model", std::nullopt},
        MakeCase{"ALocalServerReadsAsTheSentence",
                 [](ToviSettings& s) {
                     // A blank address falls back to the local default, which is why the label
                     // says this Mac and not "Your server".
                     s.baseURL = " ";
                     s.model = "qwen3";
                 },
                 Built::lazyServerErrors, "On this Mac · qwen3", std::nullopt},
        MakeCase{"AHostedProviderWithoutAKey",
                 [](ToviSettings& s) {
                     // The counting store has no key to give, so the first session ends in the
                     // request to add one; the empty model shows the default name in the label.
                     s.provider = ToviUI::UIProvider::openAI;
                     s.model = "";
                 },
                 Built::lazy, "OpenAI · gpt-6.2-sol", "Add your OpenAI API key in Settings to use this model."},
        MakeCase{"TheChatGPTPlan",
                 [](ToviSettings& s) {
                     s.provider = ToviUI::UIProvider::chatGPTPlan;
                     s.model = "";
                 },
                 Built::lazy, "ChatGPT plan · gpt-6.2-sol (ultrafast)", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks that the plan's model name reaches the Codex back-end and that both layers give the same
// label, though one is computed from the choice and the other by the back-end itself.
TEST(BackendFactory, TheChatGPTPlanIsThePersonsCodex) {
    ToviSettings settings;
    settings.provider = ToviUI::UIProvider::chatGPTPlan;
    settings.model = "gpt-x";
    auto backend = Factory::make(settings, std::make_shared<CountingSecrets>());
    // The cast is to a reference, so a back-end that is not lazy throws here and fails the test
    // instead of giving a null pointer.
    auto inner = dynamic_cast<LazyBackend&>(*backend).resolved();
    auto* codex = dynamic_cast<ToviModels::CodexBackend*>(inner.get());
    ASSERT_NE(codex, nullptr);
    EXPECT_EQ(codex->model(), "gpt-x");
    EXPECT_EQ(codex->label(), backend->label());
}

// Follows the address from the settings into the sentence held by the built wrapper; no connection
// is tried.
TEST(BackendFactory, ALocalServerCarriesTheSentenceOfItsAddress) {
    // The blank address takes the local default, so its sentence names localhost:11434. The own
    // server's sentence depends on the resources, as make passes no options: it expects neither
    // shared credentials nor a bundled script.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"http://10.0.0.5:8443/v1", "Could not reach your model server at 10.0.0.5:8443."},
        {"  ", "Could not reach your model server at localhost:11434."},
        {"http://127.0.0.1:18000/v1", "Lanternfly's model server is off. Start it with scripts/models.sh up."},
    };
    for (const auto& [address, sentence] : cases) {
        ToviSettings settings;
        settings.baseURL = address;
        auto backend = Factory::make(settings, std::make_shared<CountingSecrets>());
        auto inner = dynamic_cast<LazyBackend&>(*backend).resolved();
        auto* errors = dynamic_cast<ServerErrorBackend*>(inner.get());
        // Ends the whole test on failure, since the next line reads through the pointer; the
        // address in the message tells which case it was.
        ASSERT_NE(errors, nullptr) << address;
        EXPECT_EQ(errors->unreachable(), sentence) << address;
    }
}

}  // namespace
}  // namespace ToviKit
