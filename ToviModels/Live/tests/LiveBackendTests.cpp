/*
 * Checks how LiveBackend puts together its label, options, dialect, socket and sessions for the
 * duplex server and for the hosted service. The tests build back-ends through the omni and gemini
 * factories and inspect the sockets they would use, without opening them. Two rules recur: a key
 * belongs in a header field and not in the address, and each socket or session is a new object.
 */
#include "ToviModels/Live/LiveBackend.h"

#include <gtest/gtest.h>

#include "ToviModels/Live/GeminiLiveDialect.h"
#include "ToviModels/Live/WebSocketLive.h"

using namespace ToviModels;

namespace {

// makeSocket returns a factory, and the second pair of parentheses runs it. Two calls for one
// backend therefore look at two different sockets, each built from the same settings.
std::shared_ptr<WebSocketLive> socketOf(const LiveBackend& backend) {
    auto socket = std::dynamic_pointer_cast<WebSocketLive>(backend.makeSocket()());
    EXPECT_TRUE(socket);
    return socket;
}

}  // namespace

TEST(LiveBackend, DuplexServerCarriesTheKeyOnlyInItsHeader) {
    auto keyless = LiveBackend::omni("ws://127.0.0.1:8091/v1/duplex", "m", {}, LiveActions::text, nullptr);
    EXPECT_EQ(keyless->label(), "Live · m");
    EXPECT_EQ(keyless->dialect().name(), "vLLM-Omni duplex");
    EXPECT_EQ(keyless->options(), LiveOptions::standard("m", LiveActions::text));
    // Without a key there is no Authorization field at all, not one with an empty token.
    EXPECT_TRUE(socketOf(*keyless)->headers().empty());
    EXPECT_EQ(socketOf(*keyless)->url(), "ws://127.0.0.1:8091/v1/duplex");

    auto keyed = LiveBackend::omni("wss://h/v1/duplex", "m", {.key = "k-1"}, LiveActions::automatic, nullptr);
    EXPECT_EQ(keyed->options().actions, LiveActions::automatic);
    EXPECT_EQ(socketOf(*keyed)->headers(), (ToviPlatform::Http::Headers{{"Authorization", "Bearer k-1"}}));
    EXPECT_EQ(socketOf(*keyed)->url().find("k-1"), std::string::npos);
    // Both pointers live until the comparison ends, so two sockets cannot share an address by
    // reuse.
    EXPECT_NE(keyed->makeSocket()(), keyed->makeSocket()());
}

TEST(LiveBackend, HostedServiceUsesToolsAndItsKeyHeader) {
    auto hosted = LiveBackend::gemini("gemini-live-1", "AIza", nullptr);
    // Built only for its label: the same model name gives the common part, to which the hosted
    // label adds the notice about the screen.
    auto duplex = LiveBackend::omni("ws://127.0.0.1/", "gemini-live-1", {}, LiveActions::text, nullptr);
    EXPECT_EQ(hosted->label(), duplex->label() + " · the screen streams to Google");
    EXPECT_EQ(hosted->options(), LiveOptions::standard("gemini-live-1", LiveActions::tools));
    // A cast to a reference throws on the wrong type, so another dialect fails the test here.
    EXPECT_EQ(dynamic_cast<const GeminiLiveDialect&>(hosted->dialect()).model, "gemini-live-1");
    auto socket = socketOf(*hosted);
    EXPECT_EQ(socket->url(), "wss://generativelanguage.googleapis.com/v1beta/interactions/live");
    EXPECT_EQ(socket->headers(), (ToviPlatform::Http::Headers{{"x-goog-api-key", "AIza"}}));
    // Without a question mark the address has no query part in which a key could travel.
    EXPECT_EQ(LiveBackend::geminiURL().find('?'), std::string::npos);
}

// Spells the values out. The other tests compare with LiveOptions::standard itself and would
// silently follow a changed default; this one fails.
TEST(LiveBackend, StandardOptions) {
    EXPECT_EQ(LiveOptions::standard("m", LiveActions::tools), (LiveOptions{.model = "m",
                                                                           .actions = LiveActions::tools,
                                                                           .framePeriod = 1.0,
                                                                           .frameMaxEdge = 1280,
                                                                           .frameQuality = 0.6,
                                                                           .quietSeconds = 1.5,
                                                                           .responseTimeout = 60,
                                                                           .connectTimeout = 15,
                                                                           .drainTimeout = 5,
                                                                           .turnLimit = 900}));
}

TEST(LiveBackend, SessionsShareNothingAndRefuseAnswerSchemas) {
    auto backend = LiveBackend::gemini("g", "k", nullptr);
    auto one = backend->makeSession(ToviCore::SessionConfig{}, nullptr);
    auto two = backend->makeSession(ToviCore::SessionConfig{}, nullptr);
    // Stops the test before a null session is used below.
    ASSERT_TRUE(one && two);
    EXPECT_NE(one, two);
    EXPECT_EQ(one->label(), backend->label());
    EXPECT_FALSE(one->usesCompactReplies());
    ToviCore::SessionConfig schemaBound;
    // Any session asked to bind its answer to a schema is refused when it is made, not at its
    // first turn.
    schemaBound.answerSchema = R"({"type":"object"})";
    try {
        (void)backend->makeSession(schemaBound, nullptr);
        // Reached only if makeSession did not throw. It records the failure without throwing, so
        // the handler below cannot hide it.
        ADD_FAILURE();
    } catch (const ToviCore::LLMError& e) {
        EXPECT_EQ(e.kind, ToviCore::LLMError::Kind::notConfigured);
        EXPECT_EQ(e.message, LiveBackend::noAnswerSchemas);
    }
}
