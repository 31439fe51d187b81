// The companion host itself (companion/host.mjs) with a scripted phone, a
// Node ws client (tools/node/ws-peer/phone.mjs), all on 127.0.0.1.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ToviTesting/NodeScript.h"
#include "ToviTesting/SourceTree.h"

namespace ToviKit {
namespace {

using ToviTesting::NodeScript;
using ToviTesting::sourcePath;
using Json = nlohmann::json;

std::optional<std::string> missing() { return NodeScript::missing({"companion", "tools/node/ws-peer"}); }

#define SKIP_WITHOUT_NODE()                             \
    do {                                                \
        if (auto why = missing()) GTEST_SKIP() << *why; \
    } while (0)

struct HostRun {
    NodeScript host{{.script = "host.mjs",
                     .folder = sourcePath("companion"),
                     .environment = std::vector<std::pair<std::string, std::string>>{
                         {"PATH", "/usr/bin:/bin"}, {"TOVI_COMPANION_LISTEN", "127.0.0.1"}}}};
    std::string dashboard;

    HostRun() {
        const auto open = host.waitFor("type", "open");
        if (open) dashboard = (*open)["url"].get<std::string>();
    }
    std::unique_ptr<NodeScript> phone() {
        return std::make_unique<NodeScript>(NodeScript::Setup{.script = sourcePath("tools/node/ws-peer/phone.mjs")});
    }
    // A phone that connected and was told it is paired.
    std::unique_ptr<NodeScript> paired() {
        auto p = phone();
        EXPECT_TRUE(p->command({{"op", "connect"}, {"dashboard", dashboard}}));
        EXPECT_TRUE(p->waitFor(
            [](const Json& e) { return e.value("ev", "") == "message" && e["text"] == R"({"type":"paired"})"; }));
        return p;
    }
    // What the host told the app since `from`, waiting for the line of `type`.
    std::optional<Json> told(const std::string& type, std::size_t from = 0) { return host.waitFor("type", type, from); }
};

bool phoneGot(NodeScript& phone, const Json& message) {
    return phone
        .waitFor([&](const Json& e) {
            return e.value("ev", "") == "message" &&
                   Json::parse(e["text"].get<std::string>(), nullptr, false) == message;
        })
        .has_value();
}

TEST(CompanionHostScript, AnnouncesItsLoopbackDashboardWithASecret) {
    SKIP_WITHOUT_NODE();
    HostRun run;
    ASSERT_FALSE(run.dashboard.empty());
    const std::string prefix = "http://127.0.0.1:";
    EXPECT_EQ(run.dashboard.substr(0, prefix.size()), prefix);
    const auto fragment = run.dashboard.substr(run.dashboard.find('#') + 1);
    EXPECT_EQ(fragment.substr(0, 5), "desk.");
    EXPECT_EQ(fragment.size(), 5u + 22u) << "128 bits in base64url";
    HostRun other;
    EXPECT_NE(other.dashboard.substr(other.dashboard.find('#')), run.dashboard.substr(run.dashboard.find('#')))
        << "a secret of its own each time";
}

TEST(CompanionHostScript, APairedPhoneAndTheAppHearEachOther) {
    SKIP_WITHOUT_NODE();
    HostRun run;
    auto phone = run.paired();
    const Json state = {{"type", "state"}, {"status", "Working \u00B7 in Mail"}, {"text", "Send it?"}, {"id", "ABC"}};
    ASSERT_TRUE(run.host.write(state.dump()));
    EXPECT_TRUE(phoneGot(*phone, state));
    ASSERT_TRUE(run.host.write(R"({"type":"halt"})"));
    EXPECT_TRUE(phoneGot(*phone, {{"type", "halt"}}));
    // The card goes: a prompt while it is on the phone would be refused.
    const Json idle = {{"type", "state"}, {"status", "in Mail"}, {"text", ""}, {"id", ""}};
    ASSERT_TRUE(run.host.write(idle.dump()));
    EXPECT_TRUE(phoneGot(*phone, idle));

    // Under the rate limit's burst: each is sent once, and what passed comes in order.
    const struct {
        const char* sent;
        std::optional<Json> passed;  // none: dropped
    } cases[] = {
        {R"({"type":"prompt","text":"open mail"})", Json{{"type", "prompt"}, {"text", "open mail"}}},
        // A card no longer on the phone (the host's own suite has the
        // approves that pass, on a clock it moves past the card's guard).
        {R"({"type":"approve","id":"ABC"})", std::nullopt},
        {R"({"type":"decline","id":"ABC"})", Json{{"type", "decline"}, {"id", "ABC"}}},
        {R"({"type":"stop"})", Json{{"type", "stop"}}},
        {R"({"type":"prompt","text":"x","extra":"y"})", std::nullopt},
        {R"({"type":"prompt","text":3})", std::nullopt},
        {R"({"type":"approve","id":["ABC"]})", std::nullopt},
        {R"({"type":"stop","why":"x"})", std::nullopt},
        {R"({"type":"open","url":"http://127.0.0.1:1/tovi#desk."})", std::nullopt},
        {R"({"type":"state","text":"x"})", std::nullopt},
        {R"(["stop"])", std::nullopt},
        {"not json", std::nullopt},
    };
    const std::size_t from = run.host.count();
    std::vector<Json> expected;
    for (const auto& c : cases) {
        ASSERT_TRUE(phone->command({{"op", "send"}, {"text", c.sent}}));
        if (c.passed) expected.push_back(*c.passed);
    }
    ASSERT_TRUE(phone->command({{"op", "send"}, {"text", R"({"type":"prompt","text":"end"})"}}));
    expected.push_back({{"type", "prompt"}, {"text", "end"}});
    ASSERT_TRUE(run.host.waitFor([](const Json& e) { return e.value("text", "") == "end"; }, from));
    EXPECT_EQ(run.host.since(from), expected);
}

TEST(CompanionHostScript, AMissingOrWrongSecretIsRefused) {
    SKIP_WITHOUT_NODE();
    HostRun run;
    // A first message that is no hello, and a hello with a secret not this session's.
    const struct {
        const char* secret;
        int code;
    } cases[] = {{"", 4001}, {"AAAAAAAAAAAAAAAAAAAAAA", 4003}, {"wrong", 4003}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secret);
        auto phone = run.phone();
        ASSERT_TRUE(phone->command({{"op", "connect"}, {"dashboard", run.dashboard}, {"secret", c.secret}}));
        if (std::string(c.secret).empty()) {
            ASSERT_TRUE(phone->command({{"op", "send"}, {"text", R"({"type":"prompt","text":"hi"})"}}));
        }
        const auto closed = phone->waitFor("ev", "close");
        ASSERT_TRUE(closed);
        EXPECT_EQ((*closed)["code"], c.code);
    }
    EXPECT_TRUE(run.host.events("type", "prompt").empty()) << "nothing reached the app";
    auto phone = run.paired();  // the right secret still pairs
    EXPECT_TRUE(phone);
}

TEST(CompanionHostScript, OnePhoneAtATimeAndOnlyItsOwnAddress) {
    SKIP_WITHOUT_NODE();
    HostRun run;
    {
        auto stranger = run.phone();
        ASSERT_TRUE(
            stranger->command({{"op", "connect"}, {"dashboard", run.dashboard}, {"origin", "http://evil.example"}}));
        const auto refused = stranger->waitFor("ev", "refused");
        ASSERT_TRUE(refused);
        EXPECT_EQ((*refused)["status"], 403) << "a page elsewhere";
        auto rebound = run.phone();
        ASSERT_TRUE(rebound->command({{"op", "connect"}, {"dashboard", run.dashboard}, {"host", "evil.example:80"}}));
        const auto misdirected = rebound->waitFor("ev", "refused");
        ASSERT_TRUE(misdirected);
        EXPECT_EQ((*misdirected)["status"], 403) << "a name that points here";
    }
    // Another page is told, in the close code, that the session has its phone.
    auto first = run.paired();
    auto second = run.phone();
    ASSERT_TRUE(second->command({{"op", "connect"}, {"dashboard", run.dashboard}}));
    const auto refused = second->waitFor("ev", "close");
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["code"], 4009);
    const std::size_t from = run.host.count();
    ASSERT_TRUE(first->command({{"op", "close"}}));
    ASSERT_TRUE(first->waitFor("ev", "close"));
    EXPECT_TRUE(run.told("left", from)) << "the app hears that the phone left";
    auto third = run.phone();
    ASSERT_TRUE(third->command({{"op", "connect"}, {"dashboard", run.dashboard}}));
    const auto again = third->waitFor("ev", "close");
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["code"], 4009) << "the secret pairs once";
    EXPECT_TRUE(third->events("ev", "message").empty()) << "nothing of the session reaches it";
}

TEST(CompanionHostScript, PromptsOf2000CharactersPassAndLongerOnesDoNot) {
    SKIP_WITHOUT_NODE();
    HostRun run;
    auto phone = run.paired();
    std::string exact;
    for (int i = 0; i < 2000; ++i) exact += "e\u0301";  // one character of two scalars
    const std::string over = exact + "e\u0301";
    ASSERT_TRUE(phone->command({{"op", "send"}, {"text", Json{{"type", "prompt"}, {"text", over}}.dump()}}));
    ASSERT_TRUE(phone->command({{"op", "send"}, {"text", Json{{"type", "prompt"}, {"text", exact}}.dump()}}));
    const auto prompt = run.told("prompt");
    ASSERT_TRUE(prompt);
    EXPECT_EQ((*prompt)["text"], exact) << "the 2001 did not pass; the 2000 did";
}

TEST(CompanionHostScript, OverlongMessagesCloseAndFloodsAreCut) {
    SKIP_WITHOUT_NODE();
    HostRun run;
    auto phone = run.paired();
    ASSERT_TRUE(phone->command({{"op", "flood"}, {"count", 200}, {"text", R"({"type":"stop"})"}}));
    ASSERT_TRUE(phone->command({{"op", "sendBig"}, {"bytes", 70000}}));
    const auto closed = phone->waitFor("ev", "close");
    ASSERT_TRUE(closed);
    EXPECT_EQ((*closed)["code"], 1009);
    // Every line the host wrote has been read once its output ended.
    run.host.closeInput();
    ASSERT_TRUE(run.host.waitForEnd());
    const auto stops = run.host.events("type", "stop").size();
    EXPECT_GE(stops, 1u);
    EXPECT_LE(stops, 60u) << "the rate limit cut the flood";
}

TEST(CompanionHostScript, TheEndOfItsInputEndsIt) {
    SKIP_WITHOUT_NODE();
    HostRun run;
    auto phone = run.paired();
    run.host.closeInput();
    EXPECT_TRUE(run.host.waitForEnd()) << "the host exited";
    const auto closed = phone->waitFor("ev", "close");
    ASSERT_TRUE(closed) << "and the phone was let go";
    EXPECT_EQ((*closed)["code"], 4000) << "told the session ended";
}

}  // namespace
}  // namespace ToviKit
