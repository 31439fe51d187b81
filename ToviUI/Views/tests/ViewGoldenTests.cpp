// Pictures of the main window's named states against the goldens in
// tests/data/goldens (PictureGolden.h).
#include <gtest/gtest.h>

#include <QQmlContext>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "ToviUI/Views/tests/MainViewFixture.h"
#include "ToviUI/Views/ThemeBridge.h"
#include "ToviUI/Views/tests/PictureGolden.h"

namespace ToviUI {
namespace {

// One picture to take: `set` brings the model and the router into the state, and `name` begins the
// golden's name and the test's name, so it must be unique.
struct NamedState {
    const char* name;
    std::function<void(AppModel&, ToviRouter&)> set;
};

// Moments before the fixture's wall clock (2027-01-01 13:05 UTC).
ToviPlatform::Date ago(double seconds) { return ToviPlatform::Date{MainViewTest::startDate - seconds}; }

UIStep doneStep(std::string title, double ms) {
    // The title serves as the id too, so steps of one task need different titles. It is used twice
    // and therefore copied, not moved.
    return {.id = title, .symbol = "cursorarrow.click", .title = title, .ok = true, .ms = ms};
}

// Builds a task that has ended, with a given number of 300 ms steps titled "Step 1", "Step 2" and
// so on.
UITask finished(std::string id, std::string text, UITaskState state, std::string reply, std::size_t steps,
                double startedAgo) {
    UITask task{.id = std::move(id), .text = std::move(text), .state = state, .reply = std::move(reply)};
    for (std::size_t i = 0; i < steps; ++i) task.steps.push_back(doneStep("Step " + std::to_string(i + 1), 300));
    // The same timings whatever the steps, with the shares adding up to the total: 2500 + 1700 =
    // 4200 ms. A task that still runs has to clear them.
    task.timings = {.totalMS = 4200, .modelMS = 2500, .toviMS = 1700, .modelCalls = 3};
    task.started = ago(startedAgo);
    return task;
}

// Four requests, newest first, over two days: by the fixture's clock H1 began at 12:55 and H2 at
// 12:05, H3 and H4 at 13:04 and 12:55 the day before. Done, stopped and failed are all present.
// The tests below select H1 by its id and add to this list.
std::vector<UITask> someHistory() {
    auto spoken = finished("H2", "what is on my calendar today", UITaskState::done, "Two meetings.", 1, 3600);
    spoken.spoken = true;
    spoken.instant = true;
    return {finished("H1", "open the report in TextEdit", UITaskState::done, "The report is open.", 3, 600), spoken,
            finished("H3", "empty the trash", UITaskState::stopped, "", 0, 86400 + 60),
            finished("H4", "send the invoice to Ana", UITaskState::failed, "Mail is not installed.", 2, 86400 + 600)};
}

// Each entry is drawn in every golden look. The setters start from a fresh fixture and set just
// what differs from the empty window.
const NamedState states[] = {
    {"empty-home", [](AppModel&, ToviRouter&) {}},
    {"running-task",
     [](AppModel& model, ToviRouter&) {
         model.isRunning.set(true);
         model.phase.set(UIPhase::acting);
         // The first step has its result and its time; the second has a start and no result, so it
         // is drawn as under way. Both starts are relative to the fixture's clock, which keeps the
         // live times the same in every run.
         model.tasks.set(
             {UITask{.id = "T1",
                     .text = "open TextEdit, add a line to the report and save it",
                     .steps = {UIStep{.id = "S1",
                                      .symbol = "cursorarrow.click",
                                      .title = "Open TextEdit",
                                      .detail = "ax-frontmost",
                                      .ok = true,
                                      .ms = 412},
                               UIStep{.id = "S2", .symbol = "keyboard", .title = "Press ⌘↓", .started = ago(1.5)}},
                     .started = ago(4.25),
                     .progress = "Typing into TextEdit"}});
     }},
    {"task-card-states",
     [](AppModel& model, ToviRouter&) {
         auto failedStep =
             finished("T2", "send the invoice to Ana", UITaskState::failed, "Mail is not installed.", 1, 60);
         // A failed step after a successful one, so the card shows both marks.
         failedStep.steps.push_back(
             {.id = "F", .symbol = "envelope", .title = "Open Mail", .detail = "no such app", .ok = false, .ms = 90});
         // The list keeps its end in view: the card of seven steps is last.
         model.tasks.set({failedStep, finished("T3", "empty the trash", UITaskState::stopped, "", 0, 30),
                          finished("T1", "open the report in TextEdit", UITaskState::done,
                                   "The report is open.\nIt has 3 pages, the last one is empty.", 7, 120)});
     }},
    {"waiting-task",
     [](AppModel& model, ToviRouter&) {
         model.isRunning.set(true);
         auto task = finished("T1", "pay for my order", UITaskState::running, "", 1, 10);
         // finished() fills in the timings of a task that has ended; this one is still running, so
         // they are emptied.
         task.timings = {};
         model.tasks.set({task});
         model.question.set("Which card should I use?");
         // One rule that listens and one that is paused with its reason, so both forms of the row
         // are in the picture.
         model.standingRules.set(
             {UIStandingRule{
                  .id = "R1", .trigger = "snap", .when = "When you snap your fingers", .request = "open the mail"},
              UIStandingRule{.id = "R2",
                             .trigger = "clap",
                             .when = "When you clap",
                             .request = "turn the music down",
                             .paused = "Listening is off."}});
     }},
    {"activity-page",
     [](AppModel& model, ToviRouter& router) {
         model.history.set(someHistory());
         router.go(ToviDestination::activity());
     }},
    {"activity-empty", [](AppModel&, ToviRouter& router) { router.go(ToviDestination::activity()); }},
    {"memory-page",
     [](AppModel& model, ToviRouter& router) {
         model.notes.set({UINote{.id = "N1", .text = "My work email is in Mail, not Gmail"},
                          UINote{.id = "N2", .text = "Post in #design, not #general", .app = "Slack"}});
         router.go(ToviDestination::memory());
     }},
    {"memory-empty", [](AppModel&, ToviRouter& router) { router.go(ToviDestination::memory()); }},
    {"workflows-recording",
     [](AppModel& model, ToviRouter& router) {
         model.workflows.set({UIWorkflow{.id = "W1", .name = "Morning", .steps = {{.summary = "Open Calendar"}}}});
         // A draft with a value means that a recording is open, beside the saved workflow. The
         // second step has an input label and the first has none.
         model.workflowDraft.set(std::vector<UIWorkflowStep>{{.summary = "Open Notes"},
                                                             {.summary = "Type into “Title”", .inputLabel = "Title"}});
         router.go(ToviDestination::workflows());
     }},
    {"confirm-card",
     [](AppModel& model, ToviRouter&) {
         model.isRunning.set(true);
         model.tasks.set({UITask{.id = "T1", .text = "pay for my order"}});
         model.confirm.set(UIConfirm{.id = "C1", .question = "Pay on Example?", .reason = "It spends money."});
     }},
    {"question-strip",
     [](AppModel& model, ToviRouter&) {
         // Here the task is in the asked state and the running flag is not set, unlike the waiting
         // task above, where the agent still runs.
         model.tasks.set({UITask{.id = "T1", .text = "send Ben a message", .state = UITaskState::asked}});
         model.question.set("What should the message say?");
     }},
    {"failure-banner",
     [](AppModel& model, ToviRouter& router) {
         // The conversation shows a failure in its task; another page shows the banner.
         router.go(ToviDestination::activity());
         (void)model.showMessage("The model server is not answering.", UIMessageKind::failure);
     }},
    {"sign-in-busy",
     [](AppModel& model, ToviRouter&) {
         model.signInRequired.set(true);
         model.signInBusy.set(true);
     }},
    {"sign-in-failed",
     [](AppModel& model, ToviRouter&) {
         model.signInRequired.set(true);
         model.accountMessage.set("Sign-in didn’t finish. Try again.");
     }},
    {"sign-in-waiting",
     [](AppModel& model, ToviRouter&) {
         model.signInRequired.set(true);
         model.signInBusy.set(true);
         // An address to open turns the busy sign-in into one that waits for the browser.
         model.signInPage.set(UISignInPage{.address = "http://127.0.0.1:8642/oauth2/authorize?response_type=code"
                                                      "&client_id=ToviDemo&state=Yq3kR0sZ"});
     }},
    {"sign-in-no-browser",
     [](AppModel& model, ToviRouter&) {
         model.signInRequired.set(true);
         model.signInBusy.set(true);
         // The address is the same as in the state before, so the two pictures differ by the
         // browser's problem alone.
         model.signInPage.set(UISignInPage{
             .address = "http://127.0.0.1:8642/oauth2/authorize?response_type=code&client_id=ToviDemo&state=Yq3kR0sZ",
             .browserProblem = "Error: cannot open display: :99 (no browser could be started on this screen)"});
     }},
};

// Each state in every golden look, the look changed while the window shows.
const auto& looks = goldenLooks;

class ViewGolden : public MainViewTest, public ::testing::WithParamInterface<std::tuple<NamedState, NamedLook>> {
protected:
    // The shared theme lives as long as the program, so its look would pass on to the next test.
    // It is reset after the fixture's own teardown.
    void TearDown() override {
        MainViewTest::TearDown();
        ThemeBridge::shared().apply({});
    }
};

TEST_P(ViewGolden, LooksAsItsGolden) {
    const auto& [state, look] = GetParam();
    // The state comes first and the look second, so items that already exist have to follow the
    // change of theme.
    state.set(model, router);
    ThemeBridge::shared().apply(look.appearance);
    // Lets the bindings and updates from both changes run before the picture is taken.
    QCoreApplication::processEvents();
    expectLooksAsGolden(*window, std::string(state.name) + look.suffix);
}

// Makes a test for each pair of state and look.
INSTANTIATE_TEST_SUITE_P(States, ViewGolden,
                         ::testing::Combine(::testing::ValuesIn(states), ::testing::ValuesIn(looks)),
                         [](const auto& info) {
                             std::string name =
                                 std::string(std::get<0>(info.param).name) + std::get<1>(info.param).suffix;
                             // GoogleTest allows no hyphens in test names, so they are taken out:
                             // "running-task" becomes "runningtask". The golden keeps its hyphens.
                             // Names that differ by hyphens alone would clash.
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace ToviUI

namespace ToviUI {
namespace {

// A picked row (the sidebar's page, Activity's request) draws its text
// and badges on the selection colour, as readable as anywhere, in every look.
TEST_F(MainViewTest, APickedRowsTextIsReadableInEveryLook) {
    model.history.set(someHistory());
    router.go(ToviDestination::activity());
    QCoreApplication::processEvents();
    // The page's view object is reached through the QML context and called by method name, so this
    // test needs no header for its type.
    auto* activity = qvariant_cast<QObject*>(qmlContext(window->contentItem())->contextProperty("activity"));
    QMetaObject::invokeMethod(activity, "select", Q_ARG(QString, QStringLiteral("H1")));
    for (const auto& look : looks) {
        ThemeBridge::shared().apply(look.appearance);
        QCoreApplication::processEvents();
        int picked = 0;
        // A std::function and not a plain lambda, because it calls itself for the children.
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
            // The class is asked for by name, which also matches types derived from it and needs
            // no private Qt header. Rows that are hidden or not highlighted are passed over, but
            // their children are still visited.
            if (at->inherits("QQuickItemDelegate") && at->property("highlighted").toBool() && at->isVisible()) {
                ++picked;
                auto* palette = qvariant_cast<QObject*>(at->property("palette"));
                // A fatal check returns from this visit alone; the walk goes on with the item's
                // siblings.
                ASSERT_NE(palette, nullptr);
                const auto colour = [](const QColor& c) { return Colour{c.redF(), c.greenF(), c.blueF()}; };
                const auto& p = ThemeBridge::shared().colours();
                // The delegate's `light` palette role is taken as the ground under a highlighted
                // row, and the texts are measured against it.
                const Colour ground = colour(palette->property("light").value<QColor>());
                // The row's own text colour and the four theme colours that its badges and small
                // texts may use.
                for (const auto& text : {colour(palette->property("highlightedText").value<QColor>()), p.okText, p.fail,
                                         p.emberText, p.secondaryText})
                    EXPECT_GE(contrastRatio(text, ground), requiredTextContrast(look.appearance.contrast))
                        << look.suffix << " " << at->property("text").toString().toStdString();
            }
            for (auto* child : at->childItems()) visit(child);
        };
        visit(window->contentItem());
        // Without this count the test would pass if no row were highlighted at all, since no
        // contrast would be measured.
        EXPECT_EQ(picked, 2) << "the Activity page and its request" << look.suffix;
    }
    // The last look must not stay on the shared theme for the tests that follow.
    ThemeBridge::shared().apply({});
}

// The window's narrow sizes, the default beside the viewer and the
// smallest: the Activity page's detail column fits beside the list,
// everything in it clear of its right edge by its margin, a request as
// long as a person's with its tokens counted included.
TEST_F(MainViewTest, ActivityDetailFitsTheSmallestWindow) {
    auto history = someHistory();
    auto asked =
        finished("H5",
                 "export the quarterly report from TextEdit as a PDF into the Shared folder and tell me "
                 "when it is there",
                 UITaskState::failed, "The export did not finish: File › Export as PDF… did not answer.", 2, 300);
    // The long title and detail are there to push the column wide: text that does not wrap or
    // shorten would run past the edge.
    asked.steps.push_back({.id = "E",
                           .symbol = "cursorarrow.click",
                           .title = "Choose File › Export as PDF… in TextEdit’s menu bar",
                           .detail = "the menu item did not answer after three tries",
                           .ok = false,
                           .ms = 12400});
    // All the timing fields are filled, tokens included, for the longest footer. The shares add
    // up: 31500 + 16700 = 48200 ms.
    asked.timings = {.totalMS = 48200,
                     .modelMS = 31500,
                     .toviMS = 16700,
                     .modelCalls = 7,
                     .inputTokens = 124000,
                     .outputTokens = 1180};
    // Begun 300 s ago it is newer than H1, so it goes to the front and the list stays newest
    // first.
    history.insert(history.begin(), asked);
    model.history.set(history);
    router.go(ToviDestination::activity());
    auto* activity = qvariant_cast<QObject*>(qmlContext(window->contentItem())->contextProperty("activity"));
    ASSERT_NE(activity, nullptr);
    QMetaObject::invokeMethod(activity, "select", Q_ARG(QString, QStringLiteral("H5")));
    // One size is the lower, the other the narrower, so neither can stand in for the other.
    for (const QSize size : {QSize(900, 600), QSize(860, 700)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        window->resize(size);
        // The resize has to be handled and the layouts polished, which the grab does, before
        // positions are measured.
        QCoreApplication::processEvents();
        (void)window->grabWindow();
        auto* detail = item("activityDetail");
        ASSERT_TRUE(detail && detail->isVisible());
        // Scene coordinates, so that the column and its nested items can be compared with one
        // another and with the window's width.
        const QRectF shown = detail->mapRectToScene(QRectF(0, 0, detail->width(), detail->height()));
        EXPECT_LE(shown.right(), window->width());
        // Everything the detail's column draws, however wide it made itself.
        std::function<void(QQuickItem*)> fits = [&](QQuickItem* at) {
            // Children of a hidden item are hidden too, so the walk can stop here.
            if (!at->isVisible()) return;
            const QRectF box = at->mapRectToScene(QRectF(0, 0, at->width(), at->height()));
            // An item without area draws nothing itself, but its children may, so they are still
            // visited.
            if (at->width() > 0 && at->height() > 0) {
                // The margin is 16, and half a pixel is allowed for rounding. With the detail
                // ending at 860, an item may end at 844.5 at the most.
                EXPECT_LE(box.right(), shown.right() - 16 + 0.5)
                    << at->metaObject()->className() << " " << at->property("text").toString().toStdString()
                    << " ends at " << box.right();
            }
            for (auto* child : at->childItems()) fits(child);
        };
        fits(item("activityDetailColumn"));
    }
    // The picture is taken at the last size of the loop, 860 by 700, with the long request still
    // selected.
    expectLooksAsGolden(*window, "activity-detail-narrow");
}

}  // namespace
}  // namespace ToviUI
