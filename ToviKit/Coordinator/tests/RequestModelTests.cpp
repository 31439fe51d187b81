#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ToviKit/Coordinator/tests/CoordinatorDesk.h"
#include "ToviKit/ModelChoice/ModelSide.h"
#include "ToviKit/ServerSide/ServerSide.h"
#include "ToviModels/Backends/ScriptedBackend.h"

namespace ToviKit {
namespace {

using CoordinatorTesting::Desk;
using CoordinatorTesting::DeskParts;
using Source = Coordinator::Source;

const std::string scripted = "what is 12 times 7";

std::shared_ptr<ToviCore::ModelBackend> named(const std::string& label) {
    return std::make_shared<ToviModels::ScriptedBackend>(std::vector<ToviModels::ScriptedBackend::Step>{}, 0, 0, label);
}

// A desk whose chosen model is "Chosen" and whose one scripted request has
// the model "Own"; the engine's calls from the choice on.
struct ModelDesk : Desk {
    explicit ModelDesk(ToviSettings settings = granted())
        : Desk(std::move(settings), std::make_shared<MemorySecrets>(),
               DeskParts{.requestModel = [](const std::string& request) {
                   return request == scripted ? named("Own") : nullptr;
               }}) {
        makeBackend = [](const ToviSettings&) { return named("Chosen"); };
        coordinator->models().installBackend();
    }
    // The engine's calls for one request, once `count` of them were made.
    std::vector<std::string> callsFor(const std::string& text, Source source, bool addressed, std::size_t count) {
        const auto before = engine->calls().size();
        EXPECT_EQ(handle(text, source, addressed), "submitted");
        pump();
        EXPECT_TRUE(engine->waitForCalls(before + count));
        const auto calls = engine->calls();
        return {calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()};
    }
};

// Whatever way a request came, the model its task runs on is chosen in one
// place: words with a model of their own run on it for that task only and
// the chosen model is put back after it; every other request runs on the
// chosen model as the engine has it.
TEST(CoordinatorRequestModel, IsChosenAlikeForEverySource) {
    struct Case {
        const char* name;
        Source source;
        bool addressed;
        std::string text;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {"typed, with its own model", Source::typed, false, scripted, {"swap Own", "run " + scripted, "swap Chosen"}},
        {"typed", Source::typed, false, "write a note", {"run write a note"}},
        {"spoken, with its own model", Source::voice, true, scripted, {"swap Own", "run " + scripted, "swap Chosen"}},
        {"spoken", Source::voice, true, "write a note", {"run write a note"}},
        {"a rule's, with its own model", Source::rule, true, scripted, {"swap Own", "run " + scripted, "swap Chosen"}},
        {"a rule's", Source::rule, true, "write a note", {"run write a note"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModelDesk desk;
        ASSERT_EQ(desk.engine->calls(), std::vector<std::string>{"swap Chosen"}) << "the choice is in the engine";
        EXPECT_EQ(desk.callsFor(c.text, c.source, c.addressed, c.calls.size()), c.calls);
    }
}

// A model chosen after the request was queued is the one put back after it.
TEST(CoordinatorRequestModel, PutsBackTheModelChosenMeanwhile) {
    ModelDesk desk;
    EXPECT_EQ(desk.handle(scripted), "submitted");
    desk.makeBackend = [](const ToviSettings&) { return named("Chosen later"); };
    desk.coordinator->models().installBackend();
    desk.pump();
    ASSERT_TRUE(desk.engine->waitForCalls(5));
    EXPECT_EQ(desk.engine->calls(), (std::vector<std::string>{"swap Chosen", "swap Chosen later", "swap Own",
                                                              "run " + scripted, "swap Chosen later"}));
}

// The window names the model that answers: a request's own model while its
// task runs, the chosen one again after it; a request on the chosen model
// changes nothing.
TEST(CoordinatorRequestModel, TheWindowNamesTheModelThatAnswers) {
    ModelDesk desk;
    desk.pump();
    ASSERT_EQ(desk.model->modelLabel(), "Chosen");
    std::vector<std::string> shown;
    auto watch = desk.model->modelLabel.observe([&] { shown.push_back(desk.model->modelLabel()); });
    (void)desk.callsFor(scripted, Source::typed, false, 3);
    desk.pump();
    EXPECT_EQ(shown, (std::vector<std::string>{"Own", "Chosen"}));
    shown.clear();
    (void)desk.callsFor("write a note", Source::typed, false, 1);
    desk.pump();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(desk.model->modelLabel(), "Chosen");
}

// The window names the own server's address as the app's GPU tunnel only
// when the app has one there: its models script, or the shared server's
// connection (which the account's shared server is).
TEST(CoordinatorRequestModel, TheOwnServerIsTheTunnelOnlyWhereTheAppHasOne) {
    Desk withScript;
    EXPECT_TRUE(withScript.model->ownServerTunnel());
    EXPECT_FALSE(withScript.model->sharedServer()) << "no shared server's connection";
    Desk without(Desk::granted(), std::make_shared<MemorySecrets>(),
                 DeskParts{.modelsScript = [] { return std::optional<ToviPlatform::Files::Path>(); }});
    EXPECT_FALSE(without.model->ownServerTunnel());
    EXPECT_FALSE(without.model->sharedServer());
}

// The request's own model needs no model server: with the own server
// chosen and off, it runs at once where every other request is refused.
TEST(CoordinatorRequestModel, AnOwnModelWaitsForNoServer) {
    ToviSettings settings = Desk::granted();
    settings.provider = ToviUI::UIProvider::selfHosted;
    settings.baseURL = MonitorTesting::ownServer;
    ModelDesk desk(settings);
    auto& monitor = desk.coordinator->server().monitor();
    monitor.configure(desk.coordinator->settings(), true);
    desk.pump();
    ASSERT_TRUE(desk.model->modelServer().asDown());
    EXPECT_EQ(desk.callsFor(scripted, Source::typed, false, 3),
              (std::vector<std::string>{"swap Own", "run " + scripted, "swap Chosen"}));
    EXPECT_FALSE(desk.model->notice()) << "no word of the server";
}

}  // namespace
}  // namespace ToviKit
