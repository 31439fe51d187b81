/*
 * Checks how a confirmation or question raised on the engine's side becomes a card on the main
 * thread, and what settles it: an answer, the time-out, a policy, a stop or a shutdown. A bridge
 * call posts a hop to the manual executor, the hop opens the card in the window model, and the
 * first outcome to reach the reply decides what the blocked call returns. Several tests skip the
 * bridge and hand a reply straight to the cards, so they need no second thread. Time moves when a
 * test advances the clock, and posted work runs when a test runs the executor.
 */
#include "ToviKit/Coordinator/Cards.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ToviTesting/BoundedWaits.h"
#include "ToviUI/State/UIScheduler.h"

namespace ToviKit {
namespace {

using ToviCore::ConfirmRequest;
using ToviCore::UserAnswer;
using Answer = std::optional<UserAnswer>;

// Cards over a window model, a manual main thread and virtual time; the
// engine's side runs on a real thread where waiting is the point.
struct CardsTest : testing::Test {
    std::shared_ptr<ToviCore::ManualClock> clock = std::make_shared<ToviCore::ManualClock>();
    // One object is both clock and sleeper, so a single advance moves the time and wakes whoever
    // sleeps on it.
    ReplyTime time{.clock = clock, .sleeper = clock};
    std::shared_ptr<ToviPlatform::ManualMainExecutor> main = std::make_shared<ToviPlatform::ManualMainExecutor>();
    std::shared_ptr<ToviUI::AppModel> model =
        std::make_shared<ToviUI::AppModel>(std::make_shared<ToviUI::ManualUIScheduler>());

    std::optional<std::string> currentTask = "T1";
    // Guards liveTask, which the bridge's hook reads on the thread that makes the request.
    // currentTask has no lock because the cards read it from work that the test's own thread runs.
    std::mutex liveLock;
    std::optional<std::string> liveTask = "T1";
    std::map<std::string, std::string> policies;
    std::set<std::string> spokenTasks;
    ToviUI::UIAutonomy autonomy = ToviUI::UIAutonomy::balanced;
    std::vector<std::string> notes;
    // The seconds of each takeover grace the cards asked for, in order; an empty list means none
    // was asked for.
    std::vector<double> graces;
    int changes = 0;

    std::shared_ptr<Cards> cards;
    std::shared_ptr<UserLinkBridge> bridge;
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();
    ConfirmRequest request{.question = "Send the message?", .reason = "It writes to someone."};

    void SetUp() override {
        model->isRunning.set(true);
        cards = std::make_shared<Cards>(
            model, clock,
            CardHooks{
                .currentTaskID = [this] { return currentTask; },
                .engineRunning = [] { return false; },
                .autonomy = [this] { return autonomy; },
                .policy = [this](const std::string& id) -> std::optional<std::string> {
                    auto found = policies.find(id);
                    if (found == policies.end()) return std::nullopt;
                    return found->second;
                },
                .spoken = [this](const std::string& id) { return spokenTasks.contains(id); },
                .cardsChanged = [this] { ++changes; },
                .graceTakeoverMotion = [this](double seconds) { graces.push_back(seconds); },
                .appendNote = [this](const std::string& text,
                                     const std::string& symbol) { notes.push_back(symbol + " " + text); },
            });
        bridge = std::make_shared<UserLinkBridge>(UserLinkBridge::Parts{
            .cards = cards,
            .liveTaskID =
                [this] {
                    std::lock_guard<std::mutex> guard(liveLock);
                    return liveTask;
                },
            .main = main,
            .time = time,
        });
    }

    // The call blocks until its reply settles, so it needs a thread of its own. A future from
    // std::async also waits in its destructor, so a test has to bring the request to an end before
    // it returns.
    std::future<bool> confirmOnEngine() {
        return std::async(std::launch::async, [this] { return bridge->confirm(request, token); });
    }
    std::future<Answer> askOnEngine() {
        return std::async(std::launch::async, [this] { return bridge->askDetailed("Which file?", token); });
    }
    // Runs the engine's hop to the main thread.
    void raise() {
        // The hop is posted from the other thread; running the executor before it arrives would
        // find an empty queue and show no card.
        ASSERT_TRUE(ToviTesting::eventually([&] { return main->pendingCount() > 0; }));
        main->runUntilIdle();
    }
    template <class T>
    static bool waiting(const std::future<T>& future) {
        // A wait of zero seconds polls without blocking. It reports a time-out for an unfinished
        // call because the futures come from launch::async; a deferred one would report deferred
        // instead.
        return future.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
    }
};

// One round of the time-out test. The seconds are virtual, and the note is the symbol, a space and
// the text, as the appendNote hook joins them.
struct TimeoutCase {
    std::string name;
    bool confirm;
    bool spoken;
    double seconds;
    std::string note;
};

TEST_F(CardsTest, ACardLeftAloneEndsAfterItsTimeWithItsNote) {
    const std::vector<TimeoutCase> cases{
        {"confirmation", true, false, 60, "clock.badge.xmark No answer in time, so I did not go ahead."},
        {"typed question", false, false, 120, "clock.badge.xmark No answer in time."},
        {"spoken question", false, true, 20, "clock.badge.xmark No answer in time."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds share one fixture, so the notes are emptied here and the spoken mark is
        // removed at the end of each round.
        notes.clear();
        if (c.spoken) spokenTasks.insert("T1");
        // The clock is not reset between rounds: they run from 0 to 60, 60 to 180 and 180 to 200,
        // so each measures from its own start.
        const double start = clock->now();
        std::future<bool> confirmed;
        std::future<Answer> answered;
        if (c.confirm)
            confirmed = confirmOnEngine();
        else
            answered = askOnEngine();
        raise();
        EXPECT_EQ(model->confirm.get().has_value(), c.confirm);
        EXPECT_EQ(model->question.get().has_value(), !c.confirm);
        EXPECT_EQ(model->statusLine.get(), "Waiting for you");
        EXPECT_EQ(model->phase.get(), ToviUI::UIPhase::waitingForUser);
        // The engine's thread must be asleep on the clock before time moves, or the advance would
        // race with it.
        ASSERT_TRUE(clock->waitForSleepers(1));
        clock->advance(c.seconds - 0.5);
        ASSERT_TRUE(clock->waitForSleepers(1));
        // Half a second short, at 59.5 of 60 for the confirmation, the call must still wait. The
        // choice matters: the other future was never given a call, and waiting on such a future is
        // undefined.
        EXPECT_TRUE(c.confirm ? waiting(confirmed) : waiting(answered));
        clock->advance(0.5);
        if (c.confirm) {
            ASSERT_TRUE(ToviTesting::settles(confirmed));
            EXPECT_FALSE(confirmed.get());
        } else {
            ASSERT_TRUE(ToviTesting::settles(answered));
            EXPECT_EQ(answered.get(), std::nullopt);
        }
        EXPECT_DOUBLE_EQ(clock->now() - start, c.seconds);
        // The reply settles on the engine's side first. The card closes and the note appears once
        // the time-out's own hop has run here.
        main->runUntilIdle();
        EXPECT_FALSE(cards->isOpen());
        EXPECT_EQ(model->confirm.get(), std::nullopt);
        EXPECT_EQ(model->question.get(), std::nullopt);
        EXPECT_EQ(notes, std::vector<std::string>{c.note});
        spokenTasks.clear();
    }
}

TEST_F(CardsTest, TheTimeCountsFromWhenTheCardShows) {
    auto confirmed = confirmOnEngine();
    // Waits for the hop but does not run it, so the request exists while its card does not.
    ASSERT_TRUE(ToviTesting::eventually([&] { return main->pendingCount() > 0; }));
    clock->advance(30);  // the main thread was busy
    main->runUntilIdle();
    EXPECT_DOUBLE_EQ(cards->confirmRaisedAt(), 30);
    clock->advance(59);
    // The card showed at 30, so its 60 seconds end at 90. At 89 the call still waits, though 89
    // seconds have passed since it was made; counted from the request it would have ended at 60.
    ASSERT_TRUE(clock->waitForSleepers(1));
    EXPECT_TRUE(waiting(confirmed));
    clock->advance(1);
    ASSERT_TRUE(ToviTesting::settles(confirmed));
    EXPECT_FALSE(confirmed.get());
}

// The executor is left alone while time passes, so no card can start the usual 60 seconds. The
// request must still have ended by 120, or a stuck main thread would hold the engine for good.
TEST_F(CardsTest, ARequestWhoseCardNeverShowsStillEnds) {
    auto confirmed = confirmOnEngine();
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(120);
    ASSERT_TRUE(ToviTesting::settles(confirmed));
    EXPECT_FALSE(confirmed.get());
    main->runUntilIdle();  // the late hop shows nothing
    EXPECT_FALSE(cards->isOpen());
    EXPECT_EQ(model->confirm.get(), std::nullopt);
    EXPECT_TRUE(notes.empty());
}

TEST_F(CardsTest, ThePersonsYesGoesAheadOnceAndALaterAnswerIsIgnored) {
    auto confirmed = confirmOnEngine();
    raise();
    // Opening the card may itself count as a change, so the count is taken after it and the answer
    // must add exactly one.
    const int opened = changes;
    cards->resolveConfirm(true, true);
    ASSERT_TRUE(ToviTesting::settles(confirmed));
    EXPECT_TRUE(confirmed.get());
    EXPECT_EQ(model->statusLine.get(), "Working");
    EXPECT_EQ(graces, std::vector<double>{2});
    EXPECT_EQ(changes, opened + 1);
    // The opposite answer is used on purpose: if the closed card still took it, the status, the
    // graces or the change count would show it.
    cards->resolveConfirm(false, true);
    EXPECT_EQ(model->statusLine.get(), "Working");
    EXPECT_EQ(graces.size(), 1U);
    EXPECT_EQ(changes, opened + 1);
    // The time-out that would have come finds nothing.
    clock->advance(60);
    main->runUntilIdle();
    EXPECT_TRUE(notes.empty());
}

TEST_F(CardsTest, AYesAfterTheTimeOutWonDoesNotSayWorking) {
    auto confirmed = confirmOnEngine();
    raise();
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(60);
    // From here the request has already been answered no, though the card is still open on the
    // main thread.
    ASSERT_TRUE(ToviTesting::settles(confirmed));
    EXPECT_FALSE(confirmed.get());
    // The click lands before the time-out reaches the main thread.
    cards->resolveConfirm(true, true);
    // The late yes closes the card but lost to the time-out, so the status is emptied; "Working"
    // would claim a step that is not going ahead.
    EXPECT_EQ(model->statusLine.get(), "");
    EXPECT_EQ(model->confirm.get(), std::nullopt);
    main->runUntilIdle();
    EXPECT_FALSE(cards->isOpen());
}

TEST_F(CardsTest, AWaitingRequestOutlivesItsCardsAndStillEnds) {
    auto confirmed = confirmOnEngine();
    raise();
    // The waiting call must not depend on the cards to end: its reply and its time-out live on the
    // engine's side.
    cards.reset();
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(60);
    ASSERT_TRUE(ToviTesting::settles(confirmed));
    EXPECT_FALSE(confirmed.get());
    main->runUntilIdle();  // the time-out's hop finds no cards
    EXPECT_TRUE(notes.empty());
}

TEST_F(CardsTest, AnsweringRestoresWorkingOnlyWhileTheStatusStillWaits) {
    auto first = ConfirmReply::make(time, 60);
    cards->beginConfirm(request, "T1", first);
    // Something else wrote the status while the card was open, and the answer must not overwrite
    // that newer text.
    model->statusLine.set("Opening Mail");
    cards->resolveConfirm(true, true);
    EXPECT_EQ(model->statusLine.get(), "Opening Mail");
    auto second = ConfirmReply::make(time, 60);
    cards->beginConfirm(request, "T1", second);
    cards->resolveConfirm(false, true);
    // Here the status still said it was waiting, so it is the card's to change; a no empties it
    // where a yes would set "Working".
    EXPECT_EQ(model->statusLine.get(), "");
    EXPECT_EQ(second->value(), false);
}

TEST_F(CardsTest, ASecondConfirmationDeclinesTheFirst) {
    auto first = ConfirmReply::make(time, 60);
    auto second = ConfirmReply::make(time, 60);
    cards->beginConfirm(request, "T1", first);
    // Copied before the second card replaces it in the model, so that the two ids can be compared.
    const auto firstCard = model->confirm.get();
    cards->beginConfirm({.question = "Delete it?", .reason = "It cannot be undone."}, "T1", second);
    // The displaced request gets a definite no, not silence; otherwise its caller would wait for a
    // card nobody can see any more.
    EXPECT_EQ(first->value(), false);
    EXPECT_FALSE(second->isResolved());
    ASSERT_TRUE(model->confirm.get());
    EXPECT_EQ(model->confirm.get()->question, "Delete it?");
    EXPECT_NE(model->confirm.get()->id, firstCard->id);
}

TEST_F(CardsTest, TheStandingPolicyAnswersWithoutACardUnlessAutonomyIsReview) {
    policies["T1"] = "approve";
    autonomy = ToviUI::UIAutonomy::careful;
    auto approved = ConfirmReply::make(time, 60);
    cards->beginConfirm(request, "T1", approved);
    // The reply is settled before beginConfirm returns, so the policy's yes needs neither a click
    // nor any passing of time.
    EXPECT_EQ(approved->value(), true);
    EXPECT_FALSE(cards->isOpen());

    // The policy still says approve; the autonomy alone changes, and that is enough to bring the
    // card back.
    autonomy = ToviUI::UIAutonomy::review;
    auto reviewed = ConfirmReply::make(time, 60);
    cards->beginConfirm(request, "T1", reviewed);
    EXPECT_FALSE(reviewed->isResolved());
    EXPECT_TRUE(model->confirm.get());
    // Closes the review card so that the deny part starts with none open.
    cards->resolveConfirm(false, false);

    autonomy = ToviUI::UIAutonomy::balanced;
    policies["T1"] = "deny";
    auto denied = ConfirmReply::make(time, 60);
    cards->beginConfirm(request, "T1", denied);
    EXPECT_EQ(denied->value(), false);
    auto asked = AskReply::make(time, 60);
    cards->beginAsk("Which file?", "T1", asked);
    ASSERT_TRUE(asked->isResolved());
    // The value is an optional within an optional: the outer one says the reply is settled, the
    // inner one that there was no answer. Hence the check above before it is dereferenced.
    EXPECT_EQ(*asked->value(), std::nullopt);
    EXPECT_EQ(model->question.get(), std::nullopt);
}

TEST_F(CardsTest, AnAnswerCountsAsConsentUnlessItWasBare) {
    for (bool bare : {false, true}) {
        auto asked = AskReply::make(time, 120);
        cards->beginAsk("Which file?", "T1", asked);
        // The mark holds for one answer. With it set, the same text arrives with countsAsConsent
        // false, and resolving the question clears it again.
        cards->nextAnswerIsBare = bare;
        cards->resolveAsk("the report", true);
        ASSERT_TRUE(asked->isResolved());
        EXPECT_EQ(*asked->value(), (UserAnswer{.text = "the report", .countsAsConsent = !bare}));
        EXPECT_FALSE(cards->nextAnswerIsBare);
        EXPECT_EQ(notes.back(), "text.bubble You: the report");
    }
}

TEST_F(CardsTest, StoppingTheTaskEndsAWaitingRequestWithoutANote) {
    auto confirmed = confirmOnEngine();
    raise();
    ASSERT_TRUE(clock->waitForSleepers(1));
    // The clock stands still in this test, so the cancel itself must wake the sleeping call. The
    // missing note tells this end from a time-out, which leaves one.
    token->cancel("you pressed Escape");
    ASSERT_TRUE(ToviTesting::settles(confirmed));
    EXPECT_FALSE(confirmed.get());
    main->runUntilIdle();
    EXPECT_FALSE(cards->isOpen());
    EXPECT_EQ(model->confirm.get(), std::nullopt);
    EXPECT_TRUE(notes.empty());
}

TEST_F(CardsTest, TheStopsEndAllAnswersBothWaitingRequests) {
    // Each request is raised before the next begins, so each wait for a pending hop sees its own.
    // A confirmation and a question can be open together, unlike two confirmations.
    auto confirmed = confirmOnEngine();
    raise();
    auto answered = askOnEngine();
    raise();
    ASSERT_TRUE(cards->pendingConfirm() && cards->pendingAsk());
    cards->nextAnswerIsBare = true;
    cards->endAll();
    ASSERT_TRUE(ToviTesting::settles(confirmed));
    ASSERT_TRUE(ToviTesting::settles(answered));
    EXPECT_FALSE(confirmed.get());
    EXPECT_EQ(answered.get(), std::nullopt);
    EXPECT_FALSE(cards->isOpen());
    EXPECT_FALSE(cards->nextAnswerIsBare);
    // Ending everything asks for no takeover grace, whereas a person's answer to a confirmation
    // asks for 2 seconds.
    EXPECT_TRUE(graces.empty());
}

TEST_F(CardsTest, ShutdownAnswersEveryWaitingRequestAndEveryLaterOne) {
    auto confirmed = confirmOnEngine();  // its card never shows
    auto answered = askOnEngine();
    // Both calls must be asleep first; one that started after the shutdown would test the later
    // case instead.
    ASSERT_TRUE(clock->waitForSleepers(2));
    bridge->shutdown();
    ASSERT_TRUE(ToviTesting::settles(confirmed));
    ASSERT_TRUE(ToviTesting::settles(answered));
    EXPECT_FALSE(confirmed.get());
    EXPECT_EQ(answered.get(), std::nullopt);
    // Made on the test's own thread, where nobody could advance the clock: a call that waited here
    // would hang the test.
    EXPECT_FALSE(bridge->confirm(request, token));
    EXPECT_EQ(bridge->ask("Again?", token), std::nullopt);
    // The two hops posted before the shutdown are still queued and must open nothing when they run
    // at last.
    main->runUntilIdle();
    EXPECT_FALSE(cards->isOpen());
}

TEST_F(CardsTest, ARequestForATaskNoLongerCurrentIsAnsweredNo) {
    auto confirmed = confirmOnEngine();
    ASSERT_TRUE(ToviTesting::eventually([&] { return main->pendingCount() > 0; }));
    // liveTask still says T1, so the request belongs to T1 while the cards now serve T2. Without
    // the check in the hop, T2 would show a card for a step of T1.
    currentTask = "T2";  // T1 ended and T2 began before the hop ran
    main->runUntilIdle();
    ASSERT_TRUE(ToviTesting::settles(confirmed));
    EXPECT_FALSE(confirmed.get());
    EXPECT_FALSE(cards->isOpen());
    EXPECT_EQ(model->confirm.get(), std::nullopt);
}

TEST_F(CardsTest, WithNoLiveTaskNothingIsAsked) {
    {
        // The lock is released before the calls below, because the liveTaskID hook takes the same
        // mutex on this thread and std::mutex cannot be locked twice by its holder.
        std::lock_guard<std::mutex> guard(liveLock);
        liveTask.reset();
    }
    EXPECT_FALSE(bridge->confirm(request, token));
    EXPECT_EQ(bridge->askDetailed("Which file?", token), std::nullopt);
    // The request was turned down before any hop was posted, so the main thread never hears of it.
    EXPECT_EQ(main->pendingCount(), 0U);
}

TEST_F(CardsTest, EndingATaskEndsOnlyItsOwnCards) {
    auto confirmed = ConfirmReply::make(time, 60);
    cards->beginConfirm(request, "T1", confirmed);
    // Moves on without ending T1's card, so cards of two tasks are open at once; the question is
    // accepted because T2 is now current.
    currentTask = "T2";
    auto asked = AskReply::make(time, 120);
    cards->beginAsk("Which file?", "T2", asked);
    cards->endPending("T1");
    EXPECT_EQ(confirmed->value(), false);
    EXPECT_FALSE(asked->isResolved());
    EXPECT_EQ(model->question.get(), "Which file?");
    cards->endPending("T2");
    ASSERT_TRUE(asked->isResolved());
    EXPECT_EQ(model->question.get(), std::nullopt);
}

TEST_F(CardsTest, EscapeDeclinesOneCardPerTaskThenStops) {
    EXPECT_EQ(cards->escapeDecline(), Cards::Escape::stop);  // nothing open

    auto confirmed = confirmOnEngine();
    raise();
    EXPECT_EQ(cards->escapeDecline(), Cards::Escape::declined);
    ASSERT_TRUE(ToviTesting::settles(confirmed));
    EXPECT_FALSE(confirmed.get());
    // A decline by Escape asks for the same 2 seconds of grace as an answer given on the card.
    EXPECT_EQ(graces, std::vector<double>{2});

    auto again = confirmOnEngine();
    raise();
    // T1 has used its one decline, so a second Escape means stop, and the reply is left open until
    // endAll settles it.
    EXPECT_EQ(cards->escapeDecline(), Cards::Escape::stop);
    EXPECT_TRUE(cards->isOpen());  // the stop is the caller's; it ends the card
    cards->endAll();
    ASSERT_TRUE(ToviTesting::settles(again));
    EXPECT_FALSE(again.get());

    // The allowance goes by task: under T2 Escape declines a card again, although T1's was spent.
    currentTask = "T2";
    auto asked = AskReply::make(time, 120);
    cards->beginAsk("Which file?", "T2", asked);
    EXPECT_EQ(cards->escapeDecline(), Cards::Escape::declined);
    ASSERT_TRUE(asked->isResolved());
    EXPECT_EQ(*asked->value(), std::nullopt);
}

TEST_F(CardsTest, ClosingACardClearsTheAnswerHints) {
    auto asked = AskReply::make(time, 120);
    cards->beginAsk("Which file?", "T1", asked);
    model->notice.set("Say 'Lanternfly, yes', or press Return.");
    model->showMessage("Say yes again, or press Return.", ToviUI::UIMessageKind::notice);
    // Marks the notice as one of the card's own hints. Closing the card clears the notice and
    // message and takes the mark off.
    cards->cardNoticeShown = true;
    cards->resolveAsk(std::nullopt, true);
    EXPECT_FALSE(cards->cardNoticeShown);
    EXPECT_EQ(model->notice.get(), std::nullopt);
    EXPECT_EQ(model->message.get(), std::nullopt);

    model->notice.set("The model server is starting. Try again in a moment.");
    // With the mark off, the notice comes from elsewhere and must stay.
    cards->clearCardNotices();
    EXPECT_TRUE(model->notice.get());
}

TEST_F(CardsTest, PendingLinkForwardsOnlyOnceItHasATarget) {
    PendingLink link;
    // With no target the link answers at once with no, or with no answer, so an early caller is
    // never left waiting.
    EXPECT_FALSE(link.confirm(request, token));
    EXPECT_EQ(link.ask("Which file?", token), std::nullopt);
    link.say("Opening Mail");
    link.setTarget(bridge);
    link.say("Opening Mail");
    // Replaces the cards the bridge was built with; the bridge does not learn of the new ones.
    cards = std::make_shared<Cards>(model, clock, CardHooks{});
    main->runUntilIdle();  // the bridge's cards are gone: nothing shows, nothing breaks
    auto confirmed = std::async(std::launch::async, [&] { return link.confirm(request, token); });
    ASSERT_TRUE(ToviTesting::eventually([&] { return main->pendingCount() > 0; }));
    // The clock does not move here, so the no comes from the hop finding its cards gone, not from
    // a time-out.
    main->runUntilIdle();
    ASSERT_TRUE(ToviTesting::settles(confirmed));
    EXPECT_FALSE(confirmed.get());
}

}  // namespace
}  // namespace ToviKit
