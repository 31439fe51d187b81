// The task entries, the standing rules, the activity and the memory pages
// in the offscreen main window: what they show, and clicks and keys
// through to the actions they call; live times on the fixture's virtual time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>
#include <string>
#include <vector>

#include "ToviUI/Views/tests/MainViewFixture.h"

namespace ToviUI {
namespace {

// Adds to the window fixture the lookups, clicks and sample tasks these tests share. A test sets a
// value on the model or the router, calls settle(), then looks at the window by object name. Items
// are looked up by name again after a change, because settle() deletes replaced delegates and a
// pointer kept from before may dangle.
class TaskPagesView : public MainViewTest {
protected:
    // Events handled, old items gone, and the layouts done (a grab polishes).
    void settle() {
        // The first pass runs the queued updates, which may replace list delegates and leave the
        // old ones to deleteLater().
        QCoreApplication::processEvents();
        // processEvents() called outside a running event loop leaves deferred deletes waiting, so
        // they are sent by hand here. The pass after it handles whatever the deletions posted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        (void)window->grabWindow();
    }
    // The visible item of that name, by the tree of items (list delegates
    // have no object parent; a redrawn list leaves old ones behind).
    QQuickItem* shown(const QString& name) { return visibleIn(window->contentItem(), name); }
    // The visible item of that name inside the visible item `within`.
    QQuickItem* shownIn(const QString& within, const QString& name) {
        // Searching from the outer item tells apart rows whose parts share a name, such as the
        // "forgetNote" button of two notes. If the outer item is missing or hidden the result is
        // null, as for a missing inner one.
        auto* outer = shown(within);
        return outer ? visibleIn(outer, name) : nullptr;
    }
    // Searches depth first, the item itself before its children. "Visible" is Qt Quick's flag: an
    // item scrolled out of the view or fully transparent still counts.
    static QQuickItem* visibleIn(QQuickItem* item, const QString& name) {
        // A hidden item hides its children too, so the whole branch is left out and a hidden page
        // cannot answer for the one that shows.
        if (!item->isVisible()) return nullptr;
        if (item->objectName() == name) return item;
        // If several visible items share the name, the first in child order is returned.
        for (auto* child : item->childItems())
            if (auto* found = visibleIn(child, name)) return found;
        return nullptr;
    }
    // A missing item reads as "(none)", so a failed comparison tells it from an item that is there
    // with empty text.
    QString textOf(const QString& name) {
        auto* found = shown(name);
        return found ? found->property("text").toString() : QString("(none)");
    }
    void click(const QString& name) { clickOn(shown(name), name); }
    // The name serves the failure message alone. On a null target the fatal assertion returns from
    // this helper, not from the test that called it.
    void clickOn(QQuickItem* target, const QString& name) {
        ASSERT_NE(target, nullptr) << name.toStdString();
        // The press goes to the window at the item's centre in scene coordinates, not to the item
        // itself, so Qt decides what receives it. A 40 by 20 item at (100, 50) is clicked at (120,
        // 60). A disabled button therefore stays without effect, as it would for a person.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        settle();
    }
    // Makes a task with `count` successful steps, begun a minute before the fixture's start date.
    // A count of 0 gives a task without steps.
    static UITask withSteps(std::string id, UITaskState state, std::size_t count) {
        UITask task{.id = std::move(id), .text = "tidy the desktop", .state = state};
        // Counting from 1 keeps the numbers in step with the row names: a count of 7 gives S1 to
        // S7, looked up as "stepRow1" to "stepRow7".
        for (std::size_t i = 1; i <= count; ++i)
            task.steps.push_back(
                {.id = "S" + std::to_string(i), .title = "Move file " + std::to_string(i), .ok = true, .ms = 100});
        task.started = ToviPlatform::Date{startDate - 60};
        return task;
    }
    // `startedAgo` is in seconds before the fixture's start date, so a smaller number is a newer
    // task. No steps or timings are set.
    static UITask finished(std::string id, std::string text, double startedAgo) {
        UITask task{.id = std::move(id), .text = std::move(text), .state = UITaskState::done, .reply = "Done."};
        task.started = ToviPlatform::Date{startDate - startedAgo};
        return task;
    }
};

TEST_F(TaskPagesView, SevenStepsShowTheLastSixUntilAllAreAsked) {
    model.tasks.set({withSteps("T1", UITaskState::done, 7)});
    settle();
    // Seven steps are one more than the six that fit, so the oldest row is left out and row 2 is
    // the first one shown.
    EXPECT_EQ(shown("stepRow1"), nullptr);
    EXPECT_NE(shown("stepRow2"), nullptr);
    EXPECT_NE(shown("stepRow7"), nullptr);
    EXPECT_TRUE(textOf("stepToggle").startsWith("Show all 7 steps"));
    click("stepToggle");
    EXPECT_NE(shown("stepRow1"), nullptr);
    EXPECT_TRUE(textOf("stepToggle").startsWith("Show fewer steps"));
    // The choice belongs to the request: it survives a new value of the task.
    model.tasks.modify([](std::vector<UITask>& tasks) { tasks[0].reply = "All tidy."; });
    settle();
    EXPECT_NE(shown("stepRow1"), nullptr);
    // The second click folds the list again, which shows that the button works both ways.
    click("stepToggle");
    EXPECT_EQ(shown("stepRow1"), nullptr);
}

// Six is the edge of the limit: nothing would be hidden, so there is no toggle to offer.
TEST_F(TaskPagesView, SixStepsShowAllWithoutAToggle) {
    model.tasks.set({withSteps("T1", UITaskState::done, 6)});
    settle();
    EXPECT_NE(shown("stepRow1"), nullptr);
    EXPECT_EQ(shown("stepToggle"), nullptr);
}

TEST_F(TaskPagesView, TheLiveTimeMovesWithTheClockWhileTheConversationShows) {
    model.isRunning.set(true);
    auto task = withSteps("T1", UITaskState::running, 0);
    // Replaces the minute that withSteps() sets, so the live time begins at exactly 5 seconds.
    task.started = ToviPlatform::Date{startDate - 5};
    model.tasks.set({task});
    settle();
    EXPECT_EQ(textOf("liveTime"), "5.0 s");
    EXPECT_EQ(textOf("badgeWord"), "Working");
    // The time is shown in tenths of a second, and the clock ticks as often.
    EXPECT_EQ(view->taskViews().clock().interval(), 0.1);
    // Half a second of virtual time takes the reading from 5.0 to 5.5 s, however long the test
    // really takes.
    scheduler->advance(0.5);
    settle();
    EXPECT_EQ(textOf("liveTime"), "5.5 s");
    // Waiting for the person: a slower clock and the asked badge.
    model.question.set("Which folder?");
    settle();
    EXPECT_EQ(view->taskViews().clock().interval(), 1.0);
    EXPECT_EQ(textOf("badgeWord"), "Waiting for you");
    // Another page: the clock rests.
    router.go(ToviDestination::memory());
    settle();
    EXPECT_FALSE(view->taskViews().clock().ticking());
}

// The stop button asks the model to stop and changes no task by itself. The test plays the model's
// part and sets the stopped task, after which the button goes and the total and the footer come.
TEST_F(TaskPagesView, TheStopControlStopsAndAFinishedTaskShowsItsTotalAndFooter) {
    model.isRunning.set(true);
    model.tasks.set({withSteps("T1", UITaskState::running, 1)});
    settle();
    click("stopButton");
    // take() hands over the actions recorded since the last take, so each check sees just what the
    // steps before it caused.
    EXPECT_EQ(take(), std::vector<std::string>{"stop"});
    EXPECT_EQ(shown("timingFooter"), nullptr);
    auto done = withSteps("T1", UITaskState::stopped, 1);
    // The total equals Tovi's own share and no model time is given, which is why the footer is
    // expected to say "no model". 2500 ms reads as "2.5 s".
    done.timings = {.totalMS = 2500, .toviMS = 2500};
    model.isRunning.set(false);
    model.tasks.set({done});
    settle();
    EXPECT_EQ(shown("stopButton"), nullptr);
    EXPECT_EQ(textOf("totalTime"), "2.5 s");
    EXPECT_EQ(textOf("badgeWord"), "Stopped");
    EXPECT_TRUE(textOf("timingFooter").contains("no model"));
}

// A request that failed for want of the key leads to the key's field; any
// other failure shows no such way.
TEST_F(TaskPagesView, AFailureForWantOfTheKeyLeadsToItsField) {
    // The first check uses a plain failure whose reply even speaks of a key. The second changes
    // nothing but `wantsKey`, so the button must follow the flag and not the words.
    UITask failed{.id = "T1", .text = "summarise this page", .state = UITaskState::failed, .reply = "No key."};
    model.tasks.set({failed});
    settle();
    EXPECT_EQ(shown("addKey"), nullptr);
    failed.wantsKey = true;
    model.tasks.set({failed});
    settle();
    // The tick is a counter that goes up for each request to focus the field. It is compared with
    // its value before the click, so the test does not depend on where it starts.
    const auto tick = router.focusKeyFieldTick.get();
    click("addKey");
    EXPECT_EQ(router.focusKeyFieldTick.get(), tick + 1);
    EXPECT_EQ(router.destination.get(), ToviDestination::settings(SettingsPane::model));
}

TEST_F(TaskPagesView, AStandingRuleIsRemovedOnlyByTheModel) {
    std::vector<std::string> removed;
    // The callback writes to a local vector by reference, so it must not be called once the test
    // body has ended.
    model.removeStandingRule = [&](const std::string& id) { removed.push_back(id); };
    model.standingRules.set({UIStandingRule{
        .id = "R1", .trigger = "snap", .when = "When you snap your fingers", .request = "open the mail"}});
    settle();
    // The sentence is made of `when` and `request`, joined by a colon; `trigger` is not what is
    // shown.
    EXPECT_EQ(textOf("ruleSentence"), "When you snap your fingers: open the mail");
    click("removeRule");
    EXPECT_EQ(removed, std::vector<std::string>{"R1"});
    // The click reported the id, but the row stays until the model sets a list without the rule. A
    // view that removed the row itself would fail here.
    EXPECT_NE(shown("standingRule"), nullptr);
    model.standingRules.set({});
    settle();
    EXPECT_EQ(shown("standingRulesStrip"), nullptr);
}

TEST_F(TaskPagesView, ActivitySearchMovesTheSelectionToTheNewestMatch) {
    // The newest request, B, stands second in the list on purpose: the selection must go by start
    // time, not by position.
    model.history.set({finished("A", "open the report", 600), finished("B", "empty the trash", 60),
                       finished("C", "open the calendar", 3600)});
    router.go(ToviDestination::activity());
    settle();
    // The newest is selected when the page shows.
    EXPECT_TRUE(shown("activityRow_B")->property("highlighted").toBool());
    auto* search = shown("activitySearch");
    ASSERT_NE(search, nullptr);
    search->forceActiveFocus();
    type("OPEN");
    settle();
    EXPECT_EQ(shown("activityRow_B"), nullptr);
    // The search ignores case, so "OPEN" matches A and C. The selected B is filtered out and the
    // selection moves to A, begun 600 s ago against 3600 s for C.
    EXPECT_TRUE(shown("activityRow_A")->property("highlighted").toBool());
    EXPECT_NE(shown("activityRow_C"), nullptr);
    click("activityRow_C");
    EXPECT_TRUE(shown("activityRow_C")->property("highlighted").toBool());
    // No request here has an x in it, so the list is empty and the detail side asks for a
    // selection instead of keeping the old one.
    type("X");
    settle();
    EXPECT_NE(shown("noResults"), nullptr);
    EXPECT_NE(shown("selectRequest"), nullptr);
}

TEST_F(TaskPagesView, ClearAllHistoryAsksFirstAndCancelChangesNothing) {
    model.history.set({finished("A", "open the report", 600)});
    router.go(ToviDestination::activity());
    settle();
    click("clearHistoryButton");
    // A Qt Quick dialog is a QObject and not an item, so the item search cannot find it. It is
    // found through its object parents, while its buttons are items and are clicked by name.
    auto* dialog = window->findChild<QObject*>("clearHistoryDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_EQ(dialog->property("title").toString(), "Clear all history?");
    click("cancelClear");
    EXPECT_FALSE(dialog->property("visible").toBool());
    EXPECT_TRUE(take().empty());
    click("clearHistoryButton");
    click("confirmClear");
    // Confirming sends the action and closes the dialog. The history itself is emptied by the
    // model, which the test does next.
    EXPECT_EQ(take(), std::vector<std::string>{"clearHistory"});
    EXPECT_FALSE(dialog->property("visible").toBool());
    model.history.set({});
    settle();
    EXPECT_NE(shown("noActivity"), nullptr);
    // With nothing left to clear the button stays in its place but is disabled.
    EXPECT_FALSE(shown("clearHistoryButton")->isEnabled());
}

// Both buttons wait while a task runs. "Do again" submits the old text at once, while editing just
// puts it in the composer; both lead to the conversation.
TEST_F(TaskPagesView, ActivityDetailEditsAndRunsAgainWhenTheAgentIsFree) {
    model.history.set({finished("A", "open the report", 600)});
    router.go(ToviDestination::activity());
    settle();
    model.isRunning.set(true);
    settle();
    EXPECT_FALSE(shown("doAgain")->isEnabled());
    EXPECT_FALSE(shown("editRequest")->isEnabled());
    model.isRunning.set(false);
    settle();
    click("doAgain");
    EXPECT_EQ(take(), std::vector<std::string>{"submit open the report"});
    EXPECT_EQ(router.destination.get(), ToviDestination::home());
    // Submitting moved the window to the conversation, so the page must be opened again before the
    // second button can be found.
    router.go(ToviDestination::activity());
    settle();
    click("editRequest");
    // The composer took the text in; nothing was sent.
    EXPECT_EQ(textOf("composerField"), "open the report");
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(router.destination.get(), ToviDestination::home());
}

TEST_F(TaskPagesView, MemoryAddsWithReturnAndForgetsByItsButton) {
    router.go(ToviDestination::memory());
    settle();
    EXPECT_NE(shown("memoryEmpty"), nullptr);
    auto* note = shown("noteField");
    ASSERT_NE(note, nullptr);
    note->forceActiveFocus();
    key(Qt::Key_Return);  // blank: nothing
    EXPECT_TRUE(take().empty());
    // The spaces around the text must be gone from the note that is added: "  Use dark mode "
    // arrives as "Use dark mode".
    type("  Use dark mode ");
    shown("appField")->forceActiveFocus();
    type("Notes");
    // Return in the app field adds the note as well, with both fields in one call; the recorded
    // action joins them with "|".
    key(Qt::Key_Return);
    settle();
    EXPECT_EQ(take(), std::vector<std::string>{"addNote Use dark mode|Notes"});
    EXPECT_EQ(textOf("noteField"), "");
    EXPECT_EQ(textOf("appField"), "");
    // The focus goes back to the note field, so a second note can be typed without the mouse.
    EXPECT_TRUE(shown("noteField")->hasActiveFocus());
    // The recorded call added nothing to the list, so the test sets the notes the model would
    // hold.
    model.notes.set(
        {UINote{.id = "N1", .text = "Use dark mode", .app = "Notes"}, UINote{.id = "N2", .text = "Be brief"}});
    settle();
    EXPECT_EQ(shown("memoryEmpty"), nullptr);
    EXPECT_EQ(textOf("noteTag"), "Notes");
    clickOn(shownIn("note_N2", "forgetNote"), "forgetNote");
    EXPECT_EQ(take(), std::vector<std::string>{"deleteNote N2"});
    // N1 can still be clicked after N2 was forgotten, since the rows follow the model's list and
    // that has not changed.
    clickOn(shownIn("note_N1", "forgetNote"), "forgetNote");
    EXPECT_EQ(take(), std::vector<std::string>{"deleteNote N1"});
}

// Follows one recording from start to save and run. The draft on the model is the state that
// matters: no value means no recording, an empty list means a recording without steps yet.
TEST_F(TaskPagesView, WorkflowsFinishWaitsForAStepAndANameAndCardsWaitForTheRecording) {
    model.workflows.set({UIWorkflow{.id = "W1", .name = "Morning", .steps = {{.summary = "Open Calendar"}}}});
    router.go(ToviDestination::workflows());
    settle();
    EXPECT_EQ(shown("workflowsHint"), nullptr) << "a saved workflow: no hint";
    click("recordWorkflow");
    // The page left the screen, and no pointing outlives it.
    EXPECT_EQ(take(), (std::vector<std::string>{"startWorkflowRecording", "cancelWorkflowPoint"}));
    EXPECT_EQ(router.destination.get(), ToviDestination::home()) << "requests are recorded in the conversation";
    // An empty list, not a missing one: the page shows an open recording with 0 actions.
    model.workflowDraft.set(std::vector<UIWorkflowStep>{});
    router.go(ToviDestination::workflows());
    settle();
    EXPECT_EQ(textOf("recordingHeader"), "\u25C9 Recording · 0 of 50 actions");
    EXPECT_NE(shown("pointButton"), nullptr);
    // The name is typed first, so the missing step is the one thing that still keeps the save
    // button disabled.
    shown("workflowName")->forceActiveFocus();
    type("Notes run");
    settle();
    EXPECT_FALSE(shown("finishAndSave")->isEnabled()) << "no step yet";
    // The new draft must leave the typed name alone, or the save button would stay disabled for
    // want of it.
    model.workflowDraft.set(std::vector<UIWorkflowStep>{{.summary = "Open Notes"}});
    settle();
    EXPECT_TRUE(shown("finishAndSave")->isEnabled());
    // While the agent works nothing may change workflows; discarding may.
    model.isRunning.set(true);
    settle();
    EXPECT_FALSE(shown("finishAndSave")->isEnabled());
    EXPECT_FALSE(shown("pointButton")->isEnabled());
    EXPECT_TRUE(shown("discardRecording")->isEnabled());
    model.isRunning.set(false);
    settle();
    // The saved card waits for the open recording.
    click("workflowDisclosure");
    EXPECT_FALSE(shown("reviewAndRun")->isEnabled());
    click("finishAndSave");
    EXPECT_EQ(take(), std::vector<std::string>{"saveWorkflow Notes run"});
    // The name field is emptied by the click itself, while the draft is still open.
    EXPECT_EQ(textOf("workflowName"), "");
    // Setting no value ends the recording, which frees the saved card for running.
    model.workflowDraft.set(std::nullopt);
    settle();
    EXPECT_TRUE(shown("reviewAndRun")->isEnabled());
    click("reviewAndRun");
    // Running leads to the conversation, and leaving the page brings the cancel call after the
    // run.
    EXPECT_EQ(take(), (std::vector<std::string>{"runWorkflow W1", "cancelWorkflowPoint"}));
    EXPECT_EQ(router.destination.get(), ToviDestination::home());
}

// The cancel call comes on leaving even though no pointing was begun here, so the action has to
// accept being called with nothing to cancel.
TEST_F(TaskPagesView, LeavingTheWorkflowsPageCancelsPointing) {
    router.go(ToviDestination::workflows());
    settle();
    EXPECT_NE(shown("workflowsHint"), nullptr);
    router.go(ToviDestination::memory());
    settle();
    EXPECT_EQ(take(), std::vector<std::string>{"cancelWorkflowPoint"});
}

TEST_F(TaskPagesView, ReadAloudTogglesTheReplyAndWaitsWhileListeningOrRunning) {
    model.tasks.set({finished("T1", "say hello", 30)});
    settle();
    ASSERT_NE(shown("readAloudButton"), nullptr);
    EXPECT_TRUE(textOf("readAloudButton").endsWith("Read aloud"));
    click("readAloudButton");
    EXPECT_EQ(take(), std::vector<std::string>{"readReply T1"});

    // The model says which reply is being read and the label follows that. The button sends the
    // same action both times, so starting or stopping is left to the model.
    model.readingReply.set("T1");
    settle();
    EXPECT_TRUE(textOf("readAloudButton").endsWith("Stop reading"));
    click("readAloudButton");
    EXPECT_EQ(take(), std::vector<std::string>{"readReply T1"});

    // Not read while the person holds the talk key; gone while a task runs.
    model.readingReply.set(std::nullopt);
    model.talkHeld.set(true);
    settle();
    ASSERT_NE(shown("readAloudButton"), nullptr);
    EXPECT_FALSE(shown("readAloudButton")->isEnabled());
    // The button is still there but disabled, and a click on it must not reach the model.
    click("readAloudButton");
    EXPECT_TRUE(take().empty());
    model.talkHeld.set(false);
    // The task itself is still done; the running flag alone takes the button away.
    model.isRunning.set(true);
    settle();
    EXPECT_EQ(shown("readAloudButton"), nullptr);
}

TEST_F(TaskPagesView, ALongFinishedReplyShowsItsLinesStyledAndAStreamingOneAsText) {
    auto task = finished("T1", "summarise the notes", 30);
    task.reply = "Summary\n- first point\n- second point";
    model.tasks.set({task});
    settle();
    auto* card = shown("replyCard");
    ASSERT_NE(card, nullptr);
    // The card hands its parsed lines out as a list of maps. "- second point" becomes kind "item"
    // with the text "second point", the dash removed.
    const auto lines = card->property("lines").toList();
    // A fatal check, because back() on an empty list below would be undefined.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.back().toMap().value("kind").toString(), "item");
    EXPECT_EQ(lines.back().toMap().value("text").toString(), "second point");
    EXPECT_EQ(shown("replyText"), nullptr);

    // The same reply on a running task is shown as one plain text, dashes and line breaks kept.
    task.state = UITaskState::running;
    model.isRunning.set(true);
    model.tasks.set({task});
    settle();
    EXPECT_EQ(shown("replyCard"), nullptr);
    EXPECT_TRUE(textOf("replyText").startsWith("Summary\n- first point"));
}

TEST_F(TaskPagesView, TheWindowsCardBannerDrawsTheReplysLines) {
    router.go(ToviDestination::activity());
    (void)model.showMessage("Saved\n- the report\n- the notes", UIMessageKind::reply);
    settle();
    auto* card = shown("bannerCard");
    ASSERT_NE(card, nullptr) << "a card on another page shows in the window";
    EXPECT_EQ(shown("bannerText"), nullptr);
    // Collects the top edge of the children that have a height; a child without height draws no
    // line of the reply.
    std::vector<double> rows;
    for (auto* line : card->childItems())
        if (line->height() > 0) rows.push_back(line->y());
    // Three lines in the message must give three rows. The check is fatal because the rows are
    // indexed next.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_LT(rows[0], rows[1]);
    EXPECT_LT(rows[1], rows[2]);
}

// The list keeps the newest work in view while the person has not
// scrolled away; scrolled up it keeps its place, unless a new task runs.
TEST_F(TaskPagesView, TheConversationFollowsTheNewestWorkUntilThePersonScrollsUp) {
    std::vector<UITask> tasks;
    // Eight cards of six steps make the list much taller than the window, so its end and its top
    // are different places.
    for (int i = 1; i <= 8; ++i) tasks.push_back(withSteps("T" + std::to_string(i), UITaskState::done, 6));
    model.tasks.set(tasks);
    settle();
    auto* list = shown("taskList");
    ASSERT_NE(list, nullptr);
    auto atEnd = [&] { return list->property("atYEnd").toBool(); };
    // A ListView may move its origin as it measures its delegates, so contentY alone does not tell
    // the distance from the top. Less originY it is 0 at the very top.
    auto top = [&] { return list->property("contentY").toDouble() - list->property("originY").toDouble(); };
    ASSERT_TRUE(atEnd()) << "shown at the end";
    auto grow = [&](UITask task) {
        tasks.push_back(std::move(task));
        model.tasks.set(tasks);
        settle();
    };
    // Grows the last card in place and sets the whole list again, as a running task would. The id
    // continues the count: after S6 comes S7.
    auto addStep = [&] {
        auto& last = tasks.back();
        last.steps.push_back(
            {.id = "S" + std::to_string(last.steps.size() + 1), .title = "Move another file", .ok = true});
        model.tasks.set(tasks);
        settle();
    };
    addStep();
    EXPECT_TRUE(atEnd()) << "a new step at the end stays in view";
    window->resize(window->width(), window->height() - 120);
    settle();
    EXPECT_TRUE(atEnd()) << "less room below the list, as when a card opens, keeps the end in view";

    // The person scrolls to the top.
    view->taskViews().scrolled(0, list->height(), list->property("contentHeight").toDouble());
    list->setProperty("contentY", list->property("originY"));
    settle();
    ASSERT_EQ(top(), 0);
    addStep();
    EXPECT_EQ(top(), 0) << "a new step keeps the place";
    grow(withSteps("T9", UITaskState::done, 2));
    EXPECT_EQ(top(), 0) << "so does a finished task";
    // A task that runs is what the person just asked for, so the list goes to the end although it
    // was scrolled up.
    grow(withSteps("T10", UITaskState::running, 1));
    EXPECT_TRUE(atEnd()) << "a new running task is shown";
}

}  // namespace
}  // namespace ToviUI
