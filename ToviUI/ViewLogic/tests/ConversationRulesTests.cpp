/*
 * Checks what the conversation view shows for a given AppModel: the status line, the idle server
 * notice, the read-aloud button, the task clock and the scroll behaviour. The rules are functions
 * that read the model when called, so the tests set fields and ask again. Table tests build a new
 * AppModel for each row, because a setting left by one row would change the next.
 * ConversationFollow is different: it remembers the scroll position between calls, so the steps of
 * its test depend on their order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ToviUI/ViewLogic/ConversationRules.h"
#include "ToviUI/ViewLogic/tests/ViewFixture.h"

namespace ToviUI {
namespace {

using ConversationRules = ViewFixture;

TEST_F(ConversationRules, DisplayStatusTakesTheFirstRuleThatApplies) {
    struct Row {
        const char* name;
        std::function<void(AppModel&)> set;
        std::string expected;
    };
    // Most rows set one thing and so show which text it gives. The rows that set two fix the
    // order: the status line beats a confirmation, and the listener beats a starting server. The
    // question is optional, so an empty string is still an open question and gives "Waiting for
    // your answer".
    const std::vector<Row> rows = {
        {"ready", [](AppModel&) {}, "Ready"},
        {"status line over a confirmation",
         [](AppModel& m) {
             m.statusLine.set("Opening Notes");
             m.confirm.set(UIConfirm{.id = "C", .question = "Delete?"});
         },
         "Opening Notes"},
        {"confirmation", [](AppModel& m) { m.confirm.set(UIConfirm{.id = "C"}); }, "Waiting for your answer"},
        {"empty question counts", [](AppModel& m) { m.question.set(""); }, "Waiting for your answer"},
        {"running", [](AppModel& m) { m.isRunning.set(true); }, "Working"},
        {"listener starting", [](AppModel& m) { m.listener.set(UIListenerState::starting("Getting the mic")); },
         "Getting the mic"},
        {"listener unavailable", [](AppModel& m) { m.listener.set(UIListenerState::unavailable("no device")); },
         "Microphone unavailable"},
        {"hearing", [](AppModel& m) { m.listener.set(UIListenerState::hearing()); }, "Hearing you"},
        {"listening", [](AppModel& m) { m.listener.set(UIListenerState::listening()); }, "Listening"},
        {"listening for the wake word",
         [](AppModel& m) {
             m.listener.set(UIListenerState::listening());
             // The wake word is not set here, so the expected "Lanternfly" is the default of the
             // settings.
             m.settings.modify([](UISettings& s) { s.listenMode = UIListenMode::wakeWord; });
         },
         "Listening for “Lanternfly”"},
        {"empty wake word",
         [](AppModel& m) {
             m.listener.set(UIListenerState::listening());
             m.settings.modify([](UISettings& s) {
                 s.listenMode = UIListenMode::wakeWord;
                 // An emptied wake word is quoted as it is; the text falls back neither to the
                 // default word nor to plain "Listening".
                 s.wakeWord = "";
             });
         },
         "Listening for “”"},
        {"idle server state before the listener",
         [](AppModel& m) {
             // The last row sets this same server state alone and gets its text, so here it is the
             // listener that wins.
             m.modelServer.set(UIModelServer::starting("Booting"));
             m.listener.set(UIListenerState::hearing());
         },
         "Hearing you"},
        {"server starting while idle", [](AppModel& m) { m.modelServer.set(UIModelServer::starting("Booting")); },
         "Starting the model server…"},
    };
    for (const Row& row : rows) {
        AppModel fresh(scheduler);
        row.set(fresh);
        EXPECT_EQ(displayStatus(fresh), row.expected) << row.name;
    }
}

// An empty result means there is no server notice to show, either because the server needs none or
// because something else is going on.
TEST_F(ConversationRules, ServerIdleStatusByServerState) {
    // Moving to another provider takes away the "Connect a model" offer. The rows using it
    // therefore show the plain texts for each server state.
    const auto other = [](AppModel& m) {
        m.modelSettings.modify([](UIModelSettings& s) { s.provider = UIProvider::openAI; });
    };
    struct Row {
        const char* name;
        UIModelServer server;
        std::function<void(AppModel&)> set;
        std::optional<ServerIdleStatus> expected;
    };
    const ServerIdleStatus connect{.text = "Connect a model", .indicator = UIServerIndicator::warning};
    // This and the next value share their text and differ in the indicator: a server that is down
    // is a warning, one that failed is a problem.
    const ServerIdleStatus off{.text = "Model server is off", .indicator = UIServerIndicator::warning};
    const ServerIdleStatus broken{.text = "Model server is off", .indicator = UIServerIndicator::problem};
    const ServerIdleStatus gpu{.text = "Waiting for a free GPU", .indicator = UIServerIndicator::warning};
    const ServerIdleStatus busy{.text = "Starting the model server…", .indicator = UIServerIndicator::busy};
    // The notice for a missing GPU is recognised from the words of the message. It needs the retry
    // part too: the same first sentence without "Trying again at" counts as an ordinary start and
    // gives the busy text.
    const std::string wait = "AWS has no machine free right now. Trying again at 10:04.";
    // "Connect a model" needs the user's own server, failed or startable, with the default
    // provider and address and with server hours off. The rows after the first two take away one
    // of these at a time and fall back to off or broken. From "thinking" on, the server is
    // down(false), which alone would give the off notice, so the empty result there is due to the
    // one thing the row adds.
    const std::vector<Row> rows = {
        {"own server failed", UIModelServer::failed("x"), [](AppModel&) {}, connect},
        {"own server startable", UIModelServer::down(true), [](AppModel&) {}, connect},
        {"own server not startable", UIModelServer::down(false), [](AppModel&) {}, off},
        {"shared server", UIModelServer::failed("x"), [](AppModel& m) { m.sharedServer.set(true); }, broken},
        {"server hours on", UIModelServer::down(true),
         [](AppModel& m) { m.settings.modify([](UISettings& s) { s.serverHours.enabled = true; }); }, off},
        {"other address", UIModelServer::down(true),
         [](AppModel& m) {
             m.modelSettings.modify([](UIModelSettings& s) { s.baseURL = "http://10.0.0.2:18000/v1"; });
         },
         off},
        {"other provider failed", UIModelServer::failed("x"), other, broken},
        {"capacity wait", UIModelServer::starting(wait), other, gpu},
        {"capacity wait on Runpod", UIModelServer::starting("Runpod has no GPU free right now. Trying again at 9."),
         other, gpu},
        {"capacity words without the retry", UIModelServer::starting("AWS has no machine free right now."), other,
         busy},
        {"starting", UIModelServer::starting("Booting"), other, busy},
        {"up", UIModelServer::up(), other, std::nullopt},
        {"checking", UIModelServer::checking(), other, std::nullopt},
        {"not applicable", UIModelServer::notApplicable(), other, std::nullopt},
        {"thinking", UIModelServer::down(false), [](AppModel& m) { m.phase.set(UIPhase::thinking); }, std::nullopt},
        {"talk held", UIModelServer::down(false), [](AppModel& m) { m.talkHeld.set(true); }, std::nullopt},
        {"hearing", UIModelServer::down(false), [](AppModel& m) { m.listener.set(UIListenerState::hearing()); },
         std::nullopt},
        {"status line", UIModelServer::down(false), [](AppModel& m) { m.statusLine.set("Busy"); }, std::nullopt},
        {"question", UIModelServer::down(false), [](AppModel& m) { m.question.set("Which?"); }, std::nullopt},
    };
    for (const Row& row : rows) {
        AppModel fresh(scheduler);
        fresh.modelServer.set(row.server);
        row.set(fresh);
        EXPECT_EQ(serverIdleStatus(fresh), row.expected) << row.name;
    }
}

TEST_F(ConversationRules, RequestCount) {
    EXPECT_EQ(requestCountText(1), "1 request");
    EXPECT_EQ(requestCountText(2), "2 requests");
    EXPECT_EQ(requestCountText(12), "12 requests");
}

TEST_F(ConversationRules, ReadAloudOnlyForADoneReplyWhileNothingElseRuns) {
    // The reply is filled in for each of these states, so it is the state that hides the button.
    // The next check turns this round: done, but with nothing to read.
    for (UITaskState state : {UITaskState::running, UITaskState::stopped, UITaskState::failed, UITaskState::asked})
        EXPECT_FALSE(readAloudButton(task("T", state, "Done."), model)) << rawValue(state);
    EXPECT_FALSE(readAloudButton(task("T", UITaskState::done, ""), model));
    // Shows that the button exists in the plain case. Without this, the checks below would also
    // pass if it never appeared at all.
    ASSERT_TRUE(readAloudButton(task("T", UITaskState::done, "Done."), model));
    model.isRunning.set(true);
    EXPECT_FALSE(readAloudButton(task("T", UITaskState::done, "Done."), model));
    // Cleared again so that the open companion is tested as the one reason to hide the button.
    model.isRunning.set(false);
    model.companionOpen.set(true);
    EXPECT_FALSE(readAloudButton(task("T", UITaskState::done, "Done."), model));
}

TEST_F(ConversationRules, ReadAloudIsDisabledWhileTheVoiceIsInUseButStopReadingNeverIs) {
    struct Row {
        const char* name;
        std::function<void(AppModel&)> set;
    };
    // Each row is enough by itself. The two listening modes block reading even though their rows
    // leave the listener state alone, and a listener that is on blocks it without a mode being
    // set.
    const std::vector<Row> busyVoice = {
        {"continuous",
         [](AppModel& m) { m.settings.modify([](UISettings& s) { s.listenMode = UIListenMode::continuous; }); }},
        {"wake word",
         [](AppModel& m) { m.settings.modify([](UISettings& s) { s.listenMode = UIListenMode::wakeWord; }); }},
        {"listener on", [](AppModel& m) { m.listener.set(UIListenerState::listening()); }},
        {"talk held", [](AppModel& m) { m.talkHeld.set(true); }},
    };
    for (const Row& row : busyVoice) {
        AppModel fresh(scheduler);
        row.set(fresh);
        const auto idle = readAloudButton(task("T", UITaskState::done, "Done."), fresh);
        // Must stop the test when the button is missing, since the next lines look inside the
        // optional.
        ASSERT_TRUE(idle) << row.name;
        EXPECT_FALSE(idle->enabled) << row.name;
        EXPECT_EQ(idle->title, "Read aloud");
        EXPECT_EQ(idle->help, "Use a voice on this Mac. Turn off listening first.");
        // "T" is the id of the task asked about, which turns its button into the stop button. The
        // voice is as busy as before, yet the button is enabled, so reading can be ended in each
        // of these states.
        fresh.readingReply.set("T");
        const auto reading = readAloudButton(task("T", UITaskState::done, "Done."), fresh);
        EXPECT_EQ(reading, (ReadAloudButton{.reading = true,
                                            .enabled = true,
                                            .title = "Stop reading",
                                            .symbol = "stop.circle",
                                            .help = "Stop reading (Esc)"}))
            << row.name;
    }
    const auto free = readAloudButton(task("T", UITaskState::done, "Done."), model);
    EXPECT_TRUE(free->enabled);
    // The help is the same text as for the disabled button; it does not depend on whether
    // listening is on.
    EXPECT_EQ(free->help, "Use a voice on this Mac. Turn off listening first.");
}

TEST_F(ConversationRules, ARunningTaskWaitsWhileACardIsOpenAndTheClockFollows) {
    const UITask running = task("T", UITaskState::running);
    // An idle model has no interval at all, so nothing ticks until a task runs.
    EXPECT_EQ(clockInterval(clockKey(model)), std::nullopt);
    model.isRunning.set(true);
    EXPECT_EQ(taskEntryTerms(running, model), (TaskEntryTerms{.waiting = false, .stoppable = true}));
    // The clock runs at 0.1 while the task works and slows to 1.0 once it waits on a card.
    EXPECT_EQ(clockInterval(clockKey(model)), 0.1);
    model.question.set("Which file?");
    EXPECT_EQ(taskEntryTerms(running, model), (TaskEntryTerms{.waiting = true, .stoppable = true}));
    EXPECT_EQ(clockInterval(clockKey(model)), 1.0);
    // The model is running with a question open, but a finished task takes no notice of that and
    // keeps the default terms.
    EXPECT_EQ(taskEntryTerms(task("D", UITaskState::done), model), TaskEntryTerms{});
    model.question.set(std::nullopt);
    model.confirm.set(UIConfirm{.id = "C"});
    EXPECT_EQ(clockKey(model), 1);
    // The confirmation is still open here. A card without a running task does not keep the clock
    // going, so the key drops from 1 to 0.
    model.isRunning.set(false);
    EXPECT_EQ(clockKey(model), 0);
}

// The signature is a short list of numbers to compare with the previous one: a difference means
// the content at the end of the conversation has changed.
TEST_F(ConversationRules, ContentSignatureChangesWithStepsResultsAndReply) {
    EXPECT_TRUE(contentSignature({}).empty());
    UITask last = task("T", UITaskState::running);
    // "A" has a reply, yet all three numbers are 0: the last task is the one measured. They stand
    // for its steps, the length of its reply and the results of its steps.
    EXPECT_EQ(contentSignature({task("A", UITaskState::done, "Long reply"), last}),
              (std::vector<std::int64_t>{0, 0, 0}));
    last.steps.push_back(UIStep{.id = "S"});
    EXPECT_EQ(contentSignature({last}), (std::vector<std::int64_t>{1, 0, 0}));
    // A step that failed has a result as well, so the third number rises just because ok now holds
    // a value.
    last.steps.back().ok = false;
    EXPECT_EQ(contentSignature({last}), (std::vector<std::int64_t>{1, 0, 1}));
    // Characters, not bytes: a decomposed é is one.
    last.reply = "Cafe\xCC\x81";
    // The reply is six bytes and five code points long, but the accent joins the e before it,
    // which leaves 4 characters.
    EXPECT_EQ(contentSignature({last}), (std::vector<std::int64_t>{1, 4, 1}));
}

TEST_F(ConversationRules, TheListFollowsNewWorkOnlyFromTheEnd) {
    ConversationFollow follow;
    std::vector<UITask> tasks = {task("A", UITaskState::done)};
    EXPECT_FALSE(follow.showsLatest(true));
    // The distance is the second number less the first: 1000 - 960 = 40 still counts as the end,
    // while 959 below leaves 41 and does not.
    follow.scrolled(960, 1000);  // within 40 of the end
    EXPECT_TRUE(follow.atBottom());
    // True tells the view to scroll to the end; at the end, new content is followed.
    EXPECT_TRUE(follow.contentChanged());
    follow.scrolled(959, 1000);
    EXPECT_TRUE(follow.showsLatest(true));
    // Being away from the end is not enough; the argument has to be true as well.
    EXPECT_FALSE(follow.showsLatest(false));
    // A new step keeps the position; a finished new task too.
    EXPECT_FALSE(follow.contentChanged());
    tasks.push_back(task("B", UITaskState::done));
    EXPECT_FALSE(follow.lastTaskChanged(tasks));
    EXPECT_TRUE(follow.showsLatest(true));
    // A new running task scrolls to the end even then.
    tasks.push_back(task("C", UITaskState::running));
    EXPECT_TRUE(follow.lastTaskChanged(tasks));
    // Following the new task also puts the state back at the end, without waiting for a scroll
    // report, so the Latest button goes away at once.
    EXPECT_FALSE(follow.showsLatest(true));
    follow.scrolled(0, 1000);
    follow.jumped();  // Latest
    EXPECT_TRUE(follow.atBottom());
    // An empty list has no last task to look at; being at the end is enough to follow.
    EXPECT_TRUE(follow.lastTaskChanged({}));
}

TEST_F(ConversationRules, NewConversationClearsThenFocusesTheComposer) {
    // Starts away from home, so that isHome() below shows a real move.
    router.go(ToviDestination::activity());
    startNewConversation(model, router);
    EXPECT_EQ(take(), (std::vector<std::string>{"newConversation"}));
    EXPECT_TRUE(router.destination.get().isHome());
    EXPECT_EQ(router.focusComposerTick.get(), 1);
}

}  // namespace
}  // namespace ToviUI
