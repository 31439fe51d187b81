#pragma once
// A phone companion session on the simulated desktop for the end-to-end
// tests: the coordinator built whole over a library scene, the real host
// (companion/host.mjs) on 127.0.0.1, the state test on a clock of its own,
// and a scripted phone (tools/node/ws-peer/phone.mjs) when one pairs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviKit/CompanionSide/CompanionSide.h"
#include "ToviKit/Coordinator/tests/LiveRound.h"
#include "ToviTesting/NodeScript.h"
#include "ToviTesting/SourceTree.h"

namespace ToviKit::CoordinatorTesting {

struct CompanionRound {
    ToviCore::ManualClock companionTime{0};
    std::string dashboard;
    std::unique_ptr<LiveRound> round;
    std::unique_ptr<ToviTesting::NodeScript> phone;

    using Json = nlohmann::json;
    using NodeScript = ToviTesting::NodeScript;

    // The scene's scripted model plays the request `asked`. With `ownOpener`
    // the host's dashboard is left to the simulated desktop, which refuses
    // it, and the setup's link opener takes it.
    explicit CompanionRound(const std::string& scene, const std::string& asked, bool ownOpener = false) {
        const auto script = libraryScript(scene, asked);
        EXPECT_TRUE(script);
        if (!script) return;
        round = std::make_unique<LiveRound>(
            scriptedModel(*script), ToviAgent::AgentEventHandler{}, scene, nullptr,
            [this, ownOpener](Coordinator::LiveSetup& setup) {
                auto host = CompanionHost::standard(0, companionTime);
                host.environment = {{"TOVI_NODE", NodeScript::node()},
                                    {"TOVI_COMPANION_DIR", ToviTesting::sourcePath("companion").string()},
                                    {"TOVI_COMPANION_LISTEN", "127.0.0.1"},
                                    {"PATH", "/usr/bin:/bin"}};
                const auto open = [this](const std::string& url) {
                    dashboard = url;
                    return true;
                };
                if (ownOpener)
                    setup.openLink = open;
                else
                    host.openDashboard = open;
                setup.companionHost = host;
                setup.companionTime = &companionTime;
            },
            59);
    }
    ~CompanionRound() {
        phone.reset();
        round.reset();
    }
    template <class F>
    bool until(F done) {
        return ToviTesting::eventually([&] {
            round->main.runUntilIdle();
            return done();
        });
    }
    // The phone's next state message whose "id" `matches`.
    std::optional<Json> stateWhere(const std::function<bool(const std::string& id)>& matches) {
        return stateMatching([&](const Json& m) { return matches(m.value("id", "")); });
    }
    // The state messages the phone has been sent so far.
    std::vector<Json> states() {
        std::vector<Json> all;
        for (const auto& e : phone->events("ev", "message")) {
            const auto m = Json::parse(e["text"].get<std::string>(), nullptr, false);
            if (m.is_object() && m.value("type", "") == "state") all.push_back(m);
        }
        return all;
    }
    std::optional<Json> stateMatching(const std::function<bool(const Json&)>& matches) {
        std::optional<Json> found;
        const bool seen = until([&] {
            for (const auto& m : states())
                if (matches(m)) found = m;
            if (found) return true;
            // One more state test (a little past its time, whatever the rounding).
            companionTime.advance(Companion::statePeriod + 0.001);
            return false;
        });
        return seen ? found : std::nullopt;
    }
    // The coordinator started and a session open, its dashboard announced.
    void openSession() {
        auto& c = *round->coordinator;
        c.start();
        round->main.runUntilIdle();
        c.companionSide().toggle();
        ASSERT_TRUE(c.companionSide().channel()) << round->model->notice().value_or("");
        ASSERT_TRUE(until([&] { return !dashboard.empty(); }));
    }
    // The companion on, the phone paired and its request sent.
    void pairAndAsk(const std::string& asked) {
        openSession();
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        phone = std::make_unique<NodeScript>(
            NodeScript::Setup{.script = ToviTesting::sourcePath("tools/node/ws-peer/phone.mjs")});
        ASSERT_TRUE(phone->command({{"op", "connect"}, {"dashboard", dashboard}}));
        ASSERT_TRUE(phone->waitFor("text", R"({"type":"paired"})"));
        round->returned.reset();
        ASSERT_TRUE(phone->command({{"op", "send"}, {"text", Json{{"type", "prompt"}, {"text", asked}}.dump()}}));
    }
    // The phone answers the card `id` ("approve" or "decline") once the
    // host would take it: the card has been on the phone half a second.
    void answer(const std::string& type, const std::string& id) {
        ASSERT_TRUE(phone->command({{"op", "answer"}, {"type", type}, {"id", id}}));
    }
};

}  // namespace ToviKit::CoordinatorTesting
