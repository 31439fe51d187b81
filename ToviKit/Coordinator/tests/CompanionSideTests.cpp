// The coordinator's side of a phone companion session, over a channel that
// writes down what it is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ToviKit/CompanionSide/CompanionSide.h"
#include "ToviKit/Coordinator/tests/CoordinatorDesk.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviKit {
namespace {

using CompanionWire::Message;
using CoordinatorTesting::Desk;
using CoordinatorTesting::DeskParts;

// Stands in for the phone's end of the session. It never answers or calls back, so whatever the
// phone "says" goes in through `CompanionDesk::command`, and what the coordinator sends back is
// read from `sent`.
struct FakeChannel final : CompanionChannel {
    void send(const Message& message) override { sent.push_back(message); }
    void stop() override { ++stops; }
    // The key is looked for before `at`, which would throw on a message without a "type". Such a
    // message counts as zero.
    [[nodiscard]] int count(const std::string& type) const {
        int n = 0;
        for (const auto& m : sent) n += m.count("type") && m.at("type") == type;
        return n;
    }
    [[nodiscard]] int halts() const { return count("halt"); }
    std::vector<Message> sent;
    // A count and not a flag, so that a session ended twice can be shown to stop its channel once.
    int stops = 0;
};

const ToviCore::AppInfo mail{.name = "Mail", .bundleID = "com.apple.mail", .pid = 321};
// The same id that `Desk::taskRow` gives the running task. A card raised with it belongs to that
// task, which the phone's answer is checked against; if the two ids drift apart, approvals here
// are ignored.
constexpr const char* taskID = "7F1C4D52-8C5B-4B7E-9A2E-3D6C1B0A9F11";

// A desk whose session is opened straight on a `FakeChannel`, so no host process is started; tests
// of the way in call `toggle()` instead. A test's host callbacks capture its locals by reference,
// so those locals are declared before this desk and outlive it.
struct CompanionDesk {
    explicit CompanionDesk(CompanionHost host = {})
        : desk(Desk::granted(), std::make_shared<MemorySecrets>(), parts(host)) {}
    // Static because it runs while `desk` is still being initialised, before the other members
    // exist.
    static DeskParts parts(CompanionHost host) {
        DeskParts p;
        p.companionHost = std::move(host);
        return p;
    }
    void open() { desk.coordinator->companionSide().open(channel, mail); }
    // A card of the running task, as the engine raises it.
    std::shared_ptr<ConfirmReply> card() {
        // The row comes before the card because it also sets the current task id. With `running`
        // set as well, the coordinator sees a task at work that is waiting for an answer.
        desk.taskRow();
        desk.engine->running = true;
        // The reply's own 60 seconds run on `time`, which no test here advances, so it never times
        // out by itself. Lateness is tested by moving `desk.now`, the coordinator's clock.
        auto reply = ConfirmReply::make({.clock = time, .sleeper = time}, 60);
        desk.coordinator->cards()->beginConfirm({.question = "Send it?", .reason = "It goes to Sam."}, taskID, reply);
        return reply;
    }
    // Reads through the pending card without a check, so a card has to be open. Take the id before
    // answering if it is needed afterwards.
    [[nodiscard]] std::string cardID() const { return desk.coordinator->cards()->pendingConfirm()->card.id; }
    void command(Message message) { desk.coordinator->companionSide().companionCommand(message); }

    Desk desk;
    std::shared_ptr<FakeChannel> channel = std::make_shared<FakeChannel>();
    std::shared_ptr<ToviCore::ManualClock> time = std::make_shared<ToviCore::ManualClock>();
};

// A request still waiting to start is enough to refuse a session, even with the engine idle. The
// counter shows that the refusal comes before the host is asked which app to share.
TEST(CompanionSide, NoSessionStartsWhileSomethingRunsOrWaits) {
    int asked = 0;
    CompanionHost host;
    host.sessionApp = [&]() -> std::optional<ToviCore::AppInfo> {
        ++asked;
        return mail;
    };
    CompanionDesk c(host);
    c.desk.coordinator->events().book().pendingOrigins.emplace_back("open mail", Coordinator::Source::typed);
    c.desk.coordinator->companionSide().toggle();
    EXPECT_EQ(c.desk.model->notice(), "Finish or stop the current task first.");
    EXPECT_EQ(asked, 0) << "no process, no app asked for";
    EXPECT_FALSE(c.desk.coordinator->companionSide().channel());
}

// The desk's `front` is empty and the host is given no `sessionApp`, so there is no app to share
// and the toggle ends with advice instead of a session.
TEST(CompanionSide, WithNoOtherAppItSaysToSwitchToOne) {
    CompanionDesk c;
    c.desk.coordinator->companionSide().toggle();
    EXPECT_EQ(c.desk.model->notice(), "Switch to the app Lanternfly should work in, then open Vudo & Ravod.");
    EXPECT_FALSE(c.desk.model->companionOpen());
}

TEST(CompanionSide, WithoutTheCompanionItSaysWhatToInstall) {
    CompanionHost host;
    // An app has to be named here, or the toggle would end earlier with the advice to switch to
    // one and never get as far as looking for Node.js.
    host.sessionApp = [] { return std::optional<ToviCore::AppInfo>(mail); };
    host.environment = {{"TOVI_NODE", "/nonexistent/node"}, {"TOVI_COMPANION_DIR", "/nonexistent/companion"}};
    CompanionDesk c(host);
    c.desk.coordinator->companionSide().toggle();
    EXPECT_EQ(c.desk.model->notice(), "Install Node.js and the optional companion. See companion/README.md.");
    EXPECT_FALSE(c.desk.coordinator->companionSide().channel());
}

TEST(CompanionSide, OpeningSharesTheAppAndEndingTwiceEndsOnce) {
    CompanionDesk c;
    c.desk.coordinator->setConfirmPolicy("open mail", "approve");
    c.open();
    EXPECT_TRUE(c.desk.model->companionOpen());
    EXPECT_EQ(c.desk.coordinator->companionSide().target(), mail);
    EXPECT_EQ(c.desk.model->notice(), "Companion open for Mail. Use the Lanternfly menu to end sharing.");
    c.desk.coordinator->companionSide().endCompanion("companion closed");
    EXPECT_FALSE(c.desk.model->companionOpen());
    EXPECT_FALSE(c.desk.coordinator->companionSide().target());
    EXPECT_EQ(c.channel->stops, 1);
    // Ending a session also stops everything, and a stop with a session still set sends "halt" to
    // the phone. A zero here pins the order: session cleared first, then the stop.
    EXPECT_EQ(c.channel->halts(), 0) << "the session is cleared before the stop";
    c.desk.coordinator->companionSide().endCompanion("companion closed");
    EXPECT_EQ(c.channel->stops, 1);
}

TEST(CompanionSide, ADisconnectStopsEverythingAndSaysSo) {
    CompanionDesk c;
    c.open();
    c.desk.coordinator->companionSide().endCompanion("companion disconnected");
    EXPECT_EQ(c.desk.model->notice(), "Companion closed. Lanternfly stopped.");
    const auto calls = c.desk.engine->calls();
    // The fake engine writes "stop " and then the reason, so this also shows that the reason given
    // to `endCompanion` reaches the engine unchanged.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "stop companion disconnected"), calls.end());
}

// The two kinds of stop differ in who has to be told. A stop from the phone reaches the engine as
// "companion stop" and sends no halt back; one made on the computer, with the session still open,
// sends exactly one.
TEST(CompanionSide, AStopFromThePhoneSendsNoHaltButOtherStopsDo) {
    CompanionDesk c;
    c.open();
    c.command({{"type", "stop"}});
    EXPECT_EQ(c.channel->halts(), 0);
    const auto calls = c.desk.engine->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "stop companion stop"), calls.end());
    EXPECT_TRUE(c.desk.coordinator->companionSide().channel()) << "the session stays open";
    (void)c.desk.coordinator->stopEverything("stopped");
    EXPECT_EQ(c.channel->halts(), 1);
}

// The phone's Stop with nothing running or waiting is answered "idle", so
// the phone can say so; a Stop that ends something is answered by the state.
TEST(CompanionSide, AStopFromThePhoneThatFindsNothingRunningIsToldSo) {
    CompanionDesk c;
    c.open();
    c.command({{"type", "stop"}});
    EXPECT_EQ(c.channel->count("idle"), 1);
    // Raising a card also marks a task as running, so the next stop has something to end and the
    // idle count has to stay at 1.
    auto reply = c.card();
    c.command({{"type", "stop"}});
    EXPECT_TRUE(reply->isResolved()) << "the card was ended";
    EXPECT_EQ(c.channel->count("idle"), 1) << "a stop that ended a card is no idle stop";
    // The fake engine's `stop` only writes the call down and leaves `running` as it was. The test
    // clears the flag and the task id itself, or the third stop would still find a task.
    c.desk.engine->running = false;
    c.desk.coordinator->events().book().currentTaskID.reset();
    c.command({{"type", "stop"}});
    EXPECT_EQ(c.channel->count("idle"), 2);
    EXPECT_EQ(c.channel->halts(), 0) << "the phone's own stop is never answered halt";
}

// The id is compared exactly, letter case included, and the time limit is exclusive: an answer 1
// second after the card counts, one at exactly 60 seconds does not.
TEST(CompanionSide, AnApprovalMustNameTheOpenCardExactlyAndInTime) {
    const struct {
        const char* name;
        std::function<std::string(const std::string& id)> id;
        double after;  // seconds since the card was raised
        bool answers;
    } cases[] = {
        {"its id", [](const std::string& id) { return id; }, 1, true},
        {"lower case", [](const std::string& id) { return ToviPlatform::Text::lowercased(id); }, 1, false},
        {"another id", [](const std::string&) { return std::string("00000000-0000-0000-0000-000000000000"); }, 1,
         false},
        {"empty", [](const std::string&) { return std::string(); }, 1, false},
        {"after its time-out", [](const std::string& id) { return id; }, 60, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A new desk for each case, since an accepted answer closes its card and `now` has been
        // moved.
        CompanionDesk c;
        c.open();
        auto reply = c.card();
        const std::string id = c.cardID();
        // Guards the "lower case" row: were the id without capital letters, that row would send
        // the right id and prove nothing.
        ASSERT_NE(id, ToviPlatform::Text::lowercased(id)) << "the id is upper case";
        // Moves only the coordinator's clock. The reply's own clock stands still, so a reply left
        // unresolved at 60 seconds means the approval was refused, not that the reply ran out.
        c.desk.now += k.after;
        c.command({{"type", "approve"}, {"id", k.id(id)}});
        EXPECT_EQ(reply->isResolved(), k.answers);
        if (k.answers) {
            // An accepted answer also takes the card off the desk, so the next question can be
            // raised.
            EXPECT_FALSE(c.desk.coordinator->cards()->pendingConfirm());
        }
    }
}

TEST(CompanionSide, ADeclineAnswersNo) {
    CompanionDesk c;
    c.open();
    auto reply = c.card();
    c.command({{"type", "decline"}, {"id", c.cardID()}});
    ASSERT_TRUE(reply->isResolved());
    // A missing value is read as true and fails the test, so only an explicit "no" passes.
    EXPECT_FALSE(reply->value().value_or(true));
}

TEST(CompanionSide, AnApprovalForAnotherTasksCardIsIgnored) {
    CompanionDesk c;
    c.open();
    auto reply = c.card();
    // The card keeps the id of the task that raised it. Changing the current task makes the card a
    // leftover, and even its exact id no longer answers it.
    c.desk.coordinator->events().book().currentTaskID = "another";
    c.command({{"type", "approve"}, {"id", c.cardID()}});
    EXPECT_FALSE(reply->isResolved());
}

TEST(CompanionSide, PromptsOf2000CharactersSteerTheRunningTaskAndLongerOnesAreIgnored) {
    CompanionDesk c;
    c.open();
    c.desk.taskRow();
    c.desk.engine->running = true;
    std::string exact;
    // Each "e" with its combining accent is one character but two code points and three UTF-8
    // bytes. The text is 2000 characters, 4000 code points and 6000 bytes, so a limit counted in
    // either of the smaller units would refuse it.
    for (int i = 0; i < 2000; ++i) exact += "e\u0301";
    // One character too many, 2001 in all. It has to be dropped whole: a shortened copy would
    // reach the engine as a second "steer" and break the count at the end.
    c.command({{"type", "prompt"}, {"text", exact + "e\u0301"}});
    c.command({{"type", "prompt"}, {"text", exact}});
    c.desk.main.runUntilIdle();
    const auto calls = c.desk.engine->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "steer " + exact), 1) << "straight to the task, no focus";
    EXPECT_EQ(c.desk.notes(), std::vector<std::string>{"Phone: " + exact}) << "shown as the phone's";
    // Counts every steer whatever its text, which the exact match above could not do.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("steer", 0) == 0; }),
              1);
}

// While a question is open the phone may answer it or stop, but not add to the task: the prompt
// neither resolves the card nor reaches the engine as a steer.
TEST(CompanionSide, APromptWhileACardIsOpenIsIgnored) {
    CompanionDesk c;
    c.open();
    auto reply = c.card();
    c.command({{"type", "prompt"}, {"text", "and also this"}});
    EXPECT_FALSE(reply->isResolved());
    const auto calls = c.desk.engine->calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("steer", 0) == 0; }),
              0);
}

// With no task running, a prompt starts one in the shared app, so that app is focused first. If
// `focus` returns true the engine gets "run write a note"; if it returns false, the notice says
// the app is gone.
TEST(CompanionSide, AnIdlePromptBringsTheAppForwardFirstOrSaysItIsGone) {
    for (const bool there : {true, false}) {
        SCOPED_TRACE(there);
        std::vector<std::string> focused;
        CompanionHost host;
        host.focus = [&](const ToviCore::AppInfo& app) {
            focused.push_back(app.name);
            return there;
        };
        CompanionDesk c(host);
        c.open();
        c.command({{"type", "prompt"}, {"text", "write a note"}});
        // The focus callback runs away from the test's thread and what follows it comes back
        // through the desk's queues, so the test keeps pumping until the outcome shows.
        ASSERT_TRUE(ToviTesting::eventually([&] {
            c.desk.pump();
            const auto calls = c.desk.engine->calls();
            const bool ran = std::find(calls.begin(), calls.end(), "run write a note") != calls.end();
            const bool told =
                c.desk.model->notice() ==
                std::optional<std::string>("Mail is not open. End the session on the laptop and start again.");
            return there ? ran : told;
        }));
        // Exactly one entry: the app is brought forward once, in both cases.
        EXPECT_EQ(focused, std::vector<std::string>{"Mail"});
    }
}

TEST(CompanionSide, AStopWhileTheAppComesForwardDropsThePrompt) {
    CompanionHost host;
    // Atomic because the focus callback uses them on another thread. Both are declared before the
    // desk, whose callback refers to them.
    std::atomic<bool> release{false};
    std::atomic<bool> focusing{false};
    host.focus = [&](const ToviCore::AppInfo&) {
        focusing = true;
        (void)ToviTesting::eventually([&] { return release.load(); });
        return true;
    };
    CompanionDesk c(host);
    c.open();
    c.command({{"type", "prompt"}, {"text", "write a note"}});
    ASSERT_TRUE(ToviTesting::eventually([&] { return focusing.load(); }));
    // The stop has to land between the start of the focus and its return. `focusing` proves the
    // first, and `release` holds back the second until the stop has been handled.
    c.command({{"type", "stop"}});
    release = true;
    ASSERT_TRUE(ToviTesting::eventually([&] {
        c.desk.pump();
        // Waits for the focus job to finish. Without this, the missing "run" below could merely
        // mean that the job had not got that far.
        return c.desk.coordinator->jobsInFlight() == 0;
    }));
    c.desk.pump();
    const auto calls = c.desk.engine->calls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "run write a note"), calls.end());
}

TEST(CompanionSide, TheStateShowsTheCardThenWhatIsLeft) {
    CompanionDesk c;
    c.open();
    auto reply = c.card();
    c.desk.model->statusLine.set("Working");
    // An open card decides the text (question, line break, reason) and the id the phone must send
    // back. The status joins the status line and the app's name with a middle dot.
    const Message withCard = c.desk.coordinator->companionSide().companionState();
    EXPECT_EQ(withCard.at("type"), "state");
    EXPECT_EQ(withCard.at("status"), "Working \u00B7 in Mail");
    EXPECT_EQ(withCard.at("text"), "Send it?\nIt goes to Sam.");
    EXPECT_EQ(withCard.at("id"), c.cardID());
    c.command({{"type", "approve"}, {"id", c.cardID()}});
    c.desk.model->statusLine.set("");
    c.desk.model->notice.set("All done.");
    c.desk.model->dismissMessage();
    const Message after = c.desk.coordinator->companionSide().companionState();
    // An empty id tells the phone that there is no card to answer. With the status line empty too,
    // the dot goes and only "in Mail" is left.
    EXPECT_EQ(after.at("id"), "");
    EXPECT_EQ(after.at("status"), "in Mail");
    EXPECT_EQ(after.at("text"), "All done.");

    c.desk.model->notice.set(std::string(13000, 'x'));
    // Text for the phone is cut at 12000: of the 13000 letters set above, the last 1000 are
    // dropped.
    EXPECT_EQ(c.desk.coordinator->companionSide().companionState().at("text").size(), 12000u);
}

// After a stop the phone is told the task stopped, never its last step,
// until another task starts; a stop with nothing running claims nothing.
TEST(CompanionSide, TheStateAfterAStopSaysTheTaskStoppedUntilAnotherStarts) {
    for (const bool fromPhone : {true, false}) {
        SCOPED_TRACE(fromPhone ? "the phone's Stop" : "the window's Stop");
        CompanionDesk c;
        c.open();
        auto& side = c.desk.coordinator->companionSide();
        // Opening the session left a notice, and a notice is shown as the state's text. It is
        // cleared here, and again after the stop, so that it can't hide the text under test.
        c.desk.model->notice.set(std::nullopt);
        (void)c.desk.coordinator->stopEverything("nothing runs");
        EXPECT_EQ(side.companionState().at("status"), "in Mail") << "nothing ran, so nothing stopped";

        c.desk.taskRow();
        c.desk.engine->running = true;
        c.desk.coordinator->events().book().currentStepSummary = "Click Pay";
        if (fromPhone)
            c.command({{"type", "stop"}});
        else
            (void)c.desk.coordinator->stopEverything("stopped");
        // The fake engine does not end its task on a stop, so the test plays the task's end: no
        // longer running, and no current id.
        c.desk.engine->running = false;
        c.desk.coordinator->events().book().currentTaskID.reset();
        c.desk.model->notice.set(std::nullopt);
        c.desk.model->dismissMessage();
        const Message stopped = side.companionState();
        EXPECT_EQ(stopped.at("status"), "Stopped \u00B7 in Mail");
        EXPECT_EQ(stopped.at("text"), "The task stopped.");

        c.desk.coordinator->events().book().currentTaskID = "0D3E6F7A-1111-4222-8333-944455556666";
        // "Click Pay" was set before the stop and stayed in the book. It was held back while the
        // phone was told of the stop, and shows again because a new task id is current.
        EXPECT_EQ(side.companionState().at("text"), "Click Pay") << "the next task shows its own steps";
    }
}

// Once a card goes, answered either way, the phone is not shown the step
// before it again (it read as the agent going back a step): only the next
// step, once it starts.
TEST(CompanionSide, OnceACardGoesTheStepBeforeItIsNotShownAgain) {
    for (const char* answer : {"approve", "decline"}) {
        SCOPED_TRACE(answer);
        CompanionDesk c;
        c.open();
        auto& side = c.desk.coordinator->companionSide();
        auto& book = c.desk.coordinator->events().book();
        c.desk.model->notice.set(std::nullopt);
        c.desk.model->dismissMessage();
        auto reply = c.card();
        // Set while the card is open, so this is the step the card interrupted. The card's text
        // goes before it.
        book.currentStepSummary = "Type 12/29 in Expiry";
        EXPECT_EQ(side.companionState().at("text"), "Send it?\nIt goes to Sam.");
        c.command({{"type", answer}, {"id", c.cardID()}});
        ASSERT_TRUE(reply->isResolved());
        c.desk.model->notice.set(std::nullopt);
        c.desk.model->dismissMessage();
        EXPECT_EQ(side.companionState().at("text"), "") << "not the step before the card";
        // A different step ends the hiding. The older words are then shown when they come back, so
        // what was held back is that one step and not its wording for good.
        book.currentStepSummary = "Click Send";
        EXPECT_EQ(side.companionState().at("text"), "Click Send");
        book.currentStepSummary = "Type 12/29 in Expiry";
        EXPECT_EQ(side.companionState().at("text"), "Type 12/29 in Expiry") << "a later step of the same words";
    }
}

// A phone that leaves is not a disconnect: the person gets a notice, but the channel stays until
// the session is ended on the computer.
TEST(CompanionSide, APhoneThatLeftIsToldOnTheComputer) {
    CompanionDesk c;
    c.open();
    c.command({{"type", "left"}});
    EXPECT_EQ(c.desk.model->notice(),
              "The phone left the session. To pair a phone again, end the session and open a new one.");
    EXPECT_TRUE(c.desk.coordinator->companionSide().channel()) << "the session stays open";
}

// What the phone is shown never carries a whole card number or a secret the
// person stated: the card's text as the engine raised it, masked.
TEST(CompanionSide, TheCardOnThePhoneShowsAtMostACardsLastFourDigits) {
    CompanionDesk c;
    c.open();
    c.desk.model->tasks.modify([](std::vector<ToviUI::UITask>& tasks) {
        // The secret is stated in a task that is not the running one. The card is masked all the
        // same, so the words of other tasks on the list count too.
        tasks.push_back({.id = "A", .text = "log in with password hunter22 and pay"});
    });
    c.desk.taskRow();
    c.desk.engine->running = true;
    auto reply = ConfirmReply::make({.clock = c.time, .sleeper = c.time}, 60);
    c.desk.coordinator->cards()->beginConfirm(
        {.question = "Type \u201C4242 4242 4242 4242\u201D into Card number", .reason = "Safari\nInsert\nhunter22"},
        taskID, reply);
    // A card number keeps its last four digits, while a stated secret becomes four dots with
    // nothing left of it. The line breaks of the reason are kept.
    EXPECT_EQ(
        c.desk.coordinator->companionSide().companionState().at("text"),
        "Type \u201C\u2022\u2022\u2022\u2022 4242\u201D into Card number\nSafari\nInsert\n\u2022\u2022\u2022\u2022");
}

// A run of digits may be joined by hyphens or by one or two spaces; three spaces split it, so
// there the first 4242 stays and the 12 digits after it are masked. Ten digits are left alone, as
// are 15 that directly follow a letter. A stated secret is masked whole even where it looks like a
// card number: 987654321098 does not keep its 1098.
TEST(CompanionSide, PhoneSafeMasksCardNumbersAndStatedSecrets) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"4242 4242 4242 4242", "\u2022\u2022\u2022\u2022 4242"},
        {"card 4111-1111-1111-1234, expiring 12/29", "card \u2022\u2022\u2022\u2022 1234, expiring 12/29"},
        {"\u20264000056655665556.", "\u2026\u2022\u2022\u2022\u2022 5556."},
        {"371449635398431", "\u2022\u2022\u2022\u2022 8431"},
        {"call 555-123-4567 at 10:30", "call 555-123-4567 at 10:30"},
        {"order A123456789012345", "order A123456789012345"},
        {"12345678901234567890", "\u2022\u2022\u2022\u2022 7890"},
        {"4242  4242 4242 4242", "\u2022\u2022\u2022\u2022 4242"},
        {"4242   4242 4242 4242", "4242   \u2022\u2022\u2022\u2022 4242"},
        {"the code is s3cr3t", "the code is \u2022\u2022\u2022\u2022"},
        {"passcode 987654321098", "passcode \u2022\u2022\u2022\u2022"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompanionSide::phoneSafe(c.text, {"s3cr3t", "987654321098"}), c.shown) << c.text;
}

TEST(CompanionSide, MessagesWithoutASessionOrTypeAreIgnored) {
    CompanionDesk c;
    c.command({{"type", "stop"}});
    // Nothing at all was written down: without a session, not even a stop from the phone gets to
    // the engine.
    EXPECT_TRUE(c.desk.engine->calls().empty());
    c.open();
    c.command({});
    c.command({{"text", "no type"}});
    c.command({{"type", "dance"}});
    EXPECT_TRUE(c.desk.engine->calls().size() <= 1u) << "only the reset of opening";
}

// Surrounding spaces don't matter to a control phrase, and no session needs to be open for the
// question to be answered.
TEST(CompanionSide, ControlPhrasesAreTheAppsOwn) {
    CompanionDesk c;
    EXPECT_TRUE(c.desk.coordinator->routesToTovi("  stop  "));
    EXPECT_FALSE(c.desk.coordinator->routesToTovi("write a note to Sam"));
}

// Shutting down closes an open session by itself, so the channel is stopped without a call to
// `endCompanion`.
TEST(CompanionSide, ShuttingDownEndsTheSessionFirst) {
    CompanionDesk c;
    c.open();
    c.desk.coordinator->shutdown();
    EXPECT_EQ(c.channel->stops, 1);
    EXPECT_FALSE(c.desk.model->companionOpen());
}

}  // namespace
}  // namespace ToviKit
