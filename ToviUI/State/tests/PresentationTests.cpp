/*
 * Checks what the model puts on screen for a while and takes away again: messages, cards, glimpses
 * and the bar stepping aside. The fixture gives the model a manual scheduler, so tests read the
 * next due time and move the clock instead of waiting. Announcements are caught in `spoken`.
 * Pending timer counts show whether a replaced or dismissed item also gave up its timer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviUI/State/AppModel.h"

namespace ToviUI {
namespace {

std::string letters(std::size_t count) { return std::string(count, 'a'); }

class Presentation : public ::testing::Test {
protected:
    Presentation() {
        // Replaces the default announcement, so these tests need no installed poster.
        model->announce = [this](const std::string& text) { spoken.push_back(text); };
    }

    static std::string jpeg() {
        const auto bytes = ToviPlatform::Jpeg::encode(ToviPlatform::Picture(400, 300), 0.7);
        // A failed encode gives an empty string, which the glimpse test rules out before relying
        // on the picture.
        return bytes.value_or("");
    }

    std::shared_ptr<ManualUIScheduler> scheduler = std::make_shared<ManualUIScheduler>();
    // Held by pointer so that a test can destroy the model while the fixture keeps the scheduler
    // alive.
    std::unique_ptr<AppModel> model = std::make_unique<AppModel>(scheduler);
    std::vector<std::string> spoken;
};

// The expected times fit 2.5 seconds plus 0.055 per character of trimmed text, held between 4 and
// 12. For 28 characters that is 2.5 + 1.54 = 4.04; 27 would give 3.985 and is raised to 4; the
// last row's 408 characters stop at 12.
TEST_F(Presentation, MessagesStayForTheirReadingTime) {
    struct Row {
        std::string text;
        UIMessageKind kind;
        double seconds;
    };
    for (const Row& row :
         {Row{"  " + letters(27) + "\n", UIMessageKind::progress, 4}, Row{letters(28), UIMessageKind::notice, 4.04},
          Row{letters(100), UIMessageKind::failure, 8}, Row{letters(140), UIMessageKind::reply, 10.2},
          Row{letters(172), UIMessageKind::failure, 11.96},
          Row{"one\ntwo\n" + letters(400), UIMessageKind::progress, 12}}) {
        // The clock keeps running from row to row, so the due time is measured from here.
        const double start = scheduler->now();
        const auto shown = model->showMessage(row.text, row.kind);
        ASSERT_TRUE(shown);
        EXPECT_EQ(model->message.get(), shown);
        EXPECT_FALSE(model->card.get());
        EXPECT_EQ(scheduler->pendingCount(), 1U);
        EXPECT_NEAR(scheduler->nextDue() - start, row.seconds, 1e-9) << row.text.size();
        // Stops a millisecond short, then steps past the due time, to show that the message lasts
        // until its end and no longer.
        scheduler->advance(row.seconds - 0.001);
        EXPECT_TRUE(model->message.get());
        scheduler->advance(0.002);
        EXPECT_FALSE(model->message.get());
        EXPECT_EQ(scheduler->pendingCount(), 0U);
    }
}

TEST_F(Presentation, ALongReplyBecomesTheCardForFiveMinutes) {
    // One character more than the 140 that still showed as a message above: length alone turns a
    // single-line reply into a card.
    const auto shown = model->showMessage(letters(141), UIMessageKind::reply);
    ASSERT_TRUE(shown);
    EXPECT_EQ(model->card.get(), shown);
    EXPECT_FALSE(model->message.get());
    EXPECT_NEAR(scheduler->nextDue(), 300, 1e-9);
    scheduler->advance(299.9);
    EXPECT_TRUE(model->card.get());
    scheduler->advance(0.1);
    EXPECT_FALSE(model->card.get());
}

TEST_F(Presentation, BlankTextChangesNothing) {
    const auto first = model->showMessage("Working", UIMessageKind::progress);
    int heard = 0;
    auto observation = model->message.observe([&] { ++heard; });
    // Blank text returns nothing, announces nothing, and leaves the message on screen with its
    // timer still pending.
    EXPECT_FALSE(model->showMessage(" \n\t\r\n", UIMessageKind::reply));
    EXPECT_FALSE(model->showMessage("", UIMessageKind::notice));
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(model->message.get(), first);
    EXPECT_EQ(spoken, std::vector<std::string>{"Working"});
    EXPECT_EQ(scheduler->pendingCount(), 1U);
}

TEST_F(Presentation, ALateTimerFindingAnotherMessageDoesNothing) {
    // A timer whose cancellation comes too late still runs its end.
    std::vector<std::function<void()>> ends;
    // Collects the ends instead of timing them, and hands back a cancel that does nothing, so the
    // first end can still be run after its message was replaced.
    model->scheduleMessageEnd = [&](double, std::function<void()> action) {
        ends.push_back(std::move(action));
        return CancelTimer([] {});
    };
    model->showMessage("first", UIMessageKind::progress);
    const auto second = model->showMessage("second", UIMessageKind::progress);
    ASSERT_EQ(ends.size(), 2U);
    // The end belongs to "first", so it must see that "second" is showing and leave it alone.
    ends[0]();
    EXPECT_EQ(model->message.get(), second);
    ends[1]();
    EXPECT_FALSE(model->message.get());
}

TEST_F(Presentation, ASecondMessageGetsItsOwnFullTime) {
    model->showMessage("first", UIMessageKind::progress);
    // Both texts get the 4-second minimum. The first would end at 4 and the second, shown at 3,
    // ends at 7: it is still there at 6.9 and gone after the last step.
    scheduler->advance(3);
    const auto second = model->showMessage("second", UIMessageKind::progress);
    EXPECT_EQ(scheduler->pendingCount(), 1U);  // the first timer was cancelled
    scheduler->advance(3.9);
    EXPECT_EQ(model->message.get(), second);
    scheduler->advance(0.1);
    EXPECT_FALSE(model->message.get());
}

TEST_F(Presentation, DismissingByIdOnlyRemovesThatMessage) {
    const auto first = model->showMessage("first", UIMessageKind::notice);
    const auto second = model->showMessage("second", UIMessageKind::notice);
    // `first` has already been replaced, so dismissing it by id must neither remove `second` nor
    // cancel its timer. Without an id, whatever is showing goes.
    model->dismissMessage(first->id);
    EXPECT_EQ(model->message.get(), second);
    EXPECT_EQ(scheduler->pendingCount(), 1U);
    model->dismissMessage();
    EXPECT_FALSE(model->message.get());
    EXPECT_EQ(scheduler->pendingCount(), 0U);
    model->dismissMessage();  // nothing showing
    model->dismissCard("nothing");
}

TEST_F(Presentation, ACardReplacesProgressButLeavesANotice) {
    const auto notice = model->showMessage("Microphone is off", UIMessageKind::notice);
    // A line break makes even a short reply a card.
    model->showMessage("line one\nline two", UIMessageKind::reply);
    EXPECT_EQ(model->message.get(), notice);
    model->showMessage("Opening Mail", UIMessageKind::progress);
    const auto card = model->showMessage("\nfirst\n\n  \nsecond\n", UIMessageKind::reply);
    // The progress message had replaced the notice, and the new card then clears it.
    EXPECT_FALSE(model->message.get());
    EXPECT_EQ(model->card.get(), card);
    // Only the outer blank lines are trimmed; those inside the text stay.
    EXPECT_EQ(card->text, "first\n\n  \nsecond");
    EXPECT_EQ(scheduler->pendingCount(), 1U);  // the card's own end
    // Failures and notices of any length stay messages.
    const auto failure = model->showMessage("a\nb\n" + letters(300), UIMessageKind::failure);
    EXPECT_EQ(model->message.get(), failure);
    EXPECT_EQ(model->card.get(), card);
}

TEST_F(Presentation, ACardIsSpokenAsItsPlainText) {
    // Shortens the text visibly, so the result shows which path was taken. The short reply is
    // spoken trimmed but without this step, or it would read "plain: Don".
    model->cardSpeech = [](std::string_view text) { return "plain: " + std::string(text.substr(0, 3)); };
    model->showMessage("## Title\n- item", UIMessageKind::reply);
    model->showMessage(" Done. ", UIMessageKind::reply);
    EXPECT_EQ(spoken, (std::vector<std::string>{"plain: ## ", "Done."}));
}

TEST_F(Presentation, AGlimpseShowsForThreeSeconds) {
    const auto picture = jpeg();
    ASSERT_FALSE(picture.empty());
    const auto first = model->showGlimpse(picture, "  Camera\n");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->caption, "Camera");
    ASSERT_TRUE(first->thumbnail);
    // The 400-pixel-wide picture is held as a 264-pixel-wide thumbnail.
    EXPECT_EQ(first->thumbnail->width(), 264);
    EXPECT_EQ(model->glimpse.get(), first);
    EXPECT_TRUE(spoken.empty());
    scheduler->advance(2);
    const auto second = model->showGlimpse(picture, "");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->caption, "");
    // The clock is at 4.9. The first glimpse's end at 3 has passed without removing the second,
    // which is due at 5.
    scheduler->advance(2.9);
    EXPECT_EQ(model->glimpse.get(), second);
    // Data that can't be decoded gives no glimpse and leaves the one on screen, including its
    // remaining time.
    EXPECT_FALSE(model->showGlimpse("not a jpeg", "Camera"));
    EXPECT_EQ(model->glimpse.get(), second);
    scheduler->advance(0.1);
    EXPECT_FALSE(model->glimpse.get());
    model->showGlimpse(picture, "Camera");
    model->dismissGlimpse("another");
    EXPECT_TRUE(model->glimpse.get());
}

TEST_F(Presentation, TheBarStepsAsideWhileTheAgentActs) {
    int heard = 0;
    auto observation = model->barAside.observe([&] { ++heard; });
    // With the bar in its place, ending an action or coming back has nothing to undo and is not
    // announced.
    model->barActionEnded(50);
    model->barComeBack();
    EXPECT_EQ(heard, 0);
    model->barStepAside(100);
    EXPECT_EQ(model->barAside.get(), (BarAside{110.0, true}));
    // Stepping aside at 100 set the limit to 110. A step at 95 would give 105, but the limit never
    // moves earlier, so 110 stays.
    model->barStepAside(95);
    EXPECT_EQ(model->barAside.get().until, 110);
    EXPECT_EQ(heard, 2);  // each step aside is announced
    model->barActionEnded(103);
    // Ending the action at 103 brings the return forward to 0.6 seconds later. The second end, at
    // 104, finds no action under way and changes nothing.
    EXPECT_NEAR(*model->barAside.get().until, 103.6, 1e-9);
    EXPECT_FALSE(model->barAside.get().acting);
    model->barActionEnded(104);
    EXPECT_EQ(heard, 3);
    model->barComeBack();
    EXPECT_EQ(model->barAside.get(), BarAside());
    EXPECT_EQ(heard, 4);
}

TEST_F(Presentation, TimersAfterTheModelIsGoneDoNothing) {
    model->showMessage("bye", UIMessageKind::notice);
    model->showMessage("x\ny", UIMessageKind::reply);
    model->showGlimpse(jpeg(), "Camera");
    // One timer each for the message, the card and the glimpse.
    EXPECT_EQ(scheduler->pendingCount(), 3U);
    model.reset();
    // Runs past the card's 300 seconds, so any end still pending would run here without its model.
    scheduler->advance(400);
    EXPECT_EQ(scheduler->pendingCount(), 0U);
}

TEST(AccessibilityAnnouncements, TheDefaultGoesToTheInstalledPoster) {
    std::vector<std::string> posted;
    // The poster is shared by all models, so it is taken out again below; otherwise later
    // announcements would write to this test's local vector.
    AppModel::setAccessibilityPoster([&](const std::string& text) { posted.push_back(text); });
    AppModel model(std::make_shared<ManualUIScheduler>());
    model.showMessage("Done.", UIMessageKind::reply);
    AppModel::announceForAccessibility("Server hours: on");
    AppModel::setAccessibilityPoster(nullptr);
    AppModel::announceForAccessibility("nobody hears this");
    EXPECT_EQ(posted, (std::vector<std::string>{"Done.", "Server hours: on"}));
}

TEST(UIScheduler, ManualTimersRunInOrderAndCancelOnce) {
    ManualUIScheduler scheduler;
    std::vector<int> ran;
    auto late = scheduler.after(2, [&] { ran.push_back(2); });
    auto cancelled = scheduler.after(1, [&] { ran.push_back(9); });
    // A negative delay counts as 0, so this runs first although it was set last. It then sets a
    // timer for 0.5, which the same `advance` also runs, ahead of the one due at 2.
    auto early = scheduler.after(-5, [&] {
        ran.push_back(0);
        (void)scheduler.after(0.5, [&] { ran.push_back(1); });
    });
    cancelled();
    cancelled();
    scheduler.advance(2);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    late();  // after it ran
    EXPECT_EQ(scheduler.pendingCount(), 0U);
    EXPECT_EQ(scheduler.now(), 2);
}

}  // namespace
}  // namespace ToviUI
