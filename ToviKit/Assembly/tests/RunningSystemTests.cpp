// The running system on the simulated desktop: a request runs through the
// engine, the real perceiver and the safety gate to a sealed record that the
// history keeps on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "ToviAct/Apps/AppIndex.h"
#include "ToviAgent/Records/TaskHistory.h"
#include "ToviAX/Registry/AXElementRegistry.h"
#include "ToviKit/Assembly/ModelPick.h"
#include "ToviKit/Assembly/RunningSystem.h"
#include "ToviKit/Assembly/tests/TaskDesk.h"
#include "ToviModels/Backends/ScriptedBackend.h"
#include "ToviKit/LiveModels/PerceiverFrames.h"
#include "ToviModels/Codex/CodexBackend.h"
#include "ToviModels/Live/LiveBackend.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviTesting/WebSocketPeer.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/System/Files.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

namespace ToviKit {
namespace {

// Answers nothing; no test here asks the person.
class SilentPerson : public ToviCore::UserLink {
public:
    bool confirm(const ToviCore::ConfirmRequest&, const std::shared_ptr<ToviCore::CancelToken>&) override {
        return false;
    }
    std::optional<std::string> ask(const std::string&, const std::shared_ptr<ToviCore::CancelToken>&) override {
        return std::nullopt;
    }
    void say(const std::string& sentence) override { said.push_back(sentence); }
    std::vector<std::string> said;
};

struct Assembled {
    ToviCore::ManualClock clock{100};
    ToviSense::SeenScheduler scheduler{clock, clock};
    ToviPlatform::Testing::TemporaryFolder home{"tovi-kit"};
    std::unique_ptr<ToviSim::SimDesktop> sim;
    std::unique_ptr<ToviPlatform::ScopedDesktop> scoped;
    std::unique_ptr<RunningSystem> system;
    std::vector<std::string> events;
    std::mutex lock;

    Assembled(const std::string& scene, std::vector<ToviModels::ScriptedBackend::Step> replies)
        : Assembled(ToviSim::Library::named(scene), std::move(replies)) {}
    Assembled(ToviSim::Scene scene, std::vector<ToviModels::ScriptedBackend::Step> replies)
        : Assembled(std::move(scene), Model{std::make_shared<ToviModels::ScriptedBackend>(std::move(replies))}) {}
    struct Model {
        std::shared_ptr<ToviCore::ModelBackend> backend;
    };
    Assembled(ToviSim::Scene scene, Model model) {
        ToviAX::AXElementRegistry::shared().clear();
        sim = std::make_unique<ToviSim::SimDesktop>(clock, std::move(scene));
        scoped = std::make_unique<ToviPlatform::ScopedDesktop>(sim->desktop());
        ToviAgent::EngineSettings settings;
        settings.maxSeconds = 0;
        system = std::make_unique<RunningSystem>(RunningSystem::Setup{
            .backend = std::move(model.backend),
            .user = std::make_shared<SilentPerson>(),
            .storeFolder = home.path() / "Tovi",
            .settings = settings,
            .clock = clock,
            .sleeper = clock,
            .wall = clock,
            .readsPictures = false,
            .scheduler = &scheduler,
            .onEvent =
                [this](const ToviAgent::AgentEvent& event) {
                    std::lock_guard guard(lock);
                    events.push_back(std::holds_alternative<ToviAgent::AgentEvent::TaskFinished>(event.value)
                                         ? "finished"
                                         : "event");
                },
        });
    }
    ~Assembled() {
        system.reset();
        ToviAX::AXElementRegistry::shared().clear();
    }
};

// The installed apps are read in the background from the start, before any
// request asks for an app.
TEST(RunningSystem, ReadsTheInstalledAppsFromItsStart) {
    auto scene = ToviSim::Library::named("editor");
    scene.addApp(ToviSim::AppSpec::make("Zanzibar Atlas", "com.example.zanzibar", "zanzibar")).running = false;
    Assembled a(std::move(scene), std::vector<ToviModels::ScriptedBackend::Step>{});
    ASSERT_TRUE(ToviAct::AppIndex::shared().waitUntilIdle(60));
    const auto names = ToviAct::AppIndex::shared().cachedInstalledNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Zanzibar Atlas"), names.end());
}

TEST(RunningSystem, ATextReplyRunsToASealedRecordTheHistoryKeeps) {
    Assembled a("editor", {ToviModels::ScriptedBackend::Step::text("The document is empty.")});
    const auto record = a.system->run("what does the document say");
    EXPECT_EQ(record.state, ToviAgent::TaskState::done);
    EXPECT_EQ(record.reply, "The document is empty.");
    a.system->flush();
    // A second store over the same folder reads the record back from disk.
    ToviAgent::HistoryStore again(a.home.path() / "Tovi");
    const auto kept = again.list();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].id, record.id);
    EXPECT_EQ(kept[0].text, "what does the document say");
    EXPECT_EQ(kept[0].reply, "The document is empty.");
    std::lock_guard guard(a.lock);
    EXPECT_EQ(std::count(a.events.begin(), a.events.end(), "finished"), 1);
    // The request's ledger is closed with it.
    EXPECT_FALSE(a.system->gate().taskOpen());
}

// One reply that ends the task inside its own call.
ModelScript endsInItsCall() {
    using Step = ToviModels::ScriptedBackend::Step;
    return {
        .scene = "editor",
        .request = "is the report open",
        .replies = {Step::streamed({R"({"do":"done","summary":"The report is open."})"})},
    };
}

// A reply that ends the task inside its own call brings its usage twice, in
// the stream and in the model call's event: its tokens are counted once.
TEST(RunningSystem, AReplyEndingTheTaskInItsCallCountsItsTokensOnce) {
    const ModelScript script = endsInItsCall();
    Testing::TaskDesk desk(script);
    const auto record = desk.system->run(script.request);
    EXPECT_EQ(record.state, ToviAgent::TaskState::done) << record.reply;
    EXPECT_EQ(record.reply, "The report is open.");
    EXPECT_EQ(record.timings.modelCalls, 1);
    // The scripted model reports 100 tokens in and 10 out for each call.
    EXPECT_EQ(record.timings.inputTokens, 100);
    EXPECT_EQ(record.timings.outputTokens, 10);
}

// A script played for the person is no model: its task counts no tokens,
// so no row shows tokens a model never reported.
TEST(RunningSystem, AScriptPlayedForThePersonCountsNoTokens) {
    const ModelScript script = endsInItsCall();
    Testing::TaskDesk desk(script, {}, ToviUI::UIAutonomy::balanced, {}, nullptr, 250, false,
                           ModelPick::played(script));
    const auto record = desk.system->run(script.request);
    EXPECT_EQ(record.state, ToviAgent::TaskState::done) << record.reply;
    EXPECT_EQ(record.timings.modelCalls, 1);
    EXPECT_EQ(record.timings.inputTokens, 0);
    EXPECT_EQ(record.timings.outputTokens, 0);
    const auto scene = ModelPick::sceneScript("settings", "set the output volume to 80");
    ASSERT_TRUE(scene);
    const auto* played = dynamic_cast<const ToviModels::ScriptedBackend*>(scene.get());
    ASSERT_TRUE(played);
    ToviCore::LLMUsage usage{1, 1, 1};
    played->client->stream(
        {},
        [&](const ToviCore::LLMEvent& event) {
            if (const auto* done = event.asDone()) usage = done->usage;
        },
        nullptr);
    EXPECT_EQ(usage, ToviCore::LLMUsage{}) << "a scene's script reports no tokens either";
}

// Typed text may be a password: the history on disk keeps no trace of it
// unless the person chose to keep typed text there.
TEST(RunningSystem, TheHistoryKeepsTypedTextOnlyWhenAskedTo) {
    using Step = ToviModels::ScriptedBackend::Step;
    const std::string secret = "Zq7-hunter2-Vx";
    for (const bool keeps : {false, true}) {
        SCOPED_TRACE(keeps ? "kept" : "redacted");
        const ModelScript script{
            .scene = "editor",
            .request = "type " + secret,
            .replies = {Step::streamed({R"({"do":"type","text":")" + secret + R"("})"}), Step::text("Typed it.")},
        };
        Testing::TaskDesk desk(script, {}, ToviUI::UIAutonomy::balanced, {}, nullptr, 250, keeps);
        const auto record = desk.system->run(script.request);
        ASSERT_FALSE(record.steps.empty()) << record.kind << ": " << record.reply;
        EXPECT_EQ(record.steps.back().action, "type");
        EXPECT_TRUE(record.steps.back().ok) << record.steps.back().message;
        desk.system->flush();
        const auto read = ToviPlatform::Files::read(desk.system->history().url());
        ASSERT_TRUE(read.ok());
        ASSERT_NE(read.data.find(record.id), std::string::npos) << "the history keeps the task";
        EXPECT_EQ(read.data.find(secret) != std::string::npos, keeps) << read.data;
        EXPECT_EQ(read.data.find("hunter2") != std::string::npos, keeps) << read.data;
    }
}

// Two windows of one app, the first in front.
ToviSim::Scene twoNotes() {
    auto scene = ToviSim::Scene::standard();
    auto& app = scene.addApp(ToviSim::AppSpec::make("Notes", "com.apple.Notes", "notes"));
    app.frontmost = true;
    app.addWindow(ToviSim::WindowSpec::make("Groceries", ToviPlatform::makeRect(100, 100, 600, 400), "groceries"));
    app.addWindow(ToviSim::WindowSpec::make("Ideas", ToviPlatform::makeRect(200, 150, 600, 400), "ideas"));
    return scene;
}

// The key of the app's window nearest the front.
std::string frontWindow(const ToviSim::SimDesktop& sim, const std::string& app) {
    for (const auto& w : sim.windowsFrontToBack())
        if (w.pid == sim.pidOf(app) && w.layer == 0) return w.key;
    return "";
}

TEST(RunningSystem, AWindowSwitchIsRoutedThroughTheGateToTheDesktop) {
    Assembled a(twoNotes(), std::vector<ToviModels::ScriptedBackend::Step>{});
    ASSERT_EQ(frontWindow(*a.sim, "notes"), "groceries");
    const auto record = a.system->run("switch to the other window");
    EXPECT_EQ(record.state, ToviAgent::TaskState::done) << record.reply;
    ASSERT_FALSE(record.steps.empty()) << record.kind << ": " << record.reply;
    EXPECT_EQ(record.steps[0].gate, "allow");
    EXPECT_TRUE(record.steps[0].ok) << record.steps[0].message;
    EXPECT_EQ(frontWindow(*a.sim, "notes"), "ideas");
}

// The ChatGPT plan: the fake Codex program of the model tests, run as a
// real child, calls the computer tool; the engine acts on the simulated
// desktop and answers the call.
TEST(RunningSystem, TheChatGPTPlansToolCallsActOnTheDesktop) {
    ToviPlatform::Testing::TemporaryFolder home{"tovi-codex-home"};
    std::filesystem::create_directories(home.path() / ".local/bin");
    const auto program = home.path() / ".local/bin/codex";
    std::filesystem::copy_file(TOVI_FAKE_CODEX, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const char* scenario = R"({"turns":[[
        {"call":{"threadId":"$thread","turnId":"$turn","callId":"c1","tool":"computer",
                 "arguments":{"actions":[{"do":"open","target":"TextEdit"}]}}},
        {"send":{"method":"item/completed","params":{"threadId":"$thread","turnId":"$turn",
                 "item":{"type":"agentMessage","text":"Opened TextEdit."}}}},
        {"send":{"method":"turn/completed","params":{"threadId":"$thread","turn":{"id":"$turn","status":"completed"}}}}]]})";
    ToviPlatform::Files::writeAtomic(home.path() / "fake-codex.json", scenario);
    const ToviModels::CodexLocator::Surroundings around{
        .home = home.path().string(), .environment = {{"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}}};
    auto backend =
        ToviModels::CodexBackend::make(ToviCore::ModelChoice{}, ToviModels::CodexBackend::realTransport(around));
    Assembled a(ToviSim::Library::named("editor"), Assembled::Model{backend});
    auto running =
        ToviTesting::runAsync([&] { return a.system->run("tell me what the report says about the budget"); });
    // The desktop settles on the manual clock; the model answers in real time.
    ASSERT_TRUE(ToviTesting::eventually(a.clock, [&] {
        if (running.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) return true;
        a.clock.advance(0.05);
        return false;
    }));
    const auto record = running.get();
    EXPECT_EQ(record.state, ToviAgent::TaskState::done) << record.reply;
    EXPECT_EQ(record.reply, "Opened TextEdit.");
    ASSERT_FALSE(record.steps.empty()) << record.kind;
    EXPECT_TRUE(record.steps[0].ok) << record.steps[0].message;
    backend->shutdown();
}

// The live duplex back-end at the loopback peer: the peer's computer call
// acts on the simulated desktop, its result and the screenshot go back,
// frames flow while the turn runs, and the words end the task done.
// In text-actions mode the same goes as a one-object reply, the result as
// "Result:" text.
class LiveAtThePeer : public ::testing::TestWithParam<ToviModels::LiveActions> {};

TEST_P(LiveAtThePeer, TheModelsActionActsOnTheDesktop) {
    TOVI_SKIP_WITHOUT_WS_PEER();
    const bool asText = GetParam() == ToviModels::LiveActions::text;
    ToviTesting::WebSocketPeer peer;
    auto frames = std::make_shared<PerceiverFrames>();
    auto backend = ToviModels::LiveBackend::omni(peer.url(), "m", {}, GetParam(), frames);
    Assembled a(ToviSim::Library::named("editor"), Assembled::Model{backend});
    frames->bind(a.system->live()->perceiver());
    using Json = nlohmann::json;
    const auto received = [&](const std::string& type) {
        std::vector<Json> out;
        for (const auto& text : peer.messages()) {
            auto m = Json::parse(text, nullptr, false);
            if (!m.is_discarded() && m.value("type", "") == type) out.push_back(m);
        }
        return out;
    };
    // Frame ticks carry a second of silence; a result's picture a tenth.
    const auto ticks = [&] {
        std::size_t n = 0;
        for (const auto& m : received("input_audio_buffer.append")) n += m.value("audio", "").size() > 40000;
        return n;
    };
    const auto say = [&](const Json& m) { EXPECT_TRUE(peer.send(m.dump())); };
    auto running =
        ToviTesting::runAsync([&] { return a.system->run("tell me what the report says about the budget"); });
    int stage = 0;
    std::size_t ticksAtEnd = 0;
    ASSERT_TRUE(ToviTesting::eventually(a.clock, [&] {
        if (running.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) return true;
        if (stage == 0 && !peer.events("open").empty()) {
            say({{"type", "session.created"}, {"capabilities", {{"tool_mode", "auto"}}}});
            stage = 1;
        } else if (stage == 1 && !received("input.text.append").empty()) {
            say({{"type", "response.created"}, {"response", {{"id", "r1"}}}});
            if (asText) {
                say({{"type", "response.output_text.delta"},
                     {"delta", R"({"actions":[{"do":"open","target":"TextEdit"}],"reply":""})"}});
                say({{"type", "response.done"}});
            } else {
                say({{"type", "response.function_call_arguments.done"},
                     {"call_id", "c1"},
                     {"name", "computer"},
                     {"response_id", "r1"},
                     {"arguments", R"({"actions":[{"do":"open","target":"TextEdit"}]})"}});
            }
            stage = 2;
        } else if (stage == 2 && ticks() >= 2 &&
                   (asText ? received("input.text.append").size() >= 2
                           : !received("conversation.item.create").empty())) {
            if (!asText) say({{"type", "response.done"}});
            say({{"type", "response.created"}, {"response", {{"id", "r2"}}}});
            say({{"type", "response.output_text.delta"},
                 {"delta", asText ? R"({"reply":"Opened TextEdit."})" : "Opened TextEdit."}});
            say({{"type", "response.done"}});
            stage = 3;
        }
        a.clock.advance(0.05);
        return false;
    }));
    const auto record = running.get();
    ticksAtEnd = ticks();
    EXPECT_EQ(record.state, ToviAgent::TaskState::done) << record.reply;
    EXPECT_EQ(record.reply, "Opened TextEdit.");
    ASSERT_FALSE(record.steps.empty()) << record.kind;
    EXPECT_TRUE(record.steps[0].ok) << record.steps[0].message;
    if (asText) {
        const auto texts = received("input.text.append");
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[1]["text"].get<std::string>().rfind("Result:\n", 0), 0u) << texts[1]["text"];
        EXPECT_TRUE(received("conversation.item.create").empty());
    } else {
        const auto results = received("conversation.item.create");
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0]["item"]["call_id"], "c1");
        EXPECT_FALSE(results[0]["item"]["output"].get<std::string>().empty());
    }
    // The result's picture: a JPEG that decodes.
    bool picture = false;
    for (const auto& m : received("input_audio_buffer.append"))
        if (m.value("audio", "").size() < 40000 && m.contains("video_frames")) {
            auto jpeg = ToviPlatform::Crypto::base64Decode(m["video_frames"][0].get<std::string>());
            ASSERT_TRUE(jpeg && jpeg->size() > 2);
            EXPECT_EQ(jpeg->substr(0, 2), "\xFF\xD8");
            picture = true;
        }
    EXPECT_TRUE(picture);
    backend->shutdown();
    a.system.reset();  // the session goes with the engine: its frames stop
    EXPECT_LE(ticks(), ticksAtEnd + 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, LiveAtThePeer,
                         ::testing::Values(ToviModels::LiveActions::tools, ToviModels::LiveActions::text),
                         [](const auto& info) { return ToviCore::rawValue(info.param); });

}  // namespace
}  // namespace ToviKit
