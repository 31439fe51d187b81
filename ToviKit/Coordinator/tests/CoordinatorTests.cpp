// The request entry: what `handle` makes of a request in each state of the
// app (open question or card, listen mode, a task running, guide mode, the
// companion), the wake word, the queued jobs and their admission.
#include "ToviKit/Coordinator/ActionWiring.h"
#include "ToviKit/MachineSide/MachineSide.h"
#include "ToviKit/SettingsSide/SettingsSide.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/ServerSide/ServerSide.h"
#include "ToviKit/ModelChoice/ModelSide.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ToviPlatform/Data/FileURLs.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <future>
#include <set>

#include "ToviAgent/Records/tests/StoreTestSupport.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviKit/Backends/BackendFactory.h"
#include "ToviKit/ModelServer/ModelsScript.h"
#include "ToviKit/ModelServer/tests/MonitorDesk.h"
#include "ToviKit/Secrets/MemorySecrets.h"
#include "ToviModels/Backends/ScriptedBackend.h"
#include "ToviModels/Codex/CodexBackend.h"
#include "ToviModels/Codex/tests/CodexFakes.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviTesting/BoundedWaits.h"
#include "ToviUI/State/ToviRouter.h"
#include "ToviUI/State/UIScheduler.h"
#include "ToviKit/NotesHistory/NotesPage.h"
#include "ToviKit/Coordinator/tests/CoordinatorDesk.h"
#include "ToviKit/Coordinator/tests/VoiceDesk.h"

namespace ToviKit {
using CoordinatorTesting::Desk;
using CoordinatorTesting::DeskParts;
using CoordinatorTesting::FakeEngine;
using CoordinatorTesting::LiveDesk;
namespace {

using Source = Coordinator::Source;
using ToviUI::UIListenMode;

// --- The decision table -------------------------------------------------------

struct State {
    bool question = false;
    bool card = false;
    bool running = false;
    UIListenMode listen = UIListenMode::off;
    bool guide = false;
};

struct Case {
    const char* name;
    State state;
    const char* text;
    Source source = Source::typed;
    bool addressed = false;
    bool companion = false;
    const char* outcome;
    // The engine's calls made at once (steer, stop), joined by "; ".
    const char* calls = "";
};

std::string joinedCalls(const std::vector<std::string>& calls) { return ToviPlatform::Text::joined(calls, "; "); }

TEST(CoordinatorHandle, DecidesEachRequestByTheStateItMeets) {
    const Case cases[] = {
        {.name = "blank", .text = " \n\t ", .outcome = "ignored: empty"},
        {.name = "clinical",
         .state = {.question = true},
         .text = "Physician review: the chart",
         .outcome = "blocked: Type the physician review in Lanternfly on this Mac after ending other tasks, "
                    "recording, sharing and Guide."},
        {.name = "new task", .text = "write a note to Sam", .outcome = "submitted"},
        {.name = "reflex", .text = "open safari", .outcome = "actions: 1"},
        {.name = "volume", .text = "volume up", .outcome = "actions: 1"},
        {.name = "guide drops reflex", .state = {.guide = true}, .text = "open safari", .outcome = "submitted"},
        {.name = "stop phrase", .state = {.running = true}, .text = "stop", .outcome = "stop", .calls = "stop stopped"},
        {.name = "steer",
         .state = {.running = true},
         .text = "use the blue one",
         .outcome = "steered",
         .calls = "steer use the blue one"},
        {.name = "question answered", .state = {.question = true}, .text = "the blue one", .outcome = "answered"},
        {.name = "quick command is an answer",
         .state = {.question = true},
         .text = "open safari",
         .outcome = "answered"},
        {.name = "stop during a question",
         .state = {.question = true},
         .text = "stop",
         .source = Source::voice,
         .outcome = "stop",
         .calls = "stop stopped"},
        {.name = "unaddressed speech at a question",
         .state = {.question = true, .listen = UIListenMode::wakeWord},
         .text = "the blue one",
         .source = Source::voice,
         .outcome = "ignored: no wake word"},
        {.name = "card yes", .state = {.card = true, .running = true}, .text = "yes", .outcome = "control: confirmYes"},
        {.name = "card declined by words",
         .state = {.card = true, .running = true},
         .text = "not that file",
         .outcome = "steered",
         .calls = "steer not that file"},
        {.name = "wake word alone",
         .state = {.listen = UIListenMode::wakeWord},
         .text = "Lanternfly",
         .source = Source::voice,
         .outcome = "wake word"},
        {.name = "no wake word, window closed",
         .state = {.listen = UIListenMode::wakeWord},
         .text = "open safari",
         .source = Source::voice,
         .outcome = "ignored: no wake word"},
        {.name = "wake word then request",
         .state = {.listen = UIListenMode::wakeWord},
         .text = "Lanternfly open safari",
         .source = Source::voice,
         .outcome = "actions: 1"},
        {.name = "addressed speech skips the gate",
         .state = {.listen = UIListenMode::wakeWord},
         .text = "open safari",
         .source = Source::voice,
         .addressed = true,
         .outcome = "actions: 1"},
        {.name = "stop through the gate while running",
         .state = {.running = true, .listen = UIListenMode::wakeWord},
         .text = "stop",
         .source = Source::voice,
         .outcome = "stop",
         .calls = "stop stopped"},
        {.name = "chatter while running",
         .state = {.running = true, .listen = UIListenMode::wakeWord},
         .text = "what a day",
         .source = Source::voice,
         .outcome = "ignored: no wake word"},
        {.name = "continuous: greeting and name",
         .state = {.listen = UIListenMode::continuous},
         .text = "hey, Lanternfly, open safari",
         .source = Source::voice,
         .outcome = "actions: 1"},
        {.name = "companion stop",
         .state = {.running = true},
         .text = "stop",
         .companion = true,
         .outcome = "stop",
         .calls = "stop stopped"},
        {.name = "companion control",
         .text = "pause listening",
         .companion = true,
         .outcome = "blocked: Use the laptop for Lanternfly settings."},
        {.name = "companion at a card",
         .state = {.card = true, .running = true},
         .text = "open safari",
         .companion = true,
         .outcome = "blocked: Review the pending step first."},
        {.name = "companion answers",
         .state = {.question = true},
         .text = "the blue one",
         .companion = true,
         .outcome = "answered"},
    };
    for (const auto& c : cases) {
        ToviSettings settings = Desk::granted();
        settings.listenMode = c.state.listen;
        if (c.state.guide) settings.autonomy = ToviUI::UIAutonomy::guide;
        Desk desk(settings);
        desk.taskRow();
        if (c.state.question) desk.model->question.set("Which one?");
        if (c.state.card) desk.model->confirm.set(ToviUI::UIConfirm{.id = "c", .question = "Send it?", .reason = ""});
        desk.engine->running = c.state.running;
        EXPECT_EQ(desk.handle(c.text, c.source, c.addressed, c.companion), c.outcome) << c.name;
        EXPECT_EQ(joinedCalls(desk.engine->calls()), c.calls) << c.name;
    }
}

TEST(CoordinatorHandle, AnInstantTaskRunningDoesNotTakeTheNextRequestAsANote) {
    Desk desk;
    desk.taskRow("open notes", true);
    desk.engine->running = true;
    EXPECT_EQ(desk.handle("write a note to Sam"), "submitted");
    EXPECT_TRUE(desk.notes().empty());
}

TEST(CoordinatorHandle, WordsForTheRunningTaskShowAsYourNote) {
    Desk desk;
    desk.taskRow();
    desk.engine->running = true;
    EXPECT_EQ(desk.handle("use the blue one"), "steered");
    EXPECT_EQ(desk.notes(), std::vector<std::string>{"You: use the blue one"});
}

TEST(CoordinatorHandle, FollowUpsWithoutTheWakeWordAreHeardForEightSeconds) {
    ToviSettings settings = Desk::granted();
    settings.listenMode = UIListenMode::wakeWord;
    Desk desk(settings);
    EXPECT_EQ(desk.handle("Lanternfly", Source::voice), "wake word");
    desk.now += 7.5;
    EXPECT_EQ(desk.handle("open safari", Source::voice), "actions: 1");
    desk.now += 8.5;
    EXPECT_EQ(desk.handle("open safari", Source::voice), "ignored: no wake word");
}

TEST(CoordinatorHandle, MissingPermissionsBlockANewTaskButNotAControl) {
    Desk desk;
    std::string opened;
    desk.coordinator->app.onOpenSettingsPane = [&](const std::string& pane) { opened = pane; };
    desk.permissions = {{ToviUI::UIPermissionKind::accessibility, ToviUI::UIPermissionState::granted}};
    EXPECT_EQ(desk.handle("write a note"),
              "blocked: Lanternfly needs Screen Recording access to do that. Turn it on in System Settings \u203A "
              "Privacy & Security.");
    EXPECT_EQ(opened, "permissions");
    desk.permissions.clear();
    EXPECT_EQ(desk.handle("write a note"),
              "blocked: Lanternfly needs Accessibility and Screen Recording access to do that. Turn it on in System "
              "Settings \u203A Privacy & Security.");
    EXPECT_EQ(desk.handle("stop"), "stop");
}

TEST(CoordinatorHandle, AnUnavailableScreenRefusesNewTasksInItsOwnWords) {
    Desk desk;
    desk.coordinator->machine().setScreenUnavailable("Stopped: the screen is locked.");
    EXPECT_EQ(desk.handle("write a note"), "blocked: Not now: the screen is locked.");
    EXPECT_EQ(desk.handle("stop"), "stop");
}

// --- Queued jobs and admission --------------------------------------------------

TEST(CoordinatorJobs, QuickCommandsRunAsReadyActionsWithoutTheModel) {
    Desk desk;
    EXPECT_EQ(desk.handle("open safari"), "actions: 1");
    EXPECT_EQ(desk.handle("volume up"), "actions: 1");
    desk.main.runUntilIdle();
    ASSERT_TRUE(desk.engine->waitForCalls(2));
    auto calls = desk.engine->calls();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"actions 1 open safari", "actions 1 volume up"}));
}

TEST(CoordinatorJobs, ANewTaskRunsWithTheEngineAddressedFlag) {
    ToviSettings settings = Desk::granted();
    settings.listenMode = UIListenMode::wakeWord;
    Desk desk(settings);
    EXPECT_EQ(desk.handle("Lanternfly", Source::voice), "wake word");
    EXPECT_EQ(desk.handle("write a note to Sam", Source::voice), "submitted");
    desk.main.runUntilIdle();
    ASSERT_TRUE(desk.engine->waitForCalls(1));
    EXPECT_EQ(desk.engine->calls(), std::vector<std::string>{"run write a note to Sam (not addressed)"});
}

TEST(CoordinatorJobs, AStopBeforeAdmissionDropsTheRequest) {
    Desk desk;
    EXPECT_EQ(desk.handle("write a note"), "submitted");
    EXPECT_EQ(desk.handle("stop"), "stop");
    desk.main.runUntilIdle();
    desk.coordinator->shutdown();
    EXPECT_EQ(desk.engine->calls(), (std::vector<std::string>{"stop stopped", "stop quitting"}));
    EXPECT_TRUE(desk.coordinator->pendingOrigins().empty());
}

// The own model server at its default address, as the monitor checks it.
ToviSettings selfHosted() {
    ToviSettings settings = Desk::granted();
    settings.provider = ToviUI::UIProvider::selfHosted;
    settings.baseURL = MonitorTesting::ownServer;
    return settings;
}

// The monitor, checking the desk's settings as the app's start does.
ModelServerMonitor& watched(Desk& desk) {
    auto& monitor = desk.coordinator->server().monitor();
    monitor.configure(desk.coordinator->settings(), true);
    desk.pump();
    return monitor;
}

TEST(CoordinatorJobs, ARequestWhileTheServerStartsIsRefusedWithTheStartingNotice) {
    Desk desk(selfHosted());
    auto& monitor = watched(desk);
    desk.works.front()->hold("start");
    monitor.start(monitor.host);
    ASSERT_TRUE(desk.model->modelServer().asStarting());
    EXPECT_EQ(desk.handle("write a note"), "submitted");
    desk.pump();
    const std::string notice = "The model server is starting. Try again in a moment.";
    EXPECT_EQ(desk.model->notice(), notice);
    ASSERT_TRUE(desk.model->message());
    EXPECT_EQ(desk.model->message()->text, notice);
    EXPECT_TRUE(desk.coordinator->pendingOrigins().empty());
    desk.coordinator->shutdown();
    EXPECT_EQ(desk.engine->calls(), std::vector<std::string>{"stop quitting"});
}

TEST(CoordinatorJobs, AServerThatIsDownRefusesWithTheUnreachableSentence) {
    Desk desk(selfHosted());
    auto& monitor = watched(desk);
    ASSERT_TRUE(desk.model->modelServer().asDown());
    EXPECT_EQ(desk.handle("write a note"), "submitted");
    desk.pump();
    const auto sentence = BackendFactory::unreachableMessage(MonitorTesting::ownServer, true, false);
    EXPECT_TRUE(monitor.canStart());
    EXPECT_EQ(desk.model->notice(), sentence);
    EXPECT_TRUE(desk.coordinator->pendingOrigins().empty());

    // Once it answers, the next request runs and the notice is gone.
    desk.probe->answers[MonitorTesting::ownModels] = ServerProbeResult::up;
    EXPECT_EQ(desk.handle("write a note"), "submitted");
    desk.pump();
    ASSERT_TRUE(desk.engine->waitForCalls(1));
    EXPECT_EQ(desk.engine->calls(), std::vector<std::string>{"run write a note"});
    EXPECT_TRUE(desk.model->modelServer().isUp());
    EXPECT_FALSE(desk.model->notice());
}

// A request the model server cannot take does not vanish: its row stays in
// the conversation with the reason, and the notice on screen is not
// shown a second time.
TEST(CoordinatorJobs, ARequestTheServerCannotTakeKeepsItsRowAndTheReason) {
    struct Case {
        const char* name;
        std::string baseURL;
        bool starting;
        Coordinator::Source source;
        std::string reason;
    };
    const Case cases[] = {
        {"a server that is off", "http://127.0.0.1:18555/v1", false, Coordinator::Source::typed,
         "Not sent: the model server at 127.0.0.1:18555 can't be reached"},
        {"a spoken request", "http://127.0.0.1:18555/v1", false, Coordinator::Source::voice,
         "Not sent: the model server at 127.0.0.1:18555 can't be reached"},
        {"the own server starting", MonitorTesting::ownServer, true, Coordinator::Source::typed,
         "Not sent: the model server is still starting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToviSettings settings = selfHosted();
        settings.baseURL = c.baseURL;
        Desk desk(settings);
        auto& monitor = watched(desk);
        if (c.starting) {
            desk.works.front()->hold("start");
            monitor.start(monitor.host);
        }
        int shown = 0;
        auto watch = desk.model->message.observe([&] { shown += desk.model->message().has_value(); });
        EXPECT_EQ(desk.handle("write a note", c.source, true), "submitted");
        desk.pump();
        ASSERT_EQ(desk.model->tasks().size(), 1u) << "the request has its row";
        const auto& row = desk.model->tasks().front();
        EXPECT_EQ(row.text, "write a note");
        EXPECT_EQ(row.state, ToviUI::UITaskState::failed);
        EXPECT_EQ(row.reply, c.reason);
        EXPECT_EQ(row.spoken, c.source == Coordinator::Source::voice);
        EXPECT_TRUE(desk.model->notice()) << "what to do is still said";
        EXPECT_LE(shown, 1) << "the notice is shown once";
        EXPECT_TRUE(desk.coordinator->pendingOrigins().empty());
        desk.coordinator->shutdown();
        for (const auto& call : desk.engine->calls()) EXPECT_NE(call, "run write a note");
    }
}

TEST(CoordinatorJobs, AStopWhileTheServerIsAwaitedDropsTheRequestSilently) {
    Desk desk(selfHosted());
    (void)watched(desk);
    desk.probe->answers[MonitorTesting::ownModels] = ServerProbeResult::up;
    desk.works.front()->hold("check");
    EXPECT_EQ(desk.handle("write a note"), "submitted");
    desk.pump();
    ASSERT_EQ(desk.works.front()->queued("check"), 1u);
    EXPECT_EQ(desk.handle("stop"), "stop");
    desk.works.front()->release("check");
    desk.pump();
    EXPECT_FALSE(desk.model->message());
    EXPECT_TRUE(desk.coordinator->pendingOrigins().empty());
    desk.coordinator->shutdown();
    EXPECT_EQ(desk.engine->calls(), (std::vector<std::string>{"stop stopped", "stop quitting"}));
}

TEST(CoordinatorJobs, ALiveModelInUseNeverWaitsForTheServer) {
    ToviSettings settings = Desk::granted();
    settings.provider = ToviUI::UIProvider::selfHosted;
    settings.liveModel = "gemini";
    Desk desk(settings);
    EXPECT_EQ(desk.handle("write a note"), "submitted");
    desk.main.runUntilIdle();
    EXPECT_TRUE(desk.works.empty());
    ASSERT_TRUE(desk.engine->waitForCalls(1));
    EXPECT_EQ(desk.engine->calls(), std::vector<std::string>{"run write a note"});
}

TEST(CoordinatorJobs, NothingRunsOnceTheCoordinatorIsGone) {
    Desk desk;
    EXPECT_EQ(desk.handle("open safari"), "actions: 1");
    desk.coordinator.reset();
    desk.main.runUntilIdle();
    EXPECT_EQ(desk.engine->calls(), std::vector<std::string>{"stop quitting"});
}

// --- Words ------------------------------------------------------------------------

TEST(CoordinatorWords, FindsTheWakeWordAtTheStartOnly) {
    const struct {
        const char* text;
        std::optional<std::string> rest;
    } cases[] = {
        {"Lanternfly open notes", "open notes"},
        {"  lanternfly  ", ""},
        {"Hey, Lanternfly, \u2014 open notes!", "open notes"},
        {"okay lanternfly: stop", "stop"},
        {"LANTERNFLY", ""},
        {"Lanternflying high", std::nullopt},
        {"Lanternfly2 go", std::nullopt},
        {"open notes Lanternfly", std::nullopt},
        {"hello Lanternfly", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(exactWakeWord(c.text, "Lanternfly"), c.rest) << c.text;
    // Cut on the text's own characters, whatever lower-casing does to them.
    EXPECT_EQ(exactWakeWord("\u0130rem, go", "\u0130rem"), "go");
}

TEST(CoordinatorWords, SplitsIntoLowerCaseWordsKeepingApostrophes) {
    EXPECT_EQ(requestWords("Don't stop-the SHOW, now!"),
              (std::vector<std::string>{"don't", "stop", "the", "show", "now"}));
}

TEST(CoordinatorOutcome, LogsEachCase) {
    using O = Coordinator::Outcome;
    EXPECT_EQ(O{O::Control{ToviReflex::ControlIntent::confirmNo}}.log(), "control: confirmNo");
    EXPECT_EQ(O{O::Actions{3}}.log(), "actions: 3");
    EXPECT_EQ(O{O::Stopped{}}.log(), "stop");
    EXPECT_EQ(O{O::WakeOnly{}}.log(), "wake word");
    EXPECT_EQ(rawValue(Source::summon), "summon");
    EXPECT_EQ(sourceFromRaw("rule"), Source::rule);
    EXPECT_FALSE(sourceFromRaw("Rule"));
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

// --- Stop control -----------------------------------------------------------------

struct EscapeDesk : Desk {
    static constexpr const char* task = "7F1C4D52-8C5B-4B7E-9A2E-3D6C1B0A9F11";
    EscapeDesk() {
        std::weak_ptr<Coordinator> weak = coordinator;
        press = MachineSide::escapeHandler({
            .box = coordinator->engineBox(),
            .stopAsked = [line = coordinator->events().line()](double at) { line->stopAsked(at); },
            .declineFirst = [this] { return cardVisible.load(); },
            .lastEscapeAt = std::make_shared<Locked<double>>(-1000.0),
            .decline =
                [weak] {
                    if (const auto c = weak.lock()) c->didEscapeDecline();
                },
            .stopGeneration = coordinator->stopGenerationBox(),
            .main =
                [weak] {
                    if (const auto c = weak.lock()) c->stopEverything("you pressed Escape");
                },
            .executor = &main,
            .uptime = [this] { return uptime.load(); },
        });
        taskRow();
        engine->running = true;
    }
    // A confirmation card of the running task, raised and seen.
    std::shared_ptr<ConfirmReply> openCard() {
        auto reply = ConfirmReply::make({.clock = time, .sleeper = time}, 60);
        coordinator->cards()->beginConfirm({.question = "Send it?", .reason = "It goes to Sam."}, task, reply);
        cardVisible = true;
        return reply;
    }

    std::shared_ptr<ToviCore::ManualClock> time = std::make_shared<ToviCore::ManualClock>();
    std::function<void()> press;
    std::atomic<bool> cardVisible{false};
    std::atomic<double> uptime{50};
};

TEST(CoordinatorStop, OneEscapeDeclinesTheCardAndTheTaskGoesOn) {
    EscapeDesk desk;
    const auto card = desk.openCard();
    desk.press();
    desk.main.runUntilIdle();
    EXPECT_EQ(card->value(), false);
    EXPECT_FALSE(desk.model->confirm());
    EXPECT_TRUE(desk.engine->calls().empty());
    EXPECT_EQ(desk.coordinator->stopGeneration(), 0);
}

TEST(CoordinatorStop, TwoEscapesWithinASecondAndAHalfStop) {
    EscapeDesk desk;
    const auto card = desk.openCard();
    desk.press();
    desk.uptime = 51.2;
    desk.press();
    desk.main.runUntilIdle();
    EXPECT_EQ(card->value(), false);
    EXPECT_EQ(joinedCalls(desk.engine->calls()), "stop you pressed Escape; stop you pressed Escape");
    EXPECT_EQ(desk.coordinator->events().line()->stopPending(), 51.2);
}

TEST(CoordinatorStop, ASecondCardDeclinedInTheSameTaskStopsIt) {
    EscapeDesk desk;
    const auto first = desk.openCard();
    desk.press();
    desk.main.runUntilIdle();
    desk.uptime = 60;
    const auto second = desk.openCard();
    desk.press();
    desk.main.runUntilIdle();
    EXPECT_EQ(first->value(), false);
    EXPECT_EQ(second->value(), false);
    EXPECT_FALSE(desk.model->confirm());
    EXPECT_EQ(joinedCalls(desk.engine->calls()), "stop you pressed Escape");
}

TEST(CoordinatorStop, EscapeWithoutACardStopsAtOnce) {
    EscapeDesk desk;
    desk.press();
    EXPECT_EQ(joinedCalls(desk.engine->calls()), "stop you pressed Escape");
    desk.main.runUntilIdle();
    EXPECT_EQ(desk.coordinator->stopGeneration(), 2);  // the press and the main thread's stop
    EXPECT_EQ(desk.coordinator->events().line()->stopPending(), 50);
}

TEST(CoordinatorStop, TakeoverStopsOnlyARunningTaskForInputElsewhere) {
    Desk desk;
    auto enabled = std::make_shared<Locked<bool>>(true);
    int stopped = 0;
    const auto took = MachineSide::takeoverHandler({
        .box = desk.coordinator->engineBox(),
        .stopAsked = [line = desk.coordinator->events().line()](double at) { line->stopAsked(at); },
        .enabled = enabled,
        .ignore = [](const std::string& input) { return input == "click in Lanternfly"; },
        .main = [&] { ++stopped; },
        .executor = &desk.main,
        .uptime = [] { return 5.0; },
    });
    took("click in Safari");  // nothing running
    desk.engine->running = true;
    took("click in Lanternfly");
    enabled->set(false);
    took("key in Safari");
    desk.main.runUntilIdle();
    EXPECT_TRUE(desk.engine->calls().empty());
    EXPECT_EQ(stopped, 0);
    enabled->set(true);
    took("key in Safari");
    desk.main.runUntilIdle();
    EXPECT_EQ(joinedCalls(desk.engine->calls()), "stop you took over");
    EXPECT_EQ(stopped, 1);
}

TEST(CoordinatorStop, StopEverythingWithNothingRunningStillStopsTheEngineAndClearsTheQuestion) {
    Desk desk;
    desk.model->question.set("Which one?");
    EXPECT_FALSE(desk.coordinator->stopEverything("stopped"));
    EXPECT_FALSE(desk.model->question());
    EXPECT_FALSE(desk.coordinator->events().line()->stopPending());
    EXPECT_EQ(joinedCalls(desk.engine->calls()), "stop stopped");
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

// --- The window's actions ---------------------------------------------------------

TEST(CoordinatorActions, TheWindowsActionsReachTheCoordinatorWhileItLives) {
    Desk desk;
    fillActions(*desk.coordinator);
    const auto actions = desk.model->actions();
    desk.taskRow();
    desk.engine->running = true;
    actions.submit("use the blue one");
    actions.stop();
    int quits = 0;
    desk.coordinator->app.onQuit = [&] { ++quits; };
    actions.quit();
    EXPECT_EQ(joinedCalls(desk.engine->calls()), "steer use the blue one; stop stopped; stop quitting");
    EXPECT_EQ(quits, 1);

    desk.coordinator.reset();
    const auto before = desk.engine->calls().size();
    actions.submit("write a note");
    actions.stop();
    actions.typingBegan();
    actions.newConversation();
    actions.quit();
    desk.main.runUntilIdle();
    EXPECT_EQ(desk.engine->calls().size(), before);
}

TEST(CoordinatorActions, TypingPreparesTheEngineAtMostFourTimesASecond) {
    Desk desk;
    fillActions(*desk.coordinator);
    const auto actions = desk.model->actions();
    for (int i = 0; i < 3; ++i) {
        actions.typingBegan();
        desk.now += 0.07;
    }
    desk.now += 0.1;
    actions.typingBegan();
    desk.model->question.set("Which one?");
    desk.now += 1;
    actions.typingBegan();
    EXPECT_EQ(joinedCalls(desk.engine->calls()), "prepare; prepare");
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

TEST(CoordinatorSettings, ATaskControlStopsTheWorkAnEngineSettingAlsoResetsTheConversation) {
    const struct {
        const char* name;
        void (*change)(ToviSettings&);
        const char* calls;
    } cases[] = {
        {"task minutes", [](ToviSettings& s) { s.taskMinutes = 30; }, "stop Task controls changed"},
        {"autonomy", [](ToviSettings& s) { s.autonomy = ToviUI::UIAutonomy::careful; }, "stop Task controls changed"},
        {"base URL", [](ToviSettings& s) { s.baseURL = "http://127.0.0.1:9/v1"; }, "stop Task controls changed; reset"},
        {"hidden apps", [](ToviSettings& s) { s.hiddenApps = {"Mail"}; }, "stop Task controls changed; reset"},
        {"sounds", [](ToviSettings& s) { s.sounds = false; }, ""},
    };
    for (const auto& c : cases) {
        Desk desk;
        ToviSettings next = desk.coordinator->settings();
        c.change(next);
        desk.coordinator->settingsSide().update(next);
        EXPECT_EQ(joinedCalls(desk.engine->calls()), c.calls) << c.name;
        EXPECT_EQ(desk.coordinator->settings(), next) << c.name;
        ASSERT_EQ(desk.saved.size(), 1u) << c.name;
        EXPECT_EQ(desk.model->settings(), next.ui()) << c.name;
    }
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

// --- Clinical review ----------------------------------------------------------------

TEST(CoordinatorClinical, AReviewStartsOnlyTypedOnAQuietMac) {
    const std::string refusal =
        "blocked: Type the physician review in Lanternfly on this Mac after ending other tasks, recording, sharing "
        "and Guide.";
    const struct {
        const char* name;
        Source source;
        bool companion;
        void (*set)(Desk&);
    } refused[] = {
        {"spoken", Source::voice, false, [](Desk&) {}},
        {"companion", Source::typed, true, [](Desk&) {}},
        {"running", Source::typed, false, [](Desk& d) { d.engine->running = true; }},
        {"card", Source::typed, false,
         [](Desk& d) { d.model->confirm.set(ToviUI::UIConfirm{.id = "c", .question = "Send?", .reason = ""}); }},
        {"replaying", Source::typed, false, [](Desk& d) { d.model->replayingWorkflow.set(true); }},
    };
    for (const auto& c : refused) {
        Desk desk;
        c.set(desk);
        EXPECT_EQ(desk.handle("Physician review: the chart", c.source, true, c.companion), refusal) << c.name;
        EXPECT_EQ(desk.model->notice(), refusal.substr(9)) << c.name;
        EXPECT_TRUE(desk.coordinator->pendingOrigins().empty()) << c.name;
    }
    ToviSettings guide = Desk::granted();
    guide.autonomy = ToviUI::UIAutonomy::guide;
    Desk guided(guide);
    EXPECT_EQ(guided.handle("Physician review: the chart"), refusal);
}

TEST(CoordinatorClinical, AnAdmittedReviewRunsAsItsOwnTask) {
    Desk desk;
    EXPECT_EQ(desk.handle("Physician review: the chart"), "submitted");
    EXPECT_TRUE(desk.model->replayingWorkflow());
    desk.main.runUntilIdle();
    ASSERT_TRUE(desk.engine->waitForCalls(1));
    EXPECT_EQ(desk.engine->calls(), std::vector<std::string>{"run Physician review: the chart"});
    ASSERT_TRUE(ToviTesting::eventually([&] {
        desk.main.runUntilIdle();
        return !desk.model->replayingWorkflow();
    }));
}

TEST(CoordinatorClinical, AStopBeforeItStartsEndsTheReplayWithoutRunning) {
    Desk desk;
    EXPECT_EQ(desk.handle("Physician review: the chart"), "submitted");
    EXPECT_EQ(desk.handle("stop"), "stop");
    desk.main.runUntilIdle();
    EXPECT_FALSE(desk.model->replayingWorkflow());
    EXPECT_EQ(desk.engine->calls(), std::vector<std::string>{"stop stopped"});
    desk.permissions.clear();
    EXPECT_EQ(desk.handle("Physician review: the chart").substr(0, 32), "blocked: Lanternfly needs Access");
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

TEST(CoordinatorStop, AStopDeclinesTheOpenCardNotAsThePersonsAnswer) {
    EscapeDesk desk;
    const auto card = desk.openCard();
    EXPECT_TRUE(desk.coordinator->stopEverything("stopped"));
    EXPECT_EQ(card->value(), false);
    EXPECT_FALSE(desk.model->confirm());
    EXPECT_EQ(desk.coordinator->events().line()->stopPending(), 1000);
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

TEST(CoordinatorStop, ACardWaitingForThePersonKeepsTheirInputFromStoppingTheTask) {
    EscapeDesk desk;
    EXPECT_TRUE(desk.coordinator->machine().takeoverStops()->get());
    EXPECT_FALSE(desk.coordinator->machine().waitingForPerson()->get());
    const auto card = desk.openCard();
    EXPECT_FALSE(desk.coordinator->machine().takeoverStops()->get());
    EXPECT_TRUE(desk.coordinator->machine().waitingForPerson()->get());
    desk.coordinator->cards()->resolveConfirm(true, true);
    EXPECT_EQ(card->value(), true);
    EXPECT_TRUE(desk.coordinator->machine().takeoverStops()->get());
    EXPECT_FALSE(desk.coordinator->machine().waitingForPerson()->get());
    ToviSettings ignore = desk.coordinator->settings();
    ignore.takeover = ToviUI::UITakeover::ignore;
    desk.coordinator->settingsSide().update(ignore);
    EXPECT_FALSE(desk.coordinator->machine().takeoverStops()->get());
}

TEST(CoordinatorStop, AScreenGoneStopsTheTaskAndRefusesNewOnesInItsWords) {
    EscapeDesk desk;
    desk.coordinator->screenBecameUnavailable("Stopped: the screen is locked.");
    EXPECT_EQ(joinedCalls(desk.engine->calls()), "stop Stopped: the screen is locked.");
    ASSERT_TRUE(desk.model->message());
    EXPECT_EQ(desk.model->message()->text, "Stopped: the screen is locked.");
    desk.engine->running = false;
    EXPECT_EQ(desk.handle("write a note"), "blocked: Not now: the screen is locked.");
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

// --- The model in the window ----------------------------------------------------------

std::shared_ptr<ToviModels::ScriptedBackend> answering(const std::string& label) {
    return std::make_shared<ToviModels::ScriptedBackend>(
        std::vector<ToviModels::ScriptedBackend::Step>{ToviModels::ScriptedBackend::Step::streamed({}, "ok")}, 0, 0,
        label);
}

TEST(CoordinatorModel, ATestShowsItsResultOnlyForTheBackEndItTried) {
    Desk desk;
    desk.makeBackend = [](const ToviSettings&) { return answering("First"); };
    desk.coordinator->models().installBackend();
    EXPECT_EQ(desk.model->modelLabel(), "First");
    desk.coordinator->models().testModel();
    EXPECT_EQ(desk.model->modelTest(), ToviUI::UIModelTest{ToviUI::UIModelTest::Running{}});
    ASSERT_TRUE(ToviTesting::eventually([&] {
        desk.main.runUntilIdle();
        return !std::holds_alternative<ToviUI::UIModelTest::Running>(desk.model->modelTest().value);
    }));
    const auto* passed = std::get_if<ToviUI::UIModelTest::Passed>(&desk.model->modelTest().value);
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->message.rfind("Works. First reply in ", 0), 0u) << passed->message;

    desk.coordinator->models().testModel();
    desk.makeBackend = [](const ToviSettings&) { return answering("Second"); };
    desk.coordinator->models().installBackend();
    desk.coordinator->shutdown();  // the test's answer has come back or never will
    desk.main.runUntilIdle();
    EXPECT_EQ(desk.model->modelTest(), ToviUI::UIModelTest{});
    EXPECT_EQ(desk.model->modelLabel(), "Second");
    EXPECT_EQ(desk.engine->calls().front(), "swap First");
}

TEST(CoordinatorModel, ABackEndWithoutAListSaysSo) {
    Desk desk;
    desk.makeBackend = [](const ToviSettings&) { return answering("Scripted"); };
    desk.coordinator->models().installBackend();
    desk.coordinator->models().loadModels();
    ASSERT_TRUE(ToviTesting::eventually([&] {
        desk.main.runUntilIdle();
        return desk.model->notice().has_value();
    }));
    EXPECT_EQ(desk.model->notice(),
              "Lanternfly could not get the list of models. Check the address and the key, or type the model's name.");
    EXPECT_TRUE(desk.model->availableModels().empty());

    ToviSettings demo = desk.coordinator->settings();
    demo.provider = ToviUI::UIProvider::demo;
    Desk demoDesk(demo);
    demoDesk.coordinator->models().loadModels();
    EXPECT_EQ(demoDesk.model->availableModels(), std::vector<std::string>{"Demo model"});
}

// The ChatGPT plan's list is the local Codex's, in its order, not sorted.
TEST(CoordinatorModel, TheChatGPTPlanListsCodexsModelsInItsOwnOrder) {
    const ToviModels::Testing::FakeHome codex(*ToviModels::JSON::parse(
        R"({"models":{"data":[{"id":"gpt-6.2-sol"},{"model":"gpt-5-mini"},{"id":"codex-max"},"junk"]}})"));
    Desk desk;
    desk.makeBackend = [&](const ToviSettings&) {
        return ToviModels::CodexBackend::make(ToviCore::ModelChoice{},
                                              ToviModels::CodexBackend::realTransport(codex.surroundings()));
    };
    desk.coordinator->models().installBackend();
    desk.coordinator->models().loadModels();
    ASSERT_TRUE(ToviTesting::eventually([&] {
        desk.main.runUntilIdle();
        return !desk.model->availableModels().empty();
    }));
    EXPECT_EQ(desk.model->availableModels(), (std::vector<std::string>{"gpt-6.2-sol", "gpt-5-mini", "codex-max"}));
    EXPECT_FALSE(desk.model->notice().has_value());
    desk.coordinator->shutdown();
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

// A key store whose writes fail, as a locked keychain's do.
class RefusingSecrets final : public MutableSecretStore {
public:
    std::optional<std::string> secret(ToviCore::ProviderKind) const override { return std::nullopt; }
    bool hasSecret(ToviCore::ProviderKind) const override { return false; }
    bool setSecret(std::string_view, ToviCore::ProviderKind) override { return false; }
};

ToviUI::UIModelSettings openAIChoice(std::string baseURL = "https://api.openai.com/v1") {
    return {.provider = ToviUI::UIProvider::openAI, .baseURL = std::move(baseURL), .model = "gpt-6"};
}

TEST(CoordinatorModel, SavingAChoiceKeepsItsKeyAndBuildsItsBackEnd) {
    Desk desk;
    std::vector<std::string> built;
    desk.makeBackend = [&](const ToviSettings& s) {
        built.push_back(s.model);
        return answering("Model " + s.model);
    };
    EXPECT_TRUE(desk.coordinator->models().saveModel(openAIChoice(), std::string("sk-test")));
    EXPECT_TRUE(desk.secrets->hasSecret(ToviCore::ProviderKind::openAI));
    EXPECT_EQ(desk.coordinator->settings().provider, ToviUI::UIProvider::openAI);
    EXPECT_EQ(built, std::vector<std::string>{"gpt-6"});
    EXPECT_TRUE(desk.model->modelSettings().hasKey);
    EXPECT_EQ(desk.model->modelLabel(), "Model gpt-6");
    // The provider changed: the work stopped and the conversation began anew.
    EXPECT_EQ(joinedCalls(desk.engine->calls()), "stop Task controls changed; reset; swap Model gpt-6");

    // A key of spaces is no key: the stored one stays; removing it is its own call.
    EXPECT_TRUE(desk.coordinator->models().saveModel(openAIChoice(), std::string("  ")));
    EXPECT_EQ(desk.secrets->secret(ToviCore::ProviderKind::openAI), "sk-test");
    EXPECT_TRUE(desk.model->modelSettings().hasKey);
    EXPECT_TRUE(desk.coordinator->models().saveModel(openAIChoice(), std::string(" sk-new\n")));
    EXPECT_EQ(desk.secrets->secret(ToviCore::ProviderKind::openAI), "sk-new");
    EXPECT_TRUE(desk.coordinator->models().forgetModelKey());
    EXPECT_FALSE(desk.secrets->hasSecret(ToviCore::ProviderKind::openAI));
    EXPECT_FALSE(desk.model->modelSettings().hasKey);
}

TEST(CoordinatorModel, AnotherAddressWithoutAKeyShowsTheStoredStateOnceKnown) {
    Desk desk;
    EXPECT_TRUE(desk.coordinator->models().saveModel(openAIChoice(), std::string("sk-test")));
    ASSERT_TRUE(desk.model->modelSettings().hasKey);
    EXPECT_TRUE(desk.coordinator->models().saveModel(openAIChoice("https://other.example/v1"), std::nullopt));
    EXPECT_FALSE(desk.model->modelSettings().hasKey);
    // The memory store is not scoped by address: the key is found again.
    ASSERT_TRUE(ToviTesting::eventually([&] {
        desk.main.runUntilIdle();
        return desk.model->modelSettings().hasKey;
    }));
}

// A provider that needs a key, saved without one, says so once the key
// store has answered; with its key stored it says nothing.
TEST(CoordinatorModel, SavingAProviderThatNeedsAKeyWithoutOneSaysSo) {
    Desk desk;
    EXPECT_TRUE(desk.coordinator->models().saveModel(
        {.provider = ToviUI::UIProvider::anthropic, .baseURL = "https://api.anthropic.com/v1"}, std::nullopt));
    ASSERT_TRUE(ToviTesting::eventually([&] {
        desk.main.runUntilIdle();
        return desk.model->notice().has_value();
    }));
    EXPECT_EQ(desk.model->notice(), "Add your Anthropic API key in Settings to use this model.");

    Desk keyed;
    ASSERT_TRUE(keyed.secrets->setSecret("sk-stored", ToviCore::ProviderKind::openAI));
    EXPECT_TRUE(keyed.coordinator->models().saveModel(openAIChoice(), std::nullopt));
    ASSERT_TRUE(ToviTesting::eventually([&] {
        keyed.main.runUntilIdle();
        return keyed.model->modelSettings().hasKey;
    }));
    EXPECT_FALSE(keyed.model->notice().has_value());
}

TEST(CoordinatorModel, RefusedSavesChangeNothing) {
    Desk desk;
    const auto before = desk.coordinator->settings();
    EXPECT_FALSE(desk.coordinator->models().saveModel(
        {.provider = ToviUI::UIProvider::selfHosted, .baseURL = std::string(ToviUI::UIModelSettings::sharedModelURL())},
        std::string("sk")));
    EXPECT_EQ(desk.coordinator->settings(), before);

    Desk locked(Desk::granted(), std::make_shared<RefusingSecrets>());
    EXPECT_FALSE(locked.coordinator->models().saveModel(openAIChoice(), std::string("sk-test")));
    EXPECT_EQ(locked.model->notice(), "Lanternfly could not save the key in the Keychain.");
    EXPECT_EQ(locked.coordinator->settings(), Desk::granted());
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

TEST(CoordinatorSettings, ANewWakeWordRebuildsTheRouterForItsName) {
    Desk desk;
    // The first one is made with the coordinator.
    EXPECT_EQ(desk.routerNames, std::vector<std::string>{"Lanternfly"});
    ToviSettings next = desk.coordinator->settings();
    next.sounds = false;
    desk.coordinator->settingsSide().update(next);
    EXPECT_EQ(desk.routerNames.size(), 1u);
    next.wakeWord = "  Moth \n";
    desk.coordinator->settingsSide().update(next);
    next.wakeWord = " \t";
    desk.coordinator->settingsSide().update(next);
    EXPECT_EQ(desk.routerNames, (std::vector<std::string>{"Lanternfly", "Moth", "Lanternfly"}));
    EXPECT_TRUE(desk.engine->calls().empty());
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

// --- The notes page --------------------------------------------------------------------

TEST(CoordinatorNotes, NotesForAnAppShowWithoutTheirPrefixAndLessonsAfterThem) {
    Desk desk;
    desk.coordinator->notes().add("   ", "Notes");
    EXPECT_TRUE(desk.memory->notes().empty());
    desk.coordinator->notes().add(" buy milk ", "Notes");
    desk.coordinator->notes().add("call Sam on Fridays", "");
    ASSERT_EQ(desk.memory->notes().size(), 2u);
    EXPECT_EQ(desk.memory->notes()[0].text, "In Notes: buy milk");
    EXPECT_EQ(desk.memory->notes()[0].source, "app:Notes");
    EXPECT_EQ(desk.memory->notes()[1].source, "user");
    desk.lessons->update({},
                         {{.id = "L1",
                           .text = "Save with Command-S",
                           .scope = "com.apple.Notes",
                           .key = "save",
                           .created = ToviPlatform::Date{1.8e9 - 60}},
                          {.id = "L2",
                           .text = "The send button is on the right",
                           .scope = "mail|The inbox",
                           .key = "send",
                           .created = ToviPlatform::Date{1.8e9 - 60}}},
                         ToviPlatform::Date{1.8e9});
    desk.coordinator->notes().load();
    const auto notes = desk.model->notes();
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].text, "buy milk");
    EXPECT_EQ(notes[0].app, "Notes");
    EXPECT_EQ(notes[1].app, "");
    std::set<std::string> places{notes[2].app, notes[3].app};
    EXPECT_EQ(places, (std::set<std::string>{"Notes", "The inbox"}));

    desk.coordinator->notes().remove(notes[0].id);
    const auto left = desk.model->notes();
    for (const auto& note : left)
        if (note.app == "Notes") desk.coordinator->notes().remove(note.id);
    EXPECT_EQ(desk.memory->notes().size(), 1u);
    EXPECT_EQ(desk.lessons->all(ToviPlatform::Date{1.8e9}).size(), 1u);
    EXPECT_EQ(desk.model->notes().size(), 2u);
}

TEST(CoordinatorNotes, ClearingTheHistoryEmptiesThePage) {
    Desk desk;
    desk.model->history.set({ToviUI::UITask{.id = "A", .text = "old"}});
    desk.coordinator->notes().clearHistory();
    EXPECT_TRUE(desk.model->history().empty());
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

TEST(CoordinatorActions, TheSettingsPanesChangeOnlyTheirOwnSettings) {
    Desk desk;
    fillActions(*desk.coordinator);
    const auto actions = desk.model->actions();
    ToviUI::UISettings view = desk.coordinator->settings().ui();
    view.sounds = false;
    view.serverHours.enabled = !desk.coordinator->settings().serverHours.enabled;
    actions.saveSettings(view);
    EXPECT_FALSE(desk.coordinator->settings().sounds);
    EXPECT_EQ(desk.coordinator->settings().serverHours, Desk::granted().serverHours);
    actions.applyServerHours(view.serverHours);
    EXPECT_EQ(desk.coordinator->settings().serverHours, view.serverHours);
    const auto saves = desk.saved.size();
    actions.setServerHost(desk.coordinator->settings().serverHost);
    EXPECT_EQ(desk.saved.size(), saves);
    actions.completeOnboarding();
    EXPECT_TRUE(desk.coordinator->settings().onboardingDone);
    EXPECT_TRUE(desk.model->onboardingDone());
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

// --- The engine's link to the person ------------------------------------------------

struct LinkDesk {
    LinkDesk() {
        model = std::make_shared<ToviUI::AppModel>(std::make_shared<ToviUI::ManualUIScheduler>());
        engine = std::make_shared<FakeEngine>();
        coordinator = Coordinator::make({
            .model = model,
            .main = &main,
            .engine = engine,
            .router = std::make_shared<ReflexRouting>(
                std::make_shared<ToviReflex::IntentRouter>(std::make_shared<ToviReflex::StaticAppDirectory>(
                                                               std::vector<std::string>{}, std::vector<std::string>{}),
                                                           "Lanternfly")),
            .replyTime = ReplyTime{.clock = clock, .sleeper = clock},
            .settings = Desk::granted(),
            .deps = {.clock = [this] { return clock->now(); }},
        });
        // The engine says its task started; the link serves that task.
        ToviAgent::TaskRecord task;
        task.id = "7F1C4D52-8C5B-4B7E-9A2E-3D6C1B0A9F11";
        task.text = "send it";
        coordinator->attachEngine()(ToviAgent::AgentEvent::taskStarted(task));
        main.runUntilIdle();
        engine->running = true;
    }
    ToviPlatform::ManualMainExecutor main;
    std::shared_ptr<ToviCore::ManualClock> clock = std::make_shared<ToviCore::ManualClock>();
    std::shared_ptr<ToviUI::AppModel> model;
    std::shared_ptr<FakeEngine> engine;
    std::shared_ptr<Coordinator> coordinator;
};

TEST(CoordinatorLink, AStandingPolicyForARequestAnswersItsTasksCardsWithoutShowingThem) {
    Desk desk;
    desk.coordinator->setConfirmPolicy("send it", "approve");
    const auto handler = desk.coordinator->attachEngine();
    ToviAgent::TaskRecord task;
    task.id = "7F1C4D52-8C5B-4B7E-9A2E-3D6C1B0A9F11";
    task.text = "send it";
    handler(ToviAgent::AgentEvent::taskStarted(task));
    desk.main.runUntilIdle();
    desk.engine->running = true;
    const auto clock = std::make_shared<ToviCore::ManualClock>();
    const ReplyTime time{.clock = clock, .sleeper = clock};
    const auto yes = ConfirmReply::make(time, 60);
    desk.coordinator->cards()->beginConfirm({.question = "Send it?"}, task.id, yes);
    EXPECT_EQ(yes->value(), true);
    EXPECT_FALSE(desk.model->confirm());

    // The policy leaves with its task: the next task of those words asks.
    task.state = ToviAgent::TaskState::done;
    handler(ToviAgent::AgentEvent::taskFinished(task));
    task.id = "0B5E1B9A-3C41-4E7F-8D6A-2F9C7E1D4A33";
    handler(ToviAgent::AgentEvent::taskStarted(task));
    desk.main.runUntilIdle();
    const auto asked = ConfirmReply::make(time, 60);
    desk.coordinator->cards()->beginConfirm({.question = "Send it?"}, task.id, asked);
    EXPECT_FALSE(asked->value());
    EXPECT_TRUE(desk.model->confirm());
}

TEST(CoordinatorLink, TheEnginesQuestionWaitsForTheCardAndShutdownAnswersIt) {
    LinkDesk desk;
    const auto link = desk.coordinator->userLink();
    ASSERT_TRUE(link);
    const auto token = std::make_shared<ToviCore::CancelToken>();
    auto asked = std::async(std::launch::async, [&] { return link->ask("Which file?", token); });
    ASSERT_TRUE(ToviTesting::eventually([&] {
        desk.main.runUntilIdle();
        return desk.model->question().has_value();
    }));
    EXPECT_EQ(desk.model->question(), "Which file?");
    EXPECT_EQ(desk.coordinator->handle("the second one", Coordinator::Source::typed).log(), "answered");
    ASSERT_TRUE(ToviTesting::settles(asked));
    EXPECT_EQ(asked.get(), "the second one");

    auto confirmed = std::async(std::launch::async, [&] {
        return link->confirm({.question = "Send it?", .reason = "It goes to Sam."}, token);
    });
    ASSERT_TRUE(ToviTesting::eventually([&] {
        desk.main.runUntilIdle();
        return desk.model->confirm().has_value();
    }));
    desk.coordinator->shutdown();
    ASSERT_TRUE(ToviTesting::settles(confirmed));
    EXPECT_FALSE(confirmed.get());
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

// --- The model server and the server hours ---------------------------------------

// The one configuration the shared server's tunnel may stand in for.
ToviSettings tunnelEligible() { return MonitorTesting::tunnelEligible(selfHosted()); }

struct TunnelDesk : Desk {
    TunnelDesk() : Desk(tunnelEligible()) {
        makeBackend = [this](const ToviSettings& s) {
            built.push_back(s.baseURL + " " + s.model + " " + s.reasoningEffort + " [" + s.decisionURL + "]");
            return answering(s.model);
        };
    }
    std::vector<std::string> built;
};

TEST(CoordinatorServer, TheTunnelStandsInOnlyWhileNoTaskRuns) {
    TunnelDesk desk;
    desk.engine->running = true;
    EXPECT_FALSE(desk.coordinator->settingsSide().selectTamarin(true));
    EXPECT_TRUE(desk.built.empty());
    EXPECT_TRUE(desk.coordinator->settingsSide().selectTamarin(false));  // already so

    desk.engine->running = false;
    EXPECT_TRUE(desk.coordinator->settingsSide().selectTamarin(true));
    EXPECT_TRUE(desk.coordinator->settingsSide().usingTamarin());
    EXPECT_EQ(desk.built, std::vector<std::string>{"http://127.0.0.1:18815/v1 opal-tamarin-1.5-30b low []"});
    EXPECT_EQ(desk.model->modelSettings().model, "opal-tamarin-1.5-30b");
    EXPECT_EQ(joinedCalls(desk.engine->calls()), "reset; swap opal-tamarin-1.5-30b");
    // The stored settings are the person's own.
    EXPECT_EQ(desk.coordinator->settings().baseURL, TamarinTunnel::ownServerURL);
    EXPECT_EQ(desk.coordinator->settings().model, TamarinTunnel::ownServerModel);

    // Another host: the configured server again.
    ToviSettings next = desk.coordinator->settings();
    next.serverHost = ToviUI::UIServerHost::aws;
    desk.coordinator->settingsSide().update(next);
    EXPECT_FALSE(desk.coordinator->settingsSide().usingTamarin());
    EXPECT_EQ(desk.built.back(), std::string(TamarinTunnel::ownServerURL) + " " +
                                     std::string(TamarinTunnel::ownServerModel) + " " + next.reasoningEffort + " [" +
                                     std::string(TamarinTunnel::ownDecisionURL) + "]");
    EXPECT_EQ(desk.coordinator->server().monitor().host, ToviUI::UIServerHost::aws);
}

TEST(CoordinatorServer, TheTunnelIsRefusedForSettingsItCannotServe) {
    ToviSettings settings = tunnelEligible();
    settings.model = "another-model";
    Desk desk(settings);
    EXPECT_FALSE(desk.coordinator->settingsSide().selectTamarin(true));
    EXPECT_FALSE(desk.coordinator->settingsSide().usingTamarin());
}

TEST(CoordinatorServer, TheServerComingUpClearsItsNoticesAndLeavesARepliesAlone) {
    Desk desk(selfHosted());
    auto& monitor = watched(desk);
    const std::string starting = "The model server is starting. Try again in a moment.";
    desk.model->notice.set(starting);
    (void)desk.model->showMessage(starting, ToviUI::UIMessageKind::notice, false);
    desk.probe->answers[MonitorTesting::ownModels] = ServerProbeResult::up;
    monitor.check();
    desk.pump();
    EXPECT_TRUE(desk.model->modelServer().isUp());
    EXPECT_FALSE(desk.model->notice());
    EXPECT_FALSE(desk.model->message());

    // A reply is no server notice.
    (void)desk.model->showMessage("Sent.", ToviUI::UIMessageKind::reply, false);
    TaskRows::clearServerNotices(*desk.model);
    ASSERT_TRUE(desk.model->message());
    EXPECT_EQ(desk.model->message()->text, "Sent.");
}

TEST(CoordinatorServer, TheWindowsServerControlsReachTheMonitor) {
    Desk desk(selfHosted());
    fillActions(*desk.coordinator);
    const auto actions = desk.model->actions();
    (void)watched(desk);
    desk.works.front()->hold("start");
    actions.startModelServer();
    ASSERT_TRUE(desk.model->modelServer().asStarting());
    EXPECT_EQ(desk.coordinator->server().monitor().lastStartHost(), ToviUI::UIServerHost::aws);
    actions.cancelModelServerStart();
    desk.pump();
    EXPECT_FALSE(desk.coordinator->server().monitor().isStarting());
    EXPECT_EQ(desk.model->notice(), "Stopped waiting. The machine may still be starting.");

    const auto checks = desk.probe->callsTo(MonitorTesting::ownModels);
    actions.refreshModelServer();
    desk.pump();
    EXPECT_EQ(desk.probe->callsTo(MonitorTesting::ownModels), checks + 1);
}

class CoordinatorServerHours : public ToviAgent::StoreTest::StoreFolderTest {};

TEST_F(CoordinatorServerHours, KeepTheirMemoryAndTheirAuditLine) {
    Desk desk(Desk::granted(), std::make_shared<MemorySecrets>(),
              {.audit = std::make_shared<ToviAgent::AuditLog>(dir)});
    ToviSettings hours = desk.coordinator->settings();
    hours.serverHours.enabled = true;
    hours.auditLog = false;
    desk.coordinator->settingsSide().update(hours);
    auto& driver = desk.coordinator->server().driver();
    EXPECT_EQ(driver.hours(), hours.serverHours);
    EXPECT_FALSE(desk.audit->enabled());

    const ServerHoursMemory paused{.pausedUntil = ToviPlatform::Date{1.8e9 + 600}, .pausedReason = "Paused."};
    driver.onMemory(paused);
    EXPECT_EQ(desk.coordinator->settings().serverHoursMemory, paused);
    EXPECT_EQ(desk.saved.back().serverHoursMemory, paused);

    driver.onOnceDone();
    EXPECT_FALSE(desk.coordinator->settings().serverHours.enabled);
    EXPECT_EQ(desk.coordinator->settings().serverHoursMemory, ServerHoursMemory{});
    EXPECT_FALSE(desk.saved.back().serverHours.enabled);
    EXPECT_FALSE(desk.model->settings().serverHours.enabled);

    driver.onAudit("started");  // dropped: the log is off
    hours = desk.coordinator->settings();
    hours.auditLog = true;
    desk.coordinator->settingsSide().update(hours);
    driver.onAudit("started");
    driver.onAudit("start failed");
    const auto entries = desk.audit->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].task, "server hours");
    EXPECT_EQ(entries[0].action, "server_hours");
    EXPECT_EQ(entries[0].summary, "server hours");
    EXPECT_TRUE(entries[0].ok);
    EXPECT_EQ(entries[0].via, "started");
    EXPECT_EQ(entries[0].gate, "schedule");
    EXPECT_FALSE(entries[0].app);
    EXPECT_FALSE(entries[1].ok);
    EXPECT_EQ(entries[1].via, "start failed");
}

TEST(CoordinatorSettings, TheEngineAndTheGateTakeTheSettingsInForce) {
    ToviSettings settings = Desk::granted();
    settings.autonomy = ToviUI::UIAutonomy::autonomous;
    settings.taskMinutes = 30;
    Desk desk(settings);
    EXPECT_EQ(desk.engine->autonomy.load(), ToviUI::UIAutonomy::autonomous);
    EXPECT_EQ(desk.engine->settings().maxSeconds, 30 * 60);
    EXPECT_EQ(desk.engine->settings().autonomyLabel, "autonomous");
    settings.autonomy = ToviUI::UIAutonomy::careful;
    desk.coordinator->settingsSide().update(settings);
    EXPECT_EQ(desk.engine->autonomy.load(), ToviUI::UIAutonomy::careful);
    EXPECT_EQ(desk.engine->settings().autonomyLabel, "careful");
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

// --- Start and shutdown ------------------------------------------------------------------

class CoordinatorLife : public ToviAgent::StoreTest::StoreFolderTest {
protected:
    ToviAgent::TaskRecord record(const std::string& id, const std::string& text) {
        ToviAgent::TaskRecord task;
        task.id = id;
        task.text = text;
        task.state = ToviAgent::TaskState::done;
        task.reply = "Done.";
        return task;
    }
};

TEST_F(CoordinatorLife, StartShowsTheStoresAndWatchesTheServerOnce) {
    auto history = std::make_shared<ToviAgent::HistoryStore>(dir, 500);
    history->append(record("0B5E1B9A-3C41-4E7F-8D6A-2F9C7E1D4A33", "open the report"));
    history->flush();
    Desk desk(selfHosted(), std::make_shared<MemorySecrets>(), {.history = history});
    desk.memory->add("buy milk", "user");
    desk.permissions = {{ToviUI::UIPermissionKind::accessibility, ToviUI::UIPermissionState::granted}};
    desk.coordinator->start();
    EXPECT_TRUE(desk.coordinator->started());
    EXPECT_EQ(desk.model->appVersion(), "1.0.0");
    EXPECT_EQ(desk.model->serverStartCommand(), ToviKit::ModelsScript::startCommand());
    ASSERT_EQ(desk.model->notes().size(), 1u);
    EXPECT_EQ(desk.model->notes()[0].text, "buy milk");
    EXPECT_EQ(desk.model->permissions(),
              (std::vector<ToviUI::UIPermission>{
                  {.kind = ToviUI::UIPermissionKind::accessibility, .state = ToviUI::UIPermissionState::granted},
                  {.kind = ToviUI::UIPermissionKind::screenRecording},
                  {.kind = ToviUI::UIPermissionKind::microphone}}));
    ASSERT_TRUE(ToviTesting::eventually([&] {
        desk.pump();
        return !desk.model->history().empty();
    }));
    EXPECT_EQ(desk.model->history()[0].text, "open the report");
    // The server was checked and is watched.
    EXPECT_TRUE(desk.model->modelServer().asDown());
    const auto checks = desk.probe->callsTo(MonitorTesting::ownModels);
    EXPECT_GE(checks, 1u);
    EXPECT_TRUE(desk.coordinator->server().monitor().loopScheduled());

    desk.coordinator->start();
    desk.pump();
    EXPECT_EQ(desk.probe->callsTo(MonitorTesting::ownModels), checks);
}

TEST_F(CoordinatorLife, RevealingTheActionLogMakesItsMissingFolderOwnerOnlyAndOpensIt) {
    const auto folder = dir / "logs" / "nested";
    ToviCore::ManualClock clock{100};
    ToviSim::SimDesktop sim(clock, ToviSim::Scene::standard());
    const ToviPlatform::ScopedDesktop installed{sim.desktop()};
    Desk desk(Desk::granted(), std::make_shared<MemorySecrets>(),
              {.audit = std::make_shared<ToviAgent::AuditLog>(folder)});
    fillActions(*desk.coordinator);
    desk.model->actions().revealAuditLog();
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    const auto opened = sim.openedURLs();
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), ToviPlatform::FileURLs::fileURL(folder.string()));
}

TEST(CoordinatorApps, TheInstalledAppsAreListedOnceEachByName) {
    ToviCore::ManualClock clock{100};
    ToviSim::SimDesktop sim(clock, ToviSim::Scene::standard());
    const ToviPlatform::ScopedDesktop installed{sim.desktop()};
    const auto apps = MachineSide::installedApps();
    ASSERT_FALSE(apps.empty());
    EXPECT_TRUE(std::is_sorted(apps.begin(), apps.end(), [](const auto& a, const auto& b) { return a.name < b.name; }));
    for (const auto& app : apps) {
        EXPECT_FALSE(app.bundleID.empty());
        EXPECT_FALSE(app.name.empty());
        EXPECT_FALSE(app.name.ends_with(".app")) << app.name;
        EXPECT_EQ(
            std::count_if(apps.begin(), apps.end(), [&](const auto& other) { return other.bundleID == app.bundleID; }),
            1);
    }
}

TEST(CoordinatorApps, NoDesktopListsNone) {
    const ToviPlatform::ScopedDesktop none{nullptr};
    EXPECT_TRUE(MachineSide::installedApps().empty());
}

TEST_F(CoordinatorLife, RevealingWithoutAnActionLogSaysSo) {
    Desk desk(Desk::granted(), std::make_shared<MemorySecrets>());
    fillActions(*desk.coordinator);
    desk.model->actions().revealAuditLog();
    EXPECT_EQ(desk.model->notice(), "The action log is not kept here.");
}

// Counts the reads of whether a key is stored, each once it has read.
class CountedSecrets : public MemorySecrets {
public:
    [[nodiscard]] bool hasSecret(ToviCore::ProviderKind kind) const override {
        const bool stored = MemorySecrets::hasSecret(kind);
        ++reads;
        return stored;
    }
    mutable std::atomic<int> reads = 0;
};

TEST_F(CoordinatorLife, OpeningTheModelPaneReadsTheKeysStateAgain) {
    auto keys = std::make_shared<CountedSecrets>();
    Desk desk(Desk::granted(), keys);
    desk.coordinator->start();
    // The start's own read is done before the key arrives.
    ASSERT_TRUE(ToviTesting::eventually([&] { return keys->reads.load() >= 1; }));
    desk.pump();
    ASSERT_FALSE(desk.model->modelSettings().hasKey);
    ASSERT_TRUE(keys->setSecret("sk-ant-test", ToviCore::ProviderKind::anthropic));
    auto& router = ToviUI::ToviRouter::shared();
    router.destination.set(ToviUI::ToviDestination::activity());
    desk.pump();
    EXPECT_FALSE(desk.model->modelSettings().hasKey);
    router.destination.set(ToviUI::ToviDestination::settings(ToviUI::SettingsPane::model));
    const bool read = ToviTesting::eventually([&] {
        desk.pump();
        return desk.model->modelSettings().hasKey;
    });
    router.destination.set(ToviUI::ToviDestination::home());
    EXPECT_TRUE(read);
}

TEST_F(CoordinatorLife, QuittingDuringATaskKeepsOneStoppedRecordRedactedUnlessTypedTextIsKept) {
    for (const bool typedText : {false, true}) {
        SCOPED_TRACE(typedText ? "typed text kept" : "redacted");
        auto history = std::make_shared<ToviAgent::HistoryStore>(dir / (typedText ? "kept" : "redacted"), 500);
        ToviSettings settings = Desk::granted();
        settings.historyIncludesTypedText = typedText;
        Desk desk(settings, std::make_shared<MemorySecrets>(), {.history = history});
        const auto handler = desk.coordinator->attachEngine();
        handler(ToviAgent::AgentEvent::taskStarted(
            record("7F1C4D52-8C5B-4B7E-9A2E-3D6C1B0A9F11", "type my password hunter2")));
        desk.main.runUntilIdle();
        desk.engine->running = true;
        desk.coordinator->shutdown();
        desk.coordinator->shutdown();
        const auto kept = history->list();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].id, "7F1C4D52-8C5B-4B7E-9A2E-3D6C1B0A9F11");
        EXPECT_EQ(kept[0].state, ToviAgent::TaskState::stopped);
        EXPECT_EQ(kept[0].error, "quitting");
        // Typed text kept, the password the request states is still masked.
        EXPECT_EQ(kept[0].text, typedText ? "type my password \u2022\u2022\u2022\u2022" : "Type text");
    }
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

// --- The person's Escape and own input ------------------------------------------------

struct InputDesk : LiveDesk {
    InputDesk() { desk.coordinator->start(); }
    // A request queued and its task running.
    void taskRuns() {
        EXPECT_EQ(desk.handle("write a note"), "submitted");
        desk.taskRow();
        desk.engine->running = true;
    }
    void settle() {
        ASSERT_TRUE(monitor->waitUntilHandled());
        desk.main.runUntilIdle();
    }
};

TEST(CoordinatorInput, EscapeStopsTheTaskAQueuedRequestArmed) {
    InputDesk input;
    EXPECT_TRUE(input.monitor->isRunning());
    EXPECT_FALSE(input.monitor->armed());
    input.taskRuns();
    EXPECT_TRUE(input.monitor->armed());
    input.sim.person().pressKey(53);
    input.settle();
    const auto calls = input.desk.engine->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "stop you pressed Escape");
}

TEST(CoordinatorInput, ThePersonTakingOverStopsTheTaskWithANotice) {
    InputDesk input;
    input.taskRuns();
    input.sim.person().click({300, 300});
    input.settle();
    const auto calls = input.desk.engine->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "stop you took over");
    EXPECT_EQ(input.desk.model->notice(), "Stopped because you used the mouse or keyboard.");

    // Not while a card waits for the person.
    InputDesk waiting;
    waiting.taskRuns();
    const auto clock = std::make_shared<ToviCore::ManualClock>();
    waiting.desk.coordinator->cards()->beginConfirm({.question = "Send it?"}, "7F1C4D52-8C5B-4B7E-9A2E-3D6C1B0A9F11",
                                                    ConfirmReply::make({.clock = clock, .sleeper = clock}, 60));
    waiting.sim.person().click({300, 300});
    waiting.settle();
    const auto heard = waiting.desk.engine->calls();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "stop you took over"), 0);
    EXPECT_FALSE(waiting.desk.model->notice());
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

// --- Hot keys --------------------------------------------------------------------------

struct HotkeyDesk : LiveDesk {
    HotkeyDesk() : LiveDesk(ToviSim::Scene::standard(), std::make_shared<CoordinatorTesting::FakeListener>()) {
        desk.coordinator->app.onSummon = [this] { ++summoned; };
        desk.coordinator->start();
    }
    void press(const ToviControl::Shortcut& shortcut) {
        sim.person().pressHotKey(shortcut.keyCode, shortcut.modifiers);
        desk.pump();
    }
    void shortcuts(const std::string& talk, const std::string& stop, const std::string& summon) {
        ToviSettings next = desk.coordinator->settings();
        next.talkShortcut = talk;
        next.stopShortcut = stop;
        next.summonShortcut = summon;
        desk.coordinator->settingsSide().update(next);
    }

    int summoned = 0;
};

const ToviControl::Shortcut talkKeys(49, ToviControl::Shortcut::controlKey);  // ⌃Space
const ToviControl::Shortcut stopKeys(47, ToviControl::Shortcut::controlKey | ToviControl::Shortcut::optionKey);  // ⌃⌥.
const ToviControl::Shortcut summonKeys(49, ToviControl::Shortcut::optionKey);  // ⌥Space

TEST(CoordinatorHotkeys, TheSettingsShortcutsStopAndSummon) {
    HotkeyDesk keys;
    EXPECT_EQ(keys.desk.coordinator->machine().hotkeys(),
              (std::vector<ToviControl::Shortcut>{talkKeys, stopKeys, summonKeys}));
    EXPECT_TRUE(keys.desk.model->shortcutProblems().empty());
    keys.desk.engine->running = true;
    keys.press(stopKeys);
    EXPECT_EQ(joinedCalls(keys.desk.engine->calls()), "stop stopped; stop stopped");
    keys.press(summonKeys);
    EXPECT_EQ(keys.summoned, 1);
    // Talk is push-to-talk: its press readies a capture, its release (here
    // before the capture began) ends it. Before it, the start brought
    // listening to the settings' mode: off.
    keys.press(talkKeys);
    EXPECT_EQ(std::static_pointer_cast<CoordinatorTesting::FakeListener>(keys.listener)->calls(),
              (std::vector<std::string>{"mode off", "prepare", "mode pushToTalk", "mode off"}));
    EXPECT_FALSE(keys.desk.model->talkHeld());
    EXPECT_EQ(keys.desk.model->notice(), std::nullopt);

    // A cleared stop shortcut is gone, the others stay, and nothing is wrong.
    keys.shortcuts("⌃Space", "  ", "⌥Space");
    EXPECT_EQ(keys.desk.coordinator->machine().hotkeys(), (std::vector<ToviControl::Shortcut>{talkKeys, summonKeys}));
    EXPECT_TRUE(keys.desk.model->shortcutProblems().empty());
    const auto before = keys.desk.engine->calls().size();
    keys.press(stopKeys);
    EXPECT_EQ(keys.desk.engine->calls().size(), before);
}

TEST(CoordinatorHotkeys, AShortcutThatCannotBeSetKeepsItsOldKeyAndSaysWhy) {
    HotkeyDesk keys;
    keys.shortcuts("⌃Space", "⌃⌥.", "  not a key  ");
    EXPECT_EQ(keys.desk.model->shortcutProblems(),
              (std::map<std::string, std::string>{{"summon", "Lanternfly could not read not a key as a shortcut."}}));
    EXPECT_EQ(keys.desk.model->notice(), "A shortcut could not be set. See Settings › Shortcuts.");
    EXPECT_EQ(keys.desk.coordinator->machine().hotkeys(),
              (std::vector<ToviControl::Shortcut>{talkKeys, stopKeys, summonKeys}));
    keys.press(summonKeys);
    EXPECT_EQ(keys.summoned, 1);

    keys.sim.takeHotKey({36, ToviControl::Shortcut::cmdKey | ToviControl::Shortcut::shiftKey, "Spotlight"});
    keys.shortcuts("⌃Space", "⇧⌘Return", "⌥Space");
    EXPECT_EQ(keys.desk.model->shortcutProblems(),
              (std::map<std::string, std::string>{{"stop", "⇧⌘↩ is already used by macOS or another app."}}));
    EXPECT_EQ(keys.desk.coordinator->machine().hotkeys(),
              (std::vector<ToviControl::Shortcut>{talkKeys, stopKeys, summonKeys}));
}

}  // namespace
}  // namespace ToviKit

namespace ToviKit {
namespace {

// --- Permissions -----------------------------------------------------------------------

struct PermissionDesk : LiveDesk {
    PermissionDesk() {
        desk.permissions.erase(ToviUI::UIPermissionKind::accessibility);
        desk.coordinator->start();
    }
    // One poll's second on the desk's work clock.
    void second() {
        desk.serverClock->advance(1);
        desk.pump();
    }
};

TEST(CoordinatorPermissions, APollSeesAGrantAndTheNeedsNoticeGoes) {
    PermissionDesk live;
    auto& desk = live.desk;
    const std::string needs = "Lanternfly needs Accessibility to see and use other apps.";
    desk.model->notice.set(needs);
    const int reads = desk.permissionReads;
    live.second();
    EXPECT_EQ(desk.permissionReads, reads + 1);  // one is missing: it looks every second
    EXPECT_EQ(desk.model->notice(), needs);

    live.monitor->stop();
    desk.permissions[ToviUI::UIPermissionKind::accessibility] = ToviUI::UIPermissionState::granted;
    live.second();
    EXPECT_TRUE(desk.model->allRequiredPermissionsGranted());
    EXPECT_FALSE(desk.model->notice());
    EXPECT_TRUE(live.monitor->isRunning());  // newly granted: the monitor starts

    // All granted, no listening, the window not key: the poll reads nothing.
    const int settled = desk.permissionReads;
    live.second();
    live.second();
    EXPECT_EQ(desk.permissionReads, settled);
    desk.coordinator->app.isMainWindowKey = [] { return true; };
    live.second();
    EXPECT_EQ(desk.permissionReads, settled + 1);
}

TEST(CoordinatorPermissions, ARequestReadsThemAgainOnceAnswered) {
    PermissionDesk live;
    auto& desk = live.desk;
    fillActions(*desk.coordinator);
    const int reads = desk.permissionReads;
    desk.model->actions().requestPermission(ToviUI::UIPermissionKind::accessibility);
    ASSERT_TRUE(ToviTesting::eventually([&] {
        desk.pump();
        return desk.permissionReads > reads;
    }));
}

}  // namespace
}  // namespace ToviKit
