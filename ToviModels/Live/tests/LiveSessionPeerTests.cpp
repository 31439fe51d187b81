// Whole live turns against the Node loopback peer playing a duplex server,
// on real time with short options.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ToviModels/Live/GeminiLiveDialect.h"
#include "ToviModels/Live/OmniDuplexDialect.h"
#include "ToviModels/Live/WebSocketLive.h"
#include "ToviModels/Live/tests/LiveSessionFixture.h"
#include "ToviTesting/WebSocketPeer.h"

using namespace LiveSessionTesting;
using ToviTesting::WebSocketPeer;
using Json = nlohmann::json;

namespace {

// The periods are short because these tests wait in real time: with 0.2 a second has room for
// about five frames. The two 20-second limits leave a slow machine enough time for the peer to
// answer.
LiveOptions shortOptions(LiveActions actions) {
    LiveOptions options = LiveOptions::standard("m", actions);
    options.framePeriod = 0.2;
    options.quietSeconds = 0.2;
    options.responseTimeout = 20;
    options.connectTimeout = 20;
    options.drainTimeout = 1;
    return options;
}

// Joins a real LiveModelSession to the peer process. `peer` is declared first and so destroyed
// last, which leaves the session a server to close against. A future from turn() must be declared
// after the PeerTurn: its destructor waits for the turn, which uses this object.
struct PeerTurn {
    WebSocketPeer peer;
    std::shared_ptr<TestFrames> frames = std::make_shared<TestFrames>();
    std::shared_ptr<LiveModelSession> session;
    std::vector<ToviCore::ToolCall> calls;
    std::mutex lock;

    explicit PeerTurn(LiveActions actions, std::optional<ToviCore::CompactReply> compact = std::nullopt,
                      std::unique_ptr<LiveDialect> dialect = std::make_unique<OmniDuplexDialect>()) {
        ToviCore::SessionConfig config;
        config.system = "SYSTEM";
        config.tools = {ToviCore::ToolSpec{.name = "computer", .description = "acts", .parameters = "{}"}};
        config.compact = std::move(compact);
        const std::string url = peer.url();
        session = std::make_shared<LiveModelSession>(
            "Live · m", std::move(dialect), shortOptions(actions), config, frames,
            [url] { return std::make_shared<WebSocketLive>(url, ToviPlatform::Http::Headers{}); });
    }
    // Messages of one "type" the peer has received.
    std::vector<Json> received(const std::string& type) {
        std::vector<Json> out;
        for (const auto& text : peer.messages()) {
            // With exceptions turned off a text that is not JSON comes back as discarded and is
            // skipped.
            auto message = Json::parse(text, nullptr, false);
            if (!message.is_discarded() && message.value("type", "") == type) out.push_back(message);
        }
        return out;
    }
    // Waits for a message of `type` (that `also` accepts) after event `from`.
    bool waitFor(const std::string& type, const std::function<bool(const Json&)>& also = {}, std::size_t from = 0) {
        return peer
            .waitFor(
                [&](const Json& e) {
                    if (e.value("ev", "") != "message") return false;
                    auto message = Json::parse(e.value("text", ""), nullptr, false);
                    return !message.is_discarded() && message.value("type", "") == type && (!also || also(message));
                },
                from)
            .has_value();
    }
    // Waits for `n` pictures, one after the other.
    bool waitForFrames(int n) {
        // Each round starts at the log's present end, so an earlier picture is not counted again
        // and n rounds need n new ones. Appends without "video_frames" do not count.
        for (int i = 0; i < n; ++i)
            if (!waitFor(
                    "input_audio_buffer.append", [](const Json& m) { return m.contains("video_frames"); },
                    peer.count()))
                return false;
        return true;
    }
    std::future<TurnResult> turn(const std::string& request, ToolResult result) {
        // Runs the turn on its own thread, since the test has to play the server meanwhile. Every
        // tool call gets the same `result`. `calls` needs the lock only until the future is ready.
        return std::async(std::launch::async, [this, request, result] {
            return session->turn(
                {LLMPart::text(request)}, [](const SessionEvent&) {},
                [this, result](const ToviCore::ToolCall& call) {
                    std::lock_guard<std::mutex> guard(lock);
                    calls.push_back(call);
                    return result;
                },
                nullptr);
        });
    }
    void say(const Json& message) { ASSERT_TRUE(peer.send(message.dump())); }
};

}  // namespace

// The turn spans two responses: r1 makes the call, and r2 speaks after the result.
TEST(LiveSessionPeer, AToolCallClicksItsResultGoesBackAndFramesFlowWhileTheTurnRuns) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    PeerTurn t(LiveActions::tools);
    auto result = t.turn("Click OK", ToolResult{.ok = true, .text = "clicked", .image = std::string("\xFF\xD8pic")});
    ASSERT_TRUE(t.peer.waitForEvent("open"));
    t.say({{"type", "session.created"}, {"capabilities", {{"tool_mode", "auto"}}}});
    ASSERT_TRUE(t.waitFor("input.text.append"));
    EXPECT_EQ(t.received("input.text.append")[0]["text"], "Click OK");
    ASSERT_TRUE(t.received("session.update")[0].contains("tools"));
    t.say({{"type", "response.created"}, {"response", {{"id", "r1"}}}});
    t.say({{"type", "response.function_call_arguments.done"},
           {"call_id", "c1"},
           {"name", "computer"},
           {"response_id", "r1"},
           {"arguments", R"({"actions":[{"do":"click","id":1}]})"}});
    // The result has to go back while r1 is still open: its "response.done" is sent only further
    // down.
    ASSERT_TRUE(t.waitFor("conversation.item.create"));
    const auto item = t.received("conversation.item.create")[0]["item"];
    EXPECT_EQ(item["call_id"], "c1");
    // The output is the result's text alone; the bytes of its image must not appear in it.
    EXPECT_EQ(item["output"], "clicked");
    // Frames while the turn runs, about one a period.
    ASSERT_TRUE(t.waitForFrames(3));
    t.say({{"type", "response.done"}});
    t.say({{"type", "response.created"}, {"response", {{"id", "r2"}}}});
    t.say({{"type", "response.output_text.delta"}, {"delta", "Clicked OK."}});
    t.say({{"type", "response.done"}});
    ASSERT_TRUE(ToviTesting::settles(result));
    const auto turned = result.get();
    EXPECT_EQ(turned.text, "Clicked OK.");
    // One for r1, which only called the tool, and one for r2, which gave the words.
    EXPECT_EQ(turned.modelCalls, 2);
    ASSERT_EQ(t.calls.size(), 1u);
    EXPECT_EQ(t.calls[0].arguments, R"({"actions":[{"do":"click","id":1}]})");
    // Taken after the turn has ended. One frame may still have been on its way to the peer at this
    // moment, hence the allowance of one below; a frame task that kept running would exceed it.
    const std::size_t atEnd = t.received("input_audio_buffer.append").size();
    t.session.reset();  // sends the close and joins the frame task
    // Waiting for the close makes the peer's log complete, so the counts that follow are final.
    ASSERT_TRUE(t.peer.waitForEvent("close"));
    EXPECT_LE(t.received("input_audio_buffer.append").size(), atEnd + 1);
    EXPECT_EQ(t.received("session.close").size(), 1u);
}

// The model is given no tools and writes its actions as JSON text. The session must build the call
// from that text and return the result as text.
TEST(LiveSessionPeer, TextActionsBecomeOneLiveCallAndItsResultGoesBackAsText) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    PeerTurn t(LiveActions::text, ToviCore::CompactReply{.system = "COMPACT", .schema = "{}", .toolName = "computer"});
    auto result = t.turn("Click OK", ToolResult{.ok = true, .text = "clicked"});
    ASSERT_TRUE(t.peer.waitForEvent("open"));
    t.say({{"type", "session.created"}});
    ASSERT_TRUE(t.waitFor("input.text.append"));
    EXPECT_FALSE(t.received("session.update")[0].contains("tools"));
    // The compact reply's own instructions replace "SYSTEM".
    EXPECT_EQ(t.received("session.update")[0]["instructions"], "COMPACT");
    t.say({{"type", "response.created"}, {"response", {{"id", "r1"}}}});
    // The JSON is cut in the middle of the "reply" string, so neither delta can be parsed alone;
    // the call can come only from the two joined.
    t.say({{"type", "response.output_text.delta"}, {"delta", R"({"actions":[{"do":"click","id":1}],"reply":")"}});
    t.say({{"type", "response.output_text.delta"}, {"delta", R"(Clicking."})"}});
    t.say({{"type", "response.done"}});
    // The request was an "input.text.append" too, so the type alone would match at once. The check
    // on the text picks out the result.
    ASSERT_TRUE(t.waitFor("input.text.append", [](const Json& m) { return m["text"] == "Result:\nclicked"; }));
    t.say({{"type", "response.created"}, {"response", {{"id", "r2"}}}});
    t.say({{"type", "response.output_text.delta"}, {"delta", R"({"reply":"Done."})"}});
    t.say({{"type", "response.done"}});
    ASSERT_TRUE(ToviTesting::settles(result));
    // Only the value of "reply" becomes the turn's text, not the JSON around it.
    EXPECT_EQ(result.get().text, "Done.");
    ASSERT_EQ(t.calls.size(), 1u);
    // The server gave no call id, so the session makes one: "live_" has 5 characters and 8 more
    // follow, 13 in all.
    EXPECT_TRUE(t.calls[0].id.rfind("live_", 0) == 0 && t.calls[0].id.size() == 13) << t.calls[0].id;
    // The reply that came with the action travels in the same call, as a "done" action after the
    // click.
    EXPECT_EQ(t.calls[0].arguments, R"({"actions":[{"do":"click","id":1},{"do":"done","text":"Clicking."}]})");
}

TEST(LiveSessionPeer, ADuplexInteractionsModelOpensAConnectionPerTurnCarryingTheRequest) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    PeerTurn t(LiveActions::tools, std::nullopt, std::make_unique<GeminiLiveDialect>("gemini-duplex-1"));
    // Counts from 1, so instructionsOf(2) belongs to the second turn. With fewer requests it gives
    // an empty string, and the comparisons below then fail instead of reading past the end.
    const auto instructionsOf = [&](std::size_t n) {
        std::vector<std::string> out;
        for (const auto& text : t.peer.messages()) {
            auto m = Json::parse(text, nullptr, false);
            if (!m.is_discarded() && m.value("event_type", "") == "interaction.create")
                out.push_back(m["system_instruction"].get<std::string>());
        }
        return out.size() >= n ? out[n - 1] : std::string();
    };
    for (const std::string request : {"Open Mail", "Open Notes"}) {
        // Taken before the turn starts. Without it the second round would be satisfied by the
        // first round's open, request and close.
        const std::size_t from = t.peer.count();
        auto result = t.turn(request, ToolResult{.ok = true, .text = "x"});
        ASSERT_TRUE(t.peer.waitForEvent("open", from));
        ASSERT_TRUE(t.peer
                        .waitFor(
                            [&](const Json& e) {
                                return e.value("ev", "") == "message" &&
                                       e.value("text", "").find("interaction.create") != std::string::npos;
                            },
                            from)
                        .has_value());
        t.say({{"event_type", "interaction.created"}});
        // No message marks the end of the answer here; the turn must finish by itself after the
        // words.
        t.say({{"event_type", "output.transcript.delta"}, {"text", request + " done."}});
        ASSERT_TRUE(ToviTesting::settles(result));
        EXPECT_EQ(result.get().text, request + " done.");
        ASSERT_TRUE(t.peer.waitForEvent("close", from));  // its connection ends with the turn
    }
    const std::string first = instructionsOf(1);
    const std::string second = instructionsOf(2);
    // The first turn has nothing to look back on, so its instructions are exactly the system text
    // and the request.
    EXPECT_EQ(first, "SYSTEM\n\nThe request:\nOpen Mail");
    EXPECT_TRUE(second.ends_with("\n\nThe request:\nOpen Notes")) << second;
    // A new connection knows nothing of the last one, so the second request must bring the earlier
    // exchange along, both the person's words and the answer.
    EXPECT_NE(second.find("Person: Open Mail\nYou: Open Mail done."), std::string::npos) << second;
    // The request travels only inside the instructions; it must not be sent a second time as text.
    for (const auto& text : t.peer.messages()) EXPECT_EQ(text.find("input.text.append"), std::string::npos);
}

TEST(LiveSessionPeer, AModelThatTalksWhileASlowToolCallRunsDoesNotFailTheTask) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    PeerTurn t(LiveActions::tools);
    // Two floods of 6,000 make 12,000 messages. The tool returns once `pushed` reaches 3 + 2 *
    // 6,000 = 12,003; the 3 stand for the session's creation, the response's start and the call,
    // all sent before the floods.
    constexpr int kTalk = 6000;  // of each kind: more than the 4,096 events a queue holds
    auto result = std::async(std::launch::async, [&] {
        return t.session->turn(
            {LLMPart::text("Click OK")}, [](const SessionEvent&) {},
            [&](const ToviCore::ToolCall& call) {
                {
                    std::lock_guard<std::mutex> guard(t.lock);
                    t.calls.push_back(call);
                }
                // A slow action: it ends once everything the model said meanwhile has come in.
                EXPECT_TRUE(ToviTesting::eventually([&] { return t.session->snapshot().pushed >= 3 + 2 * kTalk; }));
                return ToolResult{.ok = true, .text = "clicked"};
            },
            nullptr);
    });
    ASSERT_TRUE(t.peer.waitForEvent("open"));
    t.say({{"type", "session.created"}});
    ASSERT_TRUE(t.waitFor("input.text.append"));
    t.say({{"type", "response.created"}, {"response", {{"id", "r1"}}}});
    t.say({{"type", "response.function_call_arguments.done"},
           {"call_id", "c1"},
           {"name", "computer"},
           {"response_id", "r1"},
           {"arguments", "{}"}});
    // The floods may start only when the tool is running, since the test is about events that pile
    // up while nobody takes them.
    ASSERT_TRUE(ToviTesting::eventually([&] {
        std::lock_guard<std::mutex> guard(t.lock);
        return !t.calls.empty();
    }));
    ASSERT_TRUE(t.peer.command({{"op", "flood"}, {"count", kTalk}, {"text", R"({"type":"response.audio.delta"})"}}));
    ASSERT_TRUE(t.peer.command(
        {{"op", "flood"}, {"count", kTalk}, {"text", R"({"type":"response.output_text.delta","delta":"."})"}}));
    // Arrives only after the tool has returned, and so after both floods have come in.
    ASSERT_TRUE(t.waitFor("conversation.item.create"));
    t.say({{"type", "response.done"}});
    t.say({{"type", "response.created"}, {"response", {{"id", "r2"}}}});
    t.say({{"type", "response.output_text.delta"}, {"delta", "Clicked OK."}});
    t.say({{"type", "response.done"}});
    ASSERT_TRUE(ToviTesting::settles(result));
    const auto turned = result.get();  // throws if the flood had closed the connection
    // The dots belong to r1 and the last words to r2, and the turn's text joins them: 6,000 + 11 =
    // 6,011 characters. The audio deltas add nothing to it.
    EXPECT_EQ(turned.text, std::string(kTalk, '.') + "Clicked OK.") << "not a word lost";
    EXPECT_EQ(turned.modelCalls, 2);
    EXPECT_TRUE(t.session->snapshot().connected);
}

// The source is blocked before the turn starts, so its very first question hangs.
TEST(LiveSessionPeer, AFrameSourceThatNeverReturnsDoesNotHoldTheSessionsEnd) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    PeerTurn t(LiveActions::tools);
    t.frames->block(true);
    auto result = t.turn("Say hi", ToolResult{.ok = true, .text = "x"});
    ASSERT_TRUE(t.peer.waitForEvent("open"));
    t.say({{"type", "session.created"}});
    ASSERT_TRUE(t.waitFor("input.text.append"));
    ASSERT_TRUE(t.frames->waitAsked(1));  // and it does not answer
    t.say({{"type", "response.created"}, {"response", {{"id", "r1"}}}});
    t.say({{"type", "response.output_text.delta"}, {"delta", "Hi."}});
    t.say({{"type", "response.done"}});
    ASSERT_TRUE(ToviTesting::settles(result));
    EXPECT_EQ(result.get().text, "Hi.");
    t.session.reset();  // sends the close and ends its frame task
    // Still 0 right after the reset, so the session ended while the source was inside its call.
    // The source gives up by itself after kGuard, so a reset that waited for it would show 1 here.
    EXPECT_EQ(t.frames->answered(), 0) << "the end did not wait for the source";
    ASSERT_TRUE(t.peer.waitForEvent("close"));
    EXPECT_EQ(t.received("session.close").size(), 1u);
    // The source is released only after the session is gone. waitAnswered() then sees the held
    // call through, so the last check covers a picture that came too late; before the release it
    // would prove nothing.
    t.frames->block(false);
    ASSERT_TRUE(t.frames->waitAnswered(1));
    EXPECT_TRUE(t.received("input_audio_buffer.append").empty()) << "no frame went out";
}
