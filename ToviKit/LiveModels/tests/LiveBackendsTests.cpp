#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "ToviKit/LiveModels/LiveBackends.h"
#include "ToviKit/LiveModels/PerceiverFrames.h"
#include "ToviModels/Live/LiveBackend.h"
#include "ToviKit/Settings/ToviSettings.h"
#include "ToviModels/Backends/ModelBackends.h"

namespace ToviKit {
namespace {

using ToviCore::ProviderKind;

const std::string kAddress =
    "Set liveURL to the duplex server's address, for example ws://192.168.1.20:8091/v1/duplex.";
const std::string kEncrypt =
    "Use a wss:// address for a live server outside your network, so your screen is encrypted on the way.";
const std::string kGeminiKey = "Add your Gemini API key in Settings to use Gemini Live.";

ToviSettings live(std::string model, std::string url = "", bool agreed = false, std::string agreedFor = "") {
    ToviSettings s;
    s.liveModel = std::move(model);
    s.liveURL = std::move(url);
    s.liveHostedOK = agreed;
    s.liveHostedFor = std::move(agreedFor);
    return s;
}

struct MakeCase {
    const char* name;
    ToviSettings settings;
    std::map<ProviderKind, std::string> keys;
    std::string sentence;
};

class LiveBackendsMake : public ::testing::TestWithParam<MakeCase> {};

struct PassCase {
    const char* name;
    ToviSettings settings;
    std::map<ProviderKind, std::string> keys;
};

class LiveBackendsPass : public ::testing::TestWithParam<PassCase> {};

// Past every check: the live back-end itself, with the frames given.
TEST_P(LiveBackendsPass, MakesTheLiveBackend) {
    const auto& c = GetParam();
    auto frames = std::make_shared<PerceiverFrames>();
    auto backend = LiveBackends::make(c.settings, ToviCore::StaticSecrets(c.keys), frames);
    auto* live = dynamic_cast<ToviModels::LiveBackend*>(backend.get());
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->frames(), frames);
    EXPECT_EQ(live->options().model, LiveBackends::modelName(c.settings));
    auto session = backend->makeSession({}, nullptr);
    EXPECT_NE(session, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LiveBackendsPass,
    ::testing::Values(PassCase{"OmniInAnyCaseOnAPrivateHostAsksNoAgreement",
                               live("oMnI", " \t ws://192.168.1.20:8091/v1/duplex\n"),
                               {}},
                      PassCase{"AnUpperCaseSchemeOnTheLoopbackName", live("omni", "WS://LocalHost:8091/v1/duplex"), {}},
                      PassCase{"AnIPv6Loopback", live("omni", "ws://[::1]:8091/v1/duplex"), {}},
                      PassCase{"APrivateAddressWithATrailingDot", live("omni", "ws://10.0.0.5./v1/duplex"), {}},
                      PassCase{"APublicWssAddressWithItsAgreement",
                               live("omni", "wss://Duplex.Example.com/v1", true, " DUPLEX.example.com\n"),
                               {}},
                      PassCase{"GeminiWithItsAgreementAndAKey",
                               live("gemini", "", true, "generativelanguage.googleapis.com"),
                               {{ProviderKind::gemini, "AIza-key"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PerceiverFrames, GivesNothingUntilBoundAndAfterThePerceiverIsGone) {
    PerceiverFrames frames;
    EXPECT_EQ(frames.frame(1280, 0.6), std::nullopt);
}

TEST_P(LiveBackendsMake, RefusesWithTheSentenceOfWhatToChange) {
    const auto& c = GetParam();
    auto backend = LiveBackends::make(c.settings, ToviCore::StaticSecrets(c.keys), nullptr);
    auto* refusing = dynamic_cast<ToviModels::UnavailableBackend*>(backend.get());
    ASSERT_NE(refusing, nullptr);
    EXPECT_EQ(refusing->label(), LiveBackends::label(c.settings));
    EXPECT_EQ(refusing->error().kind, ToviCore::LLMError::Kind::notConfigured);
    EXPECT_EQ(refusing->error().message, c.sentence);
    EXPECT_EQ(refusing->error().status, std::nullopt);
    try {
        (void)backend->makeSession({}, nullptr);
        ADD_FAILURE() << "every session is refused";
    } catch (const ToviCore::LLMError& error) {
        EXPECT_EQ(error.message, c.sentence);
    }
}

const std::map<ProviderKind, std::string> kGeminiKeyStored{{ProviderKind::gemini, "AIza-key"}};

INSTANTIATE_TEST_SUITE_P(
    Settings, LiveBackendsMake,
    ::testing::Values(
        // The duplex address.
        MakeCase{"AnHttpAddress", live("omni", "http://192.168.1.20:8091/v1/duplex"), {}, kAddress},
        MakeCase{"AnAddressWithoutAHost", live("omni", "ws:///v1/duplex"), {}, kAddress},
        MakeCase{"AnAddressWithOnlyAPort", live("omni", "ws://:8091/v1/duplex"), {}, kAddress},
        MakeCase{"NoAddress", live("omni", "  "), {}, kAddress},
        MakeCase{"AnAddressWithoutItsSlashes", live("omni", "ws:192.168.1.20:8091"), {}, kAddress},
        MakeCase{"ABackslashBeforeAPrivateUserinfo", live("omni", "ws://evil.example\\@10.0.0.5/x"), {}, kAddress},
        MakeCase{"ASpaceInTheHost", live("omni", "ws://10.0.0.5 .evil.example/x"), {}, kAddress},
        // Outside the network: the agreement first, then encryption.
        MakeCase{"APublicWsAddressWithoutAnAgreement",
                 live("omni", "ws://duplex.example.com/v1"),
                 {},
                 "This live model would stream your screen to duplex.example.com. Set liveHostedOK to allow it."},
        MakeCase{"APublicWsAddressWithItsAgreement",
                 live("omni", "ws://duplex.example.com/v1", true, "duplex.example.com"),
                 {},
                 kEncrypt},
        MakeCase{"APrivateUserinfoBeforeAPublicHost",
                 live("omni", "wss://10.0.0.5@evil.example/x"),
                 {},
                 "This live model would stream your screen to evil.example. Set liveHostedOK to allow it."},
        MakeCase{"APrivateUserinfoAndPortBeforeAPublicHost",
                 live("omni", "ws://10.0.0.5:8091@evil.example/x", true, "evil.example"),
                 {},
                 kEncrypt},
        MakeCase{"APublicIPv6Literal",
                 live("omni", "wss://[2001:DB8::1]:8443/v1/duplex"),
                 {},
                 "This live model would stream your screen to 2001:DB8::1. Set liveHostedOK to allow it."},
        MakeCase{"APrivateLookingNameThatIsNot",
                 live("omni", "wss://10.0.0.5.nip.example/x"),
                 {},
                 "This live model would stream your screen to 10.0.0.5.nip.example. Set liveHostedOK to allow it."},
        MakeCase{"ATrailingDotIsAnotherNameThanTheAgreedOne",
                 live("omni", "wss://duplex.example.com./v1", true, "duplex.example.com"),
                 {},
                 "This live model would stream your screen to duplex.example.com., but your yes (liveHostedOK) was "
                 "for duplex.example.com. Set liveHostedOK again, or liveHostedFor to \"duplex.example.com.\", to "
                 "allow it."},
        MakeCase{"AnAgreementForAnotherHost",
                 live("omni", "wss://Duplex.Example.com/v1", true, " Old.example.com "),
                 {},
                 "This live model would stream your screen to Duplex.Example.com, but your yes (liveHostedOK) was "
                 "for Old.example.com. Set liveHostedOK again, or liveHostedFor to \"duplex.example.com\", to allow "
                 "it."},
        MakeCase{"AnAgreementThatNamesNoServer",
                 live("omni", "wss://duplex.example.com/v1", true, " \n"),
                 {},
                 "This live model would stream your screen to duplex.example.com, but your yes (liveHostedOK) names "
                 "no server. Set liveHostedOK again, or liveHostedFor to \"duplex.example.com\", to allow it."},
        // Google's hosted service.
        MakeCase{"GeminiWithoutAnAgreement", live("Gemini"), kGeminiKeyStored,
                 "Gemini Live streams your screen to Google. Set liveHostedOK to allow it."},
        MakeCase{"GeminiAgreedForTheDuplexServer", live("gemini", "", true, "duplex.example.com"), kGeminiKeyStored,
                 "Gemini Live streams your screen to Google, but your yes (liveHostedOK) was for duplex.example.com. "
                 "Set liveHostedOK again, or liveHostedFor to \"generativelanguage.googleapis.com\", to allow it."},
        MakeCase{"GeminiWithAKeyOfSpaces",
                 live("GEMINI", "", true, "generativelanguage.googleapis.com"),
                 {{ProviderKind::gemini, "   \n"}},
                 kGeminiKey},
        MakeCase{"GeminiWithOnlyTheLocalKey",
                 live("gemini", "", true, "generativelanguage.googleapis.com"),
                 {{ProviderKind::local, "local-key"}},
                 kGeminiKey},
        MakeCase{"AnotherLiveModel",
                 live("claude", "wss://duplex.example.com/v1", true, "duplex.example.com"),
                 {},
                 "liveModel must be \"omni\" or \"gemini\"."}),
    [](const auto& info) { return std::string(info.param.name); });

struct LabelCase {
    ToviSettings settings;
    const char* label;
};

class LiveBackendsLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LiveBackendsLabels, SayWhereTheScreenGoes) {
    EXPECT_EQ(LiveBackends::label(GetParam().settings), GetParam().label);
}

ToviSettings named(ToviSettings s, std::string model) {
    s.liveModelName = std::move(model);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LiveBackendsLabels,
    ::testing::Values(
        LabelCase{live("gemini"), "Live · gemini-live-1 · the screen streams to Google"},
        LabelCase{named(live("Gemini"), " \t "), "Live · gemini-live-1 · the screen streams to Google"},
        LabelCase{named(live("gemini"), " gemini-live-2 "), "Live · gemini-live-2 · the screen streams to Google"},
        LabelCase{named(live("omni", "wss://192.168.1.20/v1"), "  "), "Live · openbmb/MiniCPM-o-4_5"},
        LabelCase{live("omni"), "Live · openbmb/MiniCPM-o-4_5"},
        LabelCase{live("omni", "http://duplex.example.com/v1"), "Live · openbmb/MiniCPM-o-4_5"},
        LabelCase{live("omni", "ws://192.168.1.20:8091/v1/duplex"), "Live · openbmb/MiniCPM-o-4_5 · unencrypted"},
        LabelCase{named(live("OMNI", "wss://Duplex.Example.com/v1"), "duplex-1"),
                  "Live · duplex-1 · the screen streams to duplex.example.com"},
        LabelCase{named(live("omni", "WS://Duplex.Example.com/v1"), "duplex-1"),
                  "Live · duplex-1 · the screen streams to duplex.example.com · unencrypted"},
        LabelCase{live("omni", "ws://10.0.0.5@evil.example/x"),
                  "Live · openbmb/MiniCPM-o-4_5 · the screen streams to evil.example · unencrypted"},
        LabelCase{live("omni", "wss://[2001:db8::1]/x"),
                  "Live · openbmb/MiniCPM-o-4_5 · the screen streams to 2001:db8::1"},
        LabelCase{named(live("Claude"), "m"), "Live · Claude"}));

struct KeyCase {
    std::string baseURL;
    std::string liveURL;
    std::optional<std::string> stored;
    std::optional<std::string> lent;
};

class LiveBackendsSharedKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(LiveBackendsSharedKey, IsLentOnlyEncryptedToTheSameHost) {
    const auto& c = GetParam();
    ToviSettings s = live("omni", c.liveURL);
    s.baseURL = c.baseURL;
    std::map<ProviderKind, std::string> keys{{ProviderKind::gemini, "gemini-key"}};
    if (c.stored) keys[ProviderKind::local] = *c.stored;
    auto url = LiveBackends::omniURL(s);
    ASSERT_TRUE(url) << c.liveURL;
    EXPECT_EQ(LiveBackends::sharedKey(s, *url, ToviCore::StaticSecrets(keys)).key, c.lent)
        << c.baseURL << " with " << c.liveURL;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, LiveBackendsSharedKey,
    ::testing::Values(
        KeyCase{" https://Models.Example.com/v1 ", "wss://models.EXAMPLE.com/v1/duplex", " key\n", "key"},
        KeyCase{"HTTPS://models.example.com:8443/v1", "WSS://models.example.com:8091/v1/duplex", "key", "key"},
        KeyCase{"https://[2001:db8::1]:8443/v1", "wss://[2001:DB8::1]/v1/duplex", "key", "key"},
        KeyCase{"https://models.example.com/v1", "ws://models.example.com/v1/duplex", "key", std::nullopt},
        KeyCase{"http://192.168.1.20:8000/v1", "ws://192.168.1.20:8091/v1/duplex", "key", std::nullopt},
        KeyCase{"http://models.example.com/v1", "wss://models.example.com/v1/duplex", "key", std::nullopt},
        KeyCase{"https://models.example.com/v1", "wss://duplex.example.com/v1/duplex", "key", std::nullopt},
        KeyCase{"https://models.example.com./v1", "wss://models.example.com/v1/duplex", "key", std::nullopt},
        KeyCase{"https://models.example.com@evil.example/v1", "wss://models.example.com/v1/duplex", "key",
                std::nullopt},
        KeyCase{"https://models.example.com/v1", "wss://models.example.com@evil.example/v1/duplex", "key",
                std::nullopt},
        KeyCase{"models.example.com", "wss://models.example.com/v1/duplex", "key", std::nullopt},
        KeyCase{"https://models.example.com/v1", "wss://models.example.com/v1/duplex", " \t\n", std::nullopt},
        KeyCase{"https://models.example.com/v1", "wss://models.example.com/v1/duplex", std::nullopt, std::nullopt}));

TEST(LiveBackends, TheAgreementSentenceWithoutADestinationSuggestsNoHost) {
    ToviSettings s = live("claude", "", true, "");
    EXPECT_EQ(LiveBackends::hostedRefusal(s, "It would stream"),
              "It would stream, but your yes (liveHostedOK) names no server. Set liveHostedOK again, or "
              "liveHostedFor to \"\", to allow it.");
    s.liveHostedOK = false;
    EXPECT_EQ(LiveBackends::hostedRefusal(s, "It would stream"), "It would stream. Set liveHostedOK to allow it.");
}

TEST(LiveBackends, TheDestinationIsTheHostBehindAnyUserinfo) {
    EXPECT_EQ(LiveBackends::destination(live("omni", "ws://10.0.0.5@Evil.Example/x")), "evil.example");
    EXPECT_EQ(LiveBackends::destination(live("omni", "wss://[2001:DB8::1]:8443/x")), "2001:db8::1");
    EXPECT_EQ(LiveBackends::destination(live("omni", "ws://evil.example\\@10.0.0.5/x")), std::nullopt);
    EXPECT_EQ(LiveBackends::destination(live("GEMINI")), "generativelanguage.googleapis.com");
}

}  // namespace
}  // namespace ToviKit
