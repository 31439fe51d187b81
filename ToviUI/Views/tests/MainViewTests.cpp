// The main window's keyboard paths, drawn offscreen with the software
// renderer, fixed fonts, locale and time zone; the yes guard runs on the
// fixture's virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ToviUI/ViewLogic/BannerRules.h"
#include "ToviUI/Views/SymbolGlyphs.h"
#include "ToviUI/Views/ThemeBridge.h"
#include "ToviUI/ViewLogic/MicButtonRules.h"
#include "ToviUI/Views/tests/MainViewFixture.h"
#include "ToviUI/Views/tests/NamedItem.h"
#include "ToviUI/Views/tests/QtTestApplication.h"

namespace ToviUI {
namespace {

// Drives the loaded main window with synthetic key, mouse and input-method events and checks what
// comes of them. State goes in through the model's and router's fields, and processEvents() lets
// the QML follow. Results are read in three places: the call log that take() returns and empties,
// the router's destination and counters, and properties of QML items found by object name. Since
// the log is drained on reading, each comparison covers just the calls made since the last one.
// Waits such as the yes guard and the microphone's hold move by scheduler->advance(). The
// environment registered here is set up by gtest before the first test, so the application exists
// before a window is loaded.
[[maybe_unused]] const auto* const qtApplication = ::testing::AddGlobalTestEnvironment(new Testing::QtTestApplication);

TEST_F(MainViewTest, TypedTextAndReturnSubmitsItTrimmed) {
    field();
    type("  open Notes  ");
    // Edits add typing notices ahead of the submit, so the first entry alone is checked. Taking
    // the log here also empties it, which lets the next comparison expect the submit and nothing
    // else.
    EXPECT_EQ(take().front(), "typingBegan");
    key(Qt::Key_Return);
    // The two spaces at each end are gone and the one between the words stays: "  open Notes  " is
    // sent as "open Notes".
    EXPECT_EQ(take(), (std::vector<std::string>{"submit open Notes"}));
    EXPECT_EQ(item("composerField")->property("text").toString(), "");
}

TEST_F(MainViewTest, ShiftReturnIsANewLineAndSubmitsNothing) {
    field();
    type("one");
    key(Qt::Key_Return, Qt::ShiftModifier);
    type("two");
    // requests() drops the typing notices that the two words caused, so an empty result means
    // Shift-Return sent nothing. It drains the log as well, leaving the submit below on its own.
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(item("composerField")->property("text").toString(), "one\ntwo");
    key(Qt::Key_Return);
    EXPECT_EQ(take(), (std::vector<std::string>{"submit one\ntwo"}));
}

// The keyboard can leave the request field: Tab moves on and Shift-Tab
// comes back, neither typing a tab.
TEST_F(MainViewTest, TabLeavesTheComposerAndShiftTabComesBack) {
    // The pointer is kept because the same item is asked about its focus after the keyboard has
    // moved away and come back.
    auto* composer = field();
    type("one");
    key(Qt::Key_Tab);
    EXPECT_FALSE(composer->hasActiveFocus());
    // Losing the composer's focus is not enough: the keyboard has to land on some other item, or
    // the person would be left with no focus at all.
    EXPECT_NE(window->activeFocusItem(), nullptr);
    // Qt reports Shift-Tab as its own key, Key_Backtab, with the Shift modifier still set.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(composer->hasActiveFocus());
    EXPECT_EQ(composer->property("text").toString(), "one");
}

// Return belongs to the input method while it composes, where it picks a candidate. The test holds
// a composition open, presses Return both ways, then commits and sends for real.
TEST_F(MainViewTest, ReturnWhileAnInputMethodComposesNeverSubmits) {
    auto* composer = field();
    type("open ");
    // The first argument is the preedit text, shown in the field but not yet part of it; the empty
    // list means no formatting attributes. Sent straight to the composer, it needs no real input
    // method.
    QInputMethodEvent preedit("ノート", {});
    QCoreApplication::sendEvent(composer, &preedit);
    // Without a composition under way the two Returns below would test ordinary typing, so the
    // test stops here if the preedit did not take.
    ASSERT_TRUE(composer->property("inputMethodComposing").toBool());
    key(Qt::Key_Return);
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(requests().empty());
    // An event with an empty preedit and a commit string ends the composition and puts the
    // finished word into the text.
    QInputMethodEvent commit;
    commit.setCommitString("ノート");
    QCoreApplication::sendEvent(composer, &commit);
    key(Qt::Key_Return);
    // The exact text also shows that the earlier Shift-Return added no line: a newline slipped in
    // during composing would stand between "open " and the committed word.
    EXPECT_EQ(requests(), (std::vector<std::string>{"submit open ノート"}));
}

// Covers both kinds of blank: the empty field, then three spaces, which trim to nothing. The
// spaces still count as edits, so requests() is used to leave their typing notices out.
TEST_F(MainViewTest, ReturnOnABlankFieldDoesNothing) {
    field();
    key(Qt::Key_Return);
    type("   ");
    key(Qt::Key_Return);
    EXPECT_TRUE(requests().empty());
}

TEST_F(MainViewTest, WithAQuestionOpenReturnAnswersAndNeverSubmits) {
    model.question.set("Which file?");
    QCoreApplication::processEvents();
    EXPECT_TRUE(item("questionStrip")->isVisible());
    field();
    type("the second one ");
    key(Qt::Key_Return);
    // The whole log is compared here, not requests(), so typing an answer must add no typing
    // notice either. The trailing space is trimmed as it is for a request.
    EXPECT_EQ(take(), (std::vector<std::string>{"answerQuestion the second one"}));
}

// Three presses on virtual time: at 0 and 0.49 seconds they are ignored, at 0.50 the answer goes
// out. The limit itself therefore counts as late enough, and an early press does not start the
// wait again, or the third would be refused too.
TEST_F(MainViewTest, YesWithinHalfASecondSendsNothingAndAfterItOnce) {
    openCard("C1");
    EXPECT_TRUE(item("confirmCard")->isVisible());
    focusOn("confirmYes");
    key(Qt::Key_Space);
    scheduler->advance(0.49);
    key(Qt::Key_Space);
    EXPECT_TRUE(take().empty());
    scheduler->advance(0.01);
    key(Qt::Key_Space);
    EXPECT_EQ(take(), (std::vector<std::string>{"answerConfirm yes"}));
}

// The confirmation card and the heard words are named for accessibility
// by the dock's rules; the words show only while there are some.
TEST_F(MainViewTest, TheDockNamesItsCardAndTheHeardWords) {
    // Accessible.name is an attached property, which QObject::property() does not reach by that
    // name. An expression evaluated in the item's own QML context does.
    auto named = [](QQuickItem* shown) {
        return QQmlExpression(qmlContext(shown), shown, "Accessible.name").evaluate().toString().toStdString();
    };
    openCard("C1");
    EXPECT_EQ(named(item("confirmCard")), "Confirmation: Delete “Old notes”?");
    auto* heard = item("heardWords");
    // The hidden state is checked before any words arrive, so the later check shows a change and
    // not a state the item always had.
    EXPECT_FALSE(heard->isVisible());
    model.partial.set("open the");
    QCoreApplication::processEvents();
    EXPECT_TRUE(heard->isVisible());
    EXPECT_EQ(named(heard), "Hearing: open the");
    // An empty string, not a missing value, is what stands for no words heard.
    model.partial.set("");
    QCoreApplication::processEvents();
    EXPECT_FALSE(heard->isVisible());
}

TEST_F(MainViewTest, ReturnOnTheCardSendsNothingWhicheverButtonHasFocus) {
    openCard("C1");
    // One second is past the half-second yes guard, so the silence below comes from the key and
    // not from the guard.
    scheduler->advance(1);
    for (const char* button : {"confirmYes", "confirmNo"}) {
        focusOn(button);
        key(Qt::Key_Return);
        // Qt tells the main Return key and the keypad's Enter apart, so both are pressed on each
        // button.
        key(Qt::Key_Enter);
        EXPECT_TRUE(take().empty()) << button;
    }
}

// The No button's key is drawn on a cap beside its title, not typed into it.
TEST_F(MainViewTest, TheNoButtonShowsEscOnAKeyCap) {
    openCard("C1");
    auto* no = item("confirmNo");
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(no->property("text").toString(), "No");
    auto* cap = Testing::named(no, QStringLiteral("buttonKeyCap"));
    ASSERT_NE(cap, nullptr);
    EXPECT_TRUE(cap->isVisible());
    EXPECT_EQ(cap->property("text").toString(), "esc");
    const QRectF button = no->mapRectToScene(QRectF(0, 0, no->width(), no->height()));
    // Both rectangles are mapped to scene coordinates first, since each item's own start at (0,
    // 0). The cap has to lie wholly inside the button, not just overlap it.
    EXPECT_TRUE(button.contains(cap->mapRectToScene(QRectF(0, 0, cap->width(), cap->height()))));
}

// Scrolled back from the newest work, the "Latest" chip shows and covers
// none of the conversation or the dock, at the default and the smallest size.
TEST_F(MainViewTest, TheLatestChipCoversNoneOfTheConversation) {
    // Twelve finished requests make the list taller than the window at both sizes; a list that
    // fits could not be scrolled back.
    model.tasks.set(finishedTasks(12));
    for (const QSize size : {QSize(860, 700), QSize(900, 600)}) {
        window->resize(size);
        // The first pass lets pending model and size changes reach the QML, the grab forces the
        // layout, and the second pass runs what the layout queued. Geometry read earlier could
        // still belong to the previous size.
        const auto laidOut = [&] {
            QCoreApplication::processEvents();
            (void)window->grabWindow();  // a grab polishes the layouts
            QCoreApplication::processEvents();
        };
        laidOut();
        auto* list = item("taskList");
        // The person scrolls back to the start.
        view->taskViews().scrolled(0, list->height(), list->property("contentHeight").toDouble());
        // A ListView's content does not have to begin at 0, so the top is its originY. The call
        // above tells the scroll rules of the move, while this line moves the list itself; the
        // chip's state and the geometry then agree.
        list->setProperty("contentY", list->property("originY"));
        laidOut();
        auto* chip = item("latestButton");
        ASSERT_TRUE(chip->isVisible());
        // Gives an item's bounds in scene coordinates, so that items with different parents can be
        // compared.
        const auto box = [](QQuickItem* at) { return at->mapRectToScene(QRectF(0, 0, at->width(), at->height())); };
        // QRectF::intersects() is false for rectangles that merely share an edge, so the chip may
        // sit flush against the list.
        EXPECT_FALSE(box(chip).intersects(box(list))) << size.width() << "x" << size.height();
        EXPECT_LE(box(chip).bottom(), window->height());
        // Here the test does not call scrolled() itself: moving the list is enough to hide the
        // chip. It also puts the list back at its end before the next size is tried.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QCoreApplication::processEvents();
        EXPECT_FALSE(chip->isVisible());
    }
}

// The same key is pressed in three states to show its order: an open card takes Escape first, then
// a running task, and with neither it does nothing. The composer holds the focus for the first
// press, so the card need not have it.
TEST_F(MainViewTest, EscapeDeclinesTheCardAndDoesNotStopTheTask) {
    model.isRunning.set(true);
    openCard("C1");
    field();
    key(Qt::Key_Escape);
    EXPECT_EQ(take(), (std::vector<std::string>{"answerConfirm no"}));
    // The test closes the card itself; the task is still running, so the next Escape moves on to
    // stopping it.
    model.confirm.set(std::nullopt);
    key(Qt::Key_Escape);
    EXPECT_EQ(take(), (std::vector<std::string>{"stop"}));
    model.isRunning.set(false);
    key(Qt::Key_Escape);
    EXPECT_TRUE(take().empty());
}

// The empty page's "Hold ⌃Space to talk." holds in this window: the talk key
// the settings hold talks while it is held down and ends when let go or when
// the window loses the keyboard; a changed talk key is the one taken, and the
// page names it.
TEST_F(MainViewTest, TheTalkKeyTheEmptyPageNamesTalksWhileHeld) {
    // Finds the empty page's text by how it begins, as the rest changes with the talk key. If no
    // label matches it returns an empty string, in which the searches below find nothing, so the
    // check fails and prints it.
    const auto invitation = [&] {
        for (auto* label : window->findChildren<QQuickItem*>())
            if (const QString text = label->property("text").toString(); text.startsWith("Type a request below."))
                return text.toStdString();
        return std::string();
    };
    // The steps below press Control and Space, so they hold only while this is the key in the
    // settings.
    ASSERT_EQ(model.settings.get().talkShortcut, "⌃Space");
    EXPECT_NE(invitation().find(" Hold ⌃Space to talk."), std::string::npos) << invitation();
    field();
    // A press without its release is what holding looks like: talkDown has to come at once, before
    // the key is let go.
    QTest::keyPress(window, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(take(), (std::vector<std::string>{"talkDown"}));
    // The key's own repeats (a release and a press each) change nothing.
    for (const auto type : {QEvent::KeyRelease, QEvent::KeyPress}) {
        // The last argument marks the event as an auto-repeat, which QTest::keyPress() does not
        // do. For that reason the events are built by hand and sent to the window.
        QKeyEvent repeat(type, Qt::Key_Space, Qt::ControlModifier, QString(), true);
        QCoreApplication::sendEvent(window, &repeat);
    }
    EXPECT_TRUE(take().empty());
    QTest::keyRelease(window, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(take(), (std::vector<std::string>{"talkUp"}));
    // The composer had the focus all along, so the talk key must be taken before the field can
    // read it as a space.
    EXPECT_EQ(item("composerField")->property("text").toString(), QString()) << "the key typed nothing";
    // Held while the window loses the keyboard.
    QTest::keyPress(window, Qt::Key_Space, Qt::ControlModifier);
    // Sent by hand, this stands for losing the keyboard in the middle of a talk. The talk ends
    // here, so the release that follows must add no second talkUp: the log holds exactly one of
    // each.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(window, &deactivate);
    QTest::keyRelease(window, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(take(), (std::vector<std::string>{"talkDown", "talkUp"}));

    UISettings settings = model.settings.get();
    settings.talkShortcut = "⌃⌥T";
    model.settings.set(settings);
    QCoreApplication::processEvents();
    EXPECT_NE(invitation().find(" Hold ⌃⌥T to talk."), std::string::npos) << invitation();
    // The window was told it had lost the keyboard, so it is made active again before more keys
    // are sent to it.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    field();
    // The old combination is tried first and must log nothing, which shows that the new key
    // replaced it and was not added beside it.
    QTest::keyClick(window, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(take().empty()) << "the old talk key talks no more";
    QTest::keyPress(window, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyRelease(window, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(take(), (std::vector<std::string>{"talkDown", "talkUp"}));
}

// After a card is answered, however, and after Stop, the next key typed
// goes into the composer.
TEST_F(MainViewTest, TheKeyboardComesBackToTheComposer) {
    // Clicks at an item's centre, mapped to scene coordinates as the mouse event needs. A failed
    // ASSERT inside leaves this lambda alone; the test goes on.
    const auto click = [this](const char* name) {
        auto* button = item(name);
        ASSERT_TRUE(button && button->isVisible()) << name;
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    };
    const struct {
        const char* name;
        std::function<void()> answer;
    } ways[] = {
        {"No clicked", [&] { click("confirmNo"); }},
        {"Escape", [&] { key(Qt::Key_Escape); }},
        {"Yes pressed",
         [&] {
             // Moves past the half-second yes guard; without it the Space below would be ignored
             // and this row would not answer the card.
             scheduler->advance(1);
             focusOn("confirmYes");
             key(Qt::Key_Space);
         }},
        {"answered elsewhere (the phone, the terminal)", [] {}},
    };
    for (const auto& way : ways) {
        openCard("C1");
        // The keyboard starts on the card in each case, so closing the card takes away the item
        // that holds it. That is the moment when the focus could be lost.
        focusOn("confirmNo");
        way.answer();
        // The card goes when the model's confirmation is cleared. For the last row, whose answer
        // is empty, this is all that happens.
        model.confirm.set(std::nullopt);
        QCoreApplication::processEvents();
        EXPECT_TRUE(item("composerField")->hasActiveFocus()) << way.name;
        // Empties the log of whatever the answer called, since this loop is about the focus; the
        // Stop check below needs a clean start.
        take();
    }
    model.isRunning.set(true);
    QCoreApplication::processEvents();
    focusOn("stopButton");
    click("stopButton");
    EXPECT_EQ(take(), (std::vector<std::string>{"stop"}));
    EXPECT_TRUE(item("composerField")->hasActiveFocus()) << "after Stop";
    // The task still counts as running, so the button is still there to take the focus again. This
    // time the task is stopped by Escape and not by the mouse.
    focusOn("stopButton");
    key(Qt::Key_Escape);
    EXPECT_EQ(take(), (std::vector<std::string>{"stop"}));
    EXPECT_TRUE(item("composerField")->hasActiveFocus()) << "after Escape stopped the task";
    model.isRunning.set(false);
    QCoreApplication::processEvents();
    // Typing goes wherever the focus is, with no call to field() first, so the text landing in the
    // composer proves the point from the person's side.
    type("next");
    EXPECT_EQ(item("composerField")->property("text").toString(), QStringLiteral("next"));
}

// Each menu item with a shortcut shows it; a "&" in a title is shown, not
// taken for a mnemonic mark.
TEST_F(MainViewTest, TheMenuShowsItsShortcutsAndItsAmpersands) {
    QStringList shown;
    for (auto* label : window->findChildren<QQuickItem*>(QStringLiteral("menuShortcut")))
        shown << label->property("text").toString();
    // The order in which findChildren() meets the items is of no interest, so both sides are
    // compared sorted. A shortcut added, removed or changed in the menu has to be changed in this
    // list too.
    shown.sort();
    EXPECT_EQ(shown,
              (QStringList{"Ctrl+,", "Ctrl+.", "Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+L", "Ctrl+N", "Ctrl+Q"}));
    // Set once the entry is found; without it the loop could match nothing and the test would
    // still pass.
    bool companion = false;
    for (auto* entry : window->findChildren<QQuickItem*>()) {
        // The class is matched by name, which needs no private Qt header. Other items carrying the
        // same text are passed over.
        if (!entry->inherits("QQuickMenuItem")) continue;
        const auto text = entry->property("text").toString();
        if (!text.contains(QStringLiteral("Ravod"))) continue;
        companion = true;
        EXPECT_EQ(text, QStringLiteral("Vudo && Ravod…")) << "doubled, so the menu shows one";
    }
    EXPECT_TRUE(companion);
}

// The button the card starts on is marked, and each button the keyboard
// reaches on the empty page shows its focus.
TEST_F(MainViewTest, TheFocusedButtonShowsItsRing) {
    // The first item of that name under `at`, delegates included.
    std::function<QQuickItem*(QQuickItem*, const QString&)> under = [&](QQuickItem* at,
                                                                        const QString& name) -> QQuickItem* {
        // The search follows childItems(), the visual tree, because items made by a view's
        // delegate need not be QObject children of it, and findChild() could miss them.
        if (at->objectName() == name) return at;
        for (auto* child : at->childItems())
            if (auto* found = under(child, name)) return found;
        return nullptr;
    };
    // True when a ring exists and is visible; a button with no ring counts as not showing one.
    const auto ringShows = [&](QQuickItem* button) {
        auto* found = under(button, QStringLiteral("focusRing"));
        return found && found->isVisible();
    };
    auto* firstExample = under(window->contentItem(), QStringLiteral("example"));
    ASSERT_NE(firstExample, nullptr);
    // The reason matters: Tab marks the focus as coming from the keyboard, which Qt Quick Controls
    // treat differently from a click when they decide whether to show it.
    firstExample->forceActiveFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ringShows(firstExample)) << "an example reached by Tab";
    field();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ringShows(firstExample)) << "the ring goes with the focus";
    openCard("C1");
    // The card takes the keyboard by itself as it opens and puts it on No, so a stray key does not
    // start from Yes.
    EXPECT_TRUE(item("confirmNo")->hasActiveFocus());
    EXPECT_TRUE(ringShows(item("confirmNo"))) << "the card's default button is marked";
    EXPECT_FALSE(ringShows(item("confirmYes")));
    // The arrow moves the focus from No to Yes, and the ring has to go with it: one button gains
    // it as the other loses it.
    key(Qt::Key_Right);
    EXPECT_TRUE(ringShows(item("confirmYes")));
    EXPECT_FALSE(ringShows(item("confirmNo")));
}

// Each kind of message has a symbol of its own.
TEST_F(MainViewTest, TheMessageBannerShowsItsKindsSymbol) {
    router.go(ToviDestination::activity());
    QStringList seen;
    for (const auto kind : allCases<UIMessageKind>()) {
        (void)model.showMessage("Something to say.", kind);
        QCoreApplication::processEvents();
        auto* symbol = item("bannerSymbol");
        ASSERT_NE(symbol, nullptr);
        seen << symbol->property("name").toString();
        // The shown symbol is compared with the one messageBannerLook() gives for the kind, so the
        // QML cannot drift from the rule. The check after it asks that the icon set really draws
        // that symbol.
        EXPECT_EQ(seen.back(), qtext(messageBannerLook(kind).symbol)) << rawValue(kind);
        EXPECT_TRUE(symbol->property("drawn").toBool()) << rawValue(kind);
    }
    seen.removeDuplicates();
    // Four different symbols must remain once repeats are dropped. Two kinds sharing one would
    // leave fewer, and a new kind with its own symbol would raise the count, so this number
    // changes with the kinds.
    EXPECT_EQ(seen.size(), 4) << seen.join(' ').toStdString();
}

// The status header shows the presence orb by the status; the list's
// header counts the requests and starts a new conversation.
TEST_F(MainViewTest, TheConversationHeadersCountAndStartOver) {
    // The orb and the dot are told apart by opacity, not visibility: one is fully opaque while the
    // other is fully clear.
    EXPECT_EQ(item("headerOrb")->opacity(), 1.0) << "the orb while the agent is present";
    EXPECT_EQ(item("headerDot")->opacity(), 0.0);
    model.tasks.set({UITask{.id = "T1", .text = "one", .state = UITaskState::done},
                     UITask{.id = "T2", .text = "two", .state = UITaskState::done}});
    QCoreApplication::processEvents();
    EXPECT_EQ(item("requestCount")->property("text").toString(), "2 requests");
    // One request fewer checks the singular: 2 gives "2 requests" and 1 gives "1 request".
    model.tasks.set({UITask{.id = "T1", .text = "one", .state = UITaskState::done}});
    QCoreApplication::processEvents();
    EXPECT_EQ(item("requestCount")->property("text").toString(), "1 request");
    // Drops what came before, so that the click's call is the whole log below.
    take();
    auto* button = item("newConversation");
    ASSERT_TRUE(button && button->isVisible());
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QCoreApplication::processEvents();
    EXPECT_EQ(take(), (std::vector<std::string>{"newConversation"}));
    EXPECT_TRUE(item("composerField")->hasActiveFocus());
}

// The dock shows the model server's row with its controls: an own server
// that is off, with server hours, offers its start; without hours the row
// points to the Model settings.
TEST_F(MainViewTest, TheDockShowsTheModelServerRowAndItsControls) {
    // Makes the start action write into the fixture's call log, where take() can find it after the
    // click.
    model.actions.modify(
        [this](AppActions& table) { table.startModelServer = [this] { calls.push_back("startModelServer"); }; });
    EXPECT_FALSE(item("dockServerRow")->isVisible()) << "no server state, no row";
    model.modelSettings.set(
        {.provider = UIProvider::selfHosted, .baseURL = std::string(UIModelSettings::toviServerURL)});
    // The server is down for the whole test from here on. What changes later is the server hours
    // setting, and with it both the row's title and what its control does.
    model.modelServer.set(UIModelServer::down(true));
    QCoreApplication::processEvents();
    ASSERT_TRUE(item("dockServerRow")->isVisible());
    EXPECT_EQ(item("dockServerTitle")->property("text").toString(), "Connect a model");
    // Looks depth first for the first visible control of that name, as a hidden one may carry the
    // same name. Both clicks search afresh, because the control shown can change with the row.
    const auto clickControl = [this] {
        std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* at) -> QQuickItem* {
            if (at->objectName() == QStringLiteral("dockServerControl") && at->isVisible()) return at;
            for (auto* child : at->childItems())
                if (auto* found = find(child)) return found;
            return nullptr;
        };
        auto* control = find(window->contentItem());
        ASSERT_NE(control, nullptr);
        const QPointF centre = control->mapToScene(QPointF(control->width() / 2, control->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    };
    clickControl();
    // Without server hours the control starts nothing and leads to the Model pane instead.
    EXPECT_EQ(router.destination.get(), ToviDestination::settings(SettingsPane::model));
    router.go(ToviDestination::home());
    // Turning the hours on is enough to change the row, with the server's state left as it was:
    // the title now says the server is off and the control starts it.
    model.settings.modify([](UISettings& settings) { settings.serverHours.enabled = true; });
    QCoreApplication::processEvents();
    EXPECT_EQ(item("dockServerTitle")->property("text").toString(), "Model server is off");
    take();
    clickControl();
    EXPECT_EQ(take(), (std::vector<std::string>{"startModelServer"}));
}

// The settings open in their own window: the main window keeps the page
// it showed, never a blank one.
TEST_F(MainViewTest, CtrlCommaOpensTheLastSettingsPane) {
    // Visiting Safety and then leaving it makes it the last settings pane. Ctrl+comma below has to
    // come back to it and not to a fixed first pane.
    router.go(ToviDestination::settings(SettingsPane::safety));
    router.go(ToviDestination::activity());
    key(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(router.destination.get(), ToviDestination::settings(SettingsPane::safety));
    QCoreApplication::processEvents();
    // The router's destination is now a settings pane, yet the main window still shows Activity,
    // the page it had before the shortcut.
    EXPECT_TRUE(item("activityPage")->isVisible());
}

TEST_F(MainViewTest, CtrlOneToFourSwitchPagesAndKeepTheLastSettingsPane) {
    // Gives the router a last pane to remember; the four page switches must leave it alone, which
    // the final check confirms.
    router.go(ToviDestination::settings(SettingsPane::voice));
    const struct {
        Qt::Key key;
        ToviDestination to;
        const char* page;
    } cases[] = {{Qt::Key_2, ToviDestination::activity(), "activityPage"},
                 {Qt::Key_3, ToviDestination::memory(), "memoryPage"},
                 {Qt::Key_4, ToviDestination::workflows(), "workflowsPage"},
                 {Qt::Key_1, ToviDestination::home(), "conversationPage"}};
    // The rows run 2, 3, 4, 1 from a settings destination, so each press has to change the
    // destination and none can pass by standing still.
    for (const auto& c : cases) {
        key(c.key, Qt::ControlModifier);
        EXPECT_EQ(router.destination.get(), c.to) << c.page;
        QCoreApplication::processEvents();
        EXPECT_TRUE(item(c.page)->isVisible()) << c.page;
    }
    EXPECT_EQ(router.lastSettingsPane.get(), SettingsPane::voice);
}

TEST_F(MainViewTest, TheMenuShortcutsCallTheirActions) {
    // The starting value is read instead of assumed; one new conversation must raise it by exactly
    // one, which is what brings the composer forward.
    const auto tick = router.focusComposerTick.get();
    key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(take(), (std::vector<std::string>{"newConversation"}));
    EXPECT_EQ(router.focusComposerTick.get(), tick + 1);
    key(Qt::Key_Period, Qt::ControlModifier);  // nothing runs: disabled
    EXPECT_TRUE(take().empty());
    model.isRunning.set(true);
    // Lets the menu see that a task now runs; the same shortcut that was just disabled then stops
    // it.
    QCoreApplication::processEvents();
    key(Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(take(), (std::vector<std::string>{"stop"}));
    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(take(), (std::vector<std::string>{"setListenMode continuous"}));
    // Ctrl+L asks for the next mode after the current one: the first press asked for continuous,
    // and from the wake word the next is off. The test sets the mode itself between the two
    // presses.
    model.settings.modify([](UISettings& settings) { settings.listenMode = UIListenMode::wakeWord; });
    QCoreApplication::processEvents();
    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(take(), (std::vector<std::string>{"setListenMode off"}));
}

TEST_F(MainViewTest, BeforeSignInTheMenuCommandsDoNothing) {
    model.signInRequired.set(true);
    QCoreApplication::processEvents();
    key(Qt::Key_Comma, Qt::ControlModifier);
    key(Qt::Key_N, Qt::ControlModifier);
    key(Qt::Key_2, Qt::ControlModifier);
    // The test starts on home, so an unchanged destination shows that neither the settings
    // shortcut nor the page shortcut got through. The empty log covers the new conversation.
    EXPECT_EQ(router.destination.get(), ToviDestination::home());
    EXPECT_TRUE(take().empty());
}

TEST_F(MainViewTest, ReturnOnTheSignInScreenStartsAGoogleSignInAndNothingWhileBusy) {
    // Logs which way of signing in was asked for, so the check below tells Google from email.
    model.signIn.set([this](bool google) { calls.push_back(google ? "signIn google" : "signIn email"); });
    model.signInRequired.set(true);
    QCoreApplication::processEvents();
    key(Qt::Key_Return);
    EXPECT_EQ(take(), (std::vector<std::string>{"signIn google"}));
    // With a sign-in under way, a second Return must not start another one.
    model.signInBusy.set(true);
    QCoreApplication::processEvents();
    key(Qt::Key_Return);
    EXPECT_TRUE(take().empty());
}

TEST_F(MainViewTest, PrivacyLinkOpensTheConfiguredPageOnly) {
    model.signInRequired.set(true);
    QCoreApplication::processEvents();
    auto* link = item("privacyLink");
    ASSERT_NE(link, nullptr);
    // The link is part of the loaded window from the start but stays hidden until an address has
    // been set.
    EXPECT_FALSE(link->isVisible());
    // The address comes with the function that opens it. Here that function writes to the log, so
    // the click opens no browser and the exact address can be compared.
    view->setPrivacyPage("https://lanternfly.example/privacy",
                         [this](const std::string& address) { calls.push_back("open " + address); });
    QCoreApplication::processEvents();
    ASSERT_TRUE(link->isVisible());
    const QPointF centre = link->mapToScene(QPointF(link->width() / 2, link->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    EXPECT_EQ(take(), (std::vector<std::string>{"open https://lanternfly.example/privacy"}));
}

// Puts markup into a reply and a card's question, then looks at every item of the window that
// shows a "<". Text from a model must appear as its characters and not be rendered, or it could
// draw links and load images.
TEST_F(MainViewTest, ModelTextIsShownAsPlainText) {
    model.tasks.set({task("T1", UITaskState::done, "<b>bold</b> <a href='x'>link</a>")});
    model.confirm.set(UIConfirm{.id = "C1", .question = "<img src='file:///etc/passwd'>"});
    QCoreApplication::processEvents();
    for (auto* text : window->findChildren<QQuickItem*>()) {
        const auto format = text->property("textFormat");
        // Items without a textFormat are not text, and text without "<" has nothing to render, so
        // both are passed over.
        if (!format.isValid() || text->property("text").toString().indexOf('<') < 0) continue;
        EXPECT_EQ(format.toInt(), 0) << text->property("text").toString().toStdString();  // PlainText
    }
    // The one tool tip the window's controls share, which shows step details.
    auto* anyItem = item("composerField");
    // The tool tip is an attached object, not an item in the window's tree, so the loop above does
    // not reach it. It is read through an expression in the context of an item that can name it.
    QQmlExpression tip(qmlContext(anyItem), anyItem, "ToolTip.toolTip.contentItem.textFormat");
    const QVariant format = tip.evaluate();
    // A mistyped or unresolved expression gives an invalid value, which toInt() would turn into 0,
    // the same number as PlainText. Checking this first keeps that from passing.
    ASSERT_TRUE(format.isValid()) << tip.error().toString().toStdString();
    EXPECT_EQ(format.toInt(), Qt::PlainText);
}

// The push-to-talk button by real mouse events on virtual time.
class MicButtonView : public MainViewTest {
protected:
    QPoint centre() {
        auto* button = item("micButton");
        return button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    }
    void press() { QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, centre()); }
    // Takes the place as an argument, because a press may end somewhere other than where it began.
    void release(QPoint at) { QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at); }
};

// Places the limit between a press and a hold: let go after 0.27 seconds the button steps the
// mode, while at 0.28 the talk has begun before any release. Letting go then ends the talk and
// must not step the mode as well.
TEST_F(MicButtonView, AShortPressStepsTheModeAndAHeldOneTalksWithoutStepping) {
    press();
    scheduler->advance(0.27);
    release(centre());
    EXPECT_EQ(requests(), (std::vector<std::string>{"setListenMode continuous"}));

    press();
    scheduler->advance(0.28);
    EXPECT_EQ(requests(), (std::vector<std::string>{"talkDown"}));
    release(centre());
    EXPECT_EQ(requests(), (std::vector<std::string>{"talkUp"}));
}

// Once a talk has begun, leaving the button ends it straight away. The later release outside must
// neither end it a second time nor count as a click that steps the mode.
TEST_F(MicButtonView, MovingAwayWhileTalkingEndsTheTalkAndTheReleaseIsNoClick) {
    press();
    // Past the 0.28 seconds at which a hold becomes a talk, so the move below interrupts a real
    // talk.
    scheduler->advance(0.3);
    EXPECT_EQ(requests(), (std::vector<std::string>{"talkDown"}));
    const QPoint away = centre() + QPoint(0, -130);
    QTest::mouseMove(window, away);
    EXPECT_EQ(requests(), (std::vector<std::string>{"talkUp"}));
    release(away);
    // Another second of virtual time gives anything still scheduled from the press the chance to
    // run, so the empty log also covers late calls.
    scheduler->advance(1);
    EXPECT_TRUE(requests().empty());
}

TEST_F(MicButtonView, TheLookFollowsTheModeTheListenerAndTheTalkKey) {
    // With the settings the fixture starts with, the button carries no label.
    EXPECT_FALSE(item("micLabel")->isVisible());
    auto settings = model.settings.get();
    settings.listenMode = UIListenMode::wakeWord;
    settings.wakeWord = "Lanternfly";
    model.settings.set(settings);
    QCoreApplication::processEvents();
    EXPECT_EQ(item("micLabel")->property("text").toString(), QString::fromUtf8("“Lanternfly”"));
    // Talking takes the label over from the wake word, while the value given to assistive
    // technologies still names the mode, as the last check shows.
    model.talkHeld.set(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(item("micLabel")->property("text").toString(), "Talking");
    EXPECT_EQ(item("micButton")->property("accessibleValue").toString(), "Wake word");
}

// The model server is checked when the window shows and each time it comes
// back in front, at most once in five seconds; the permissions each time.
TEST_F(MainViewTest, TheServerIsCheckedWhenTheWindowShowsAndComesInFront) {
    // These are the calls the fixture saved while loading and activating the window. It cleared
    // the refresh throttle just before, so an earlier test's check cannot hold this one back.
    EXPECT_EQ(std::count(shownCalls.begin(), shownCalls.end(), "refreshModelServer"), 1) << "shown, then activated";
    QWindow other;
    other.resize(100, 100);
    // Brings a second window to the front and then this one again, waiting each time, since
    // activation arrives as an event and not within the call.
    auto frontAgain = [&] {
        other.show();
        other.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    };
    frontAgain();
    // Virtual time has not moved since the window was shown, however long the real waits took, so
    // the server check is still held back while the permissions are read again.
    EXPECT_EQ(take(), std::vector<std::string>{"refreshPermissions"}) << "within five seconds";
    // Six seconds are past the limit of five. The log is emptied after the advance, so calls made
    // by passing time do not mix with those of coming to the front.
    scheduler->advance(6);
    take();
    frontAgain();
    EXPECT_EQ(take(), (std::vector<std::string>{"refreshPermissions", "refreshModelServer"}));
}

// Send affirms only with text and is named for what it sends; Stop says so
// and shows its esc cap unless a confirmation is open.
TEST_F(MainViewTest, SendAndStopFollowTheComposer) {
    auto* send = item("sendButton");
    auto named = [](QQuickItem* button) {
        return QQmlExpression(qmlContext(button), button, "Accessible.name").evaluate().toString().toStdString();
    };
    EXPECT_EQ(send->property("kind").toString(), "neutral");
    EXPECT_EQ(named(send), "Send");
    field();
    type("hello");
    // The text typed here stays in the field, so what changes below comes from the question and
    // the running task and not from the words.
    EXPECT_EQ(send->property("kind").toString(), "affirm");
    model.question.set("Which folder?");
    QCoreApplication::processEvents();
    // An open question changes the name but not the button: the same item sends a request or an
    // answer, and assistive technologies are told which.
    EXPECT_EQ(named(send), "Answer");
    model.question.set(std::nullopt);
    model.isRunning.set(true);
    QCoreApplication::processEvents();
    auto* stop = item("stopButton");
    EXPECT_EQ(stop->property("text").toString(), "Stop");
    auto* cap = stop->findChild<QQuickItem*>(QStringLiteral("buttonKeyCap"));
    ASSERT_NE(cap, nullptr);
    EXPECT_TRUE(cap->isVisible());
    EXPECT_EQ(cap->property("text").toString(), "esc");
    openCard("C1");
    // The cap is hidden while Stop itself stays: with a card open, Escape would decline the card,
    // so the key must not be advertised on Stop.
    EXPECT_FALSE(cap->isVisible()) << "Escape answers the card first";
}

// The pending-answer banner counts itself in the router while it shows, and
// its Answer button brings the composer forward.
TEST_F(MainViewTest, ThePendingAnswerBannerIsCountedWhileItShows) {
    model.question.set("Which folder?");
    QCoreApplication::processEvents();
    // On the conversation page the question is already in view, so no banner is counted although
    // an answer is pending.
    EXPECT_EQ(router.pendingBannerCount.get(), 0) << "the conversation shows the question itself";
    router.go(ToviDestination::memory());
    QCoreApplication::processEvents();
    auto* banner = item("pendingAnswerBanner");
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(router.pendingBannerCount.get(), 1);
    router.go(ToviDestination::activity());
    // Going from one page to another takes the old banner away and shows a new one; the count must
    // neither double nor stick.
    EXPECT_EQ(router.pendingBannerCount.get(), 1) << "one banner, on another page";
    const auto tick = router.focusComposerTick.get();
    auto* answer = item("pendingAnswerButton");
    const QPointF centre = answer->mapToScene(QPointF(answer->width() / 2, answer->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QCoreApplication::processEvents();
    // It is enough that the tick has grown, since any rise asks for the composer; the exact number
    // of steps is not fixed here.
    EXPECT_GT(router.focusComposerTick.get(), tick);
    model.question.set(std::nullopt);
    // Read with no events processed in between: taking the question away must bring the count down
    // at once.
    EXPECT_EQ(router.pendingBannerCount.get(), 0);
}

// What the window last told assistive technologies (the offscreen platform
// has no accessibility bridge to catch the alerts themselves).
TEST_F(MainViewTest, TheServerMovingToAnotherCaseAndEachMessageAreAnnounced) {
    // Reads the announcer's text afresh at each call, so the checks below follow it from one
    // announcement to the next.
    auto announced = [this] { return item("announcer")->property("text").toString().toStdString(); };
    model.modelLabel.set("Fast");
    model.modelServer.set(UIModelServer::starting("Booting"));
    EXPECT_EQ(announced(), "Starting the model server");
    model.modelServer.set(UIModelServer::up());
    EXPECT_EQ(announced(), "Model server is up");
    model.announce("Copied to the clipboard.");
    EXPECT_EQ(announced(), "Copied to the clipboard.");
    // The server was up already, so this is no move to another case. The copied message must stay;
    // a repeated announcement would have replaced it with "Model server is up".
    model.modelServer.set(UIModelServer::up());
    EXPECT_EQ(announced(), "Copied to the clipboard.");
}

}  // namespace
}  // namespace ToviUI

namespace ToviUI {
namespace {

// Send, stop, push-to-talk and the conversation's buttons show the app's own symbols.
TEST_F(MainViewTest, TheButtonsShowTheirSymbols) {
    // A running task makes the Stop button available for the first row; the Send button is looked
    // at further down, once nothing runs.
    model.isRunning.set(true);
    model.tasks.set({UITask{.id = "T1", .text = "open the report"}});
    QCoreApplication::processEvents();
    const struct {
        const char* button;
        const char* symbol;
    } rows[] = {{"stopButton", "stop.fill"}, {"newConversation", "square.and.pencil"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.button);
        auto* button = item(row.button);
        ASSERT_NE(button, nullptr);
        auto* symbol = button->findChild<QQuickItem*>(QStringLiteral("buttonSymbol"));
        ASSERT_NE(symbol, nullptr);
        EXPECT_TRUE(symbol->isVisible());
        EXPECT_EQ(symbol->property("name").toString().toStdString(), row.symbol);
        EXPECT_TRUE(symbol->property("drawn").toBool());
    }
    model.isRunning.set(false);
    QCoreApplication::processEvents();
    auto* send = item("sendButton")->findChild<QQuickItem*>(QStringLiteral("buttonSymbol"));
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->property("name").toString(), "arrow.up");
    EXPECT_TRUE(send->property("drawn").toBool());
    auto* mic = item("micSymbol");
    ASSERT_NE(mic, nullptr);
    // The expected symbol comes from micLook() for the same model, so this checks that the view
    // follows the rule and not one fixed name.
    EXPECT_EQ(mic->property("name").toString().toStdString(), micLook(model).symbol);
    EXPECT_TRUE(mic->property("drawn").toBool());
}

}  // namespace
}  // namespace ToviUI

namespace ToviUI {
namespace {

// A step's symbol is the app's icon of it; one the set lacks keeps its character.
TEST_F(MainViewTest, StepRowsShowTheirSymbolsIconOrCharacter) {
    // The two steps differ in what matters here: "keyboard" has a drawn icon and "envelope" has
    // none, so one list covers both the icon and the fallback.
    model.tasks.set({UITask{.id = "T1",
                            .text = "send the report",
                            .state = UITaskState::done,
                            .steps = {UIStep{.id = "S1", .symbol = "keyboard", .title = "Type", .ok = true},
                                      UIStep{.id = "S2", .symbol = "envelope", .title = "Send", .ok = true}}}});
    QCoreApplication::processEvents();
    std::vector<QQuickItem*> marks;
    // Walks the visual tree, where the list's delegates are found, and keeps the visible marks in
    // the order met, so the first belongs to the first step.
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
        if (at->objectName() == "stepSymbol" && at->isVisible()) marks.push_back(at);
        for (auto* child : at->childItems()) visit(child);
    };
    visit(window->contentItem());
    // Has to stop the test on any other count, because the lines below index both entries.
    ASSERT_EQ(marks.size(), 2U);
    const auto drawing = [](QQuickItem* mark) { return mark->findChild<QQuickItem*>(QStringLiteral("symbolIcon")); };
    EXPECT_EQ(marks[0]->property("name").toString(), "keyboard");
    EXPECT_TRUE(drawing(marks[0])->property("drawn").toBool());
    EXPECT_TRUE(drawing(marks[0])->isVisible());
    // For the symbol the set lacks, the icon item still exists but draws nothing and is hidden;
    // the row shows the character from symbolGlyph() in its place.
    EXPECT_FALSE(drawing(marks[1])->property("drawn").toBool());
    EXPECT_FALSE(drawing(marks[1])->isVisible());
    EXPECT_EQ(marks[1]->property("glyph").toString(), symbolGlyph("envelope"));
}

}  // namespace
}  // namespace ToviUI

namespace ToviUI {
namespace {

// The main window with its motion on, as the app shows it.
class MainViewMotion : public MainViewTest {
protected:
    // The theme bridge is shared by the whole process, so a test that leaves reduced motion or the
    // dark scheme on would change the ones after it. The defaults go back before the window is
    // destroyed.
    void TearDown() override {
        ThemeBridge::shared().apply({});
        MainViewTest::TearDown();
    }
    // The fixture's SetUp() asks for this when it builds the view, so the override takes effect
    // before the window is loaded.
    [[nodiscard]] bool animated() const override { return true; }

    // The endless animations that run now, each as its item's name and its own.
    [[nodiscard]] std::vector<std::string> endlessMotion() {
        // Bindings that start or stop an animation get to run first; otherwise the list could
        // describe the state before the change.
        QCoreApplication::processEvents();
        std::vector<std::string> running;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
            // Animations are QObject children and not visual items, so they are looked for in
            // children(), while the walk itself goes on through childItems(). A loops value of -1
            // is QML's Animation.Infinite, which leaves out short transitions that end by
            // themselves.
            for (QObject* child : at->children())
                if (child->inherits("QQuickAbstractAnimation") && child->property("loops").toInt() == -1 &&
                    child->property("running").toBool())
                    running.push_back(at->objectName().toStdString() + "/" + child->objectName().toStdString());
            for (auto* next : at->childItems()) visit(next);
        };
        visit(window->contentItem());
        return running;
    }
};

// While nothing happens nothing moves, so the window draws no frames; the
// header's spinner turns only while it is the indicator shown, the orb
// breathes or turns only by its mood, and neither moves in a hidden or
// minimised window or under reduced motion.
TEST_F(MainViewMotion, NothingMovesWhereItCannotBeSeen) {
    using Motion = std::vector<std::string>;
    EXPECT_EQ(endlessMotion(), Motion{}) << "idle";
    // The spinner is clear while idle, so its turning would be wasted frames that nobody sees; the
    // empty list above shows that it stands still.
    ASSERT_EQ(item("headerSpinner")->opacity(), 0.0);

    model.modelServer.set(UIModelServer::starting("Booting"));
    EXPECT_EQ(endlessMotion(), Motion{"headerSpinner/spinnerTurn"}) << "the server starting";
    ThemeBridge::shared().apply({.reduceMotion = true});
    EXPECT_EQ(endlessMotion(), Motion{}) << "under reduced motion";
    // Stopping is not enough: a spinner halted in the middle of a turn would stay tilted, so its
    // rotation has to be back at 0.
    EXPECT_EQ(item("headerSpinner")->rotation(), 0) << "the spinner stands upright";
    // Back to the defaults with the server still starting: the spinner has to take up its turn
    // again without a new change of state.
    ThemeBridge::shared().apply({});
    EXPECT_EQ(endlessMotion(), Motion{"headerSpinner/spinnerTurn"});
    model.modelServer.set(UIModelServer::up());
    EXPECT_EQ(endlessMotion(), Motion{}) << "the server up";

    model.listener.set(UIListenerState::listening());
    EXPECT_EQ(endlessMotion(), Motion{"headerOrb/orbBreath"}) << "listening";
    // The listener is still listening, but thinking comes first: the breath gives way to the turn
    // and the two do not run together.
    model.phase.set(UIPhase::thinking);
    // The part before the slash is empty because the item that owns this animation has no object
    // name.
    const Motion turning{"/orbTurn"};
    EXPECT_EQ(endlessMotion(), turning) << "thinking: the orb's ring turns";
    // The mood stays thinking through the minimising and hiding below, so each stop and start
    // comes from the window's visibility alone.
    window->showMinimized();
    EXPECT_EQ(endlessMotion(), Motion{}) << "minimised";
    window->showNormal();
    EXPECT_EQ(endlessMotion(), turning) << "shown again";
    window->hide();
    EXPECT_EQ(endlessMotion(), Motion{}) << "hidden";
    window->show();
    EXPECT_EQ(endlessMotion(), turning);
    ThemeBridge::shared().apply({.reduceMotion = true});
    EXPECT_EQ(endlessMotion(), Motion{}) << "thinking under reduced motion";
}

// The orb's halo takes its alpha from the appearance and its pulse grows by
// the look's rule, less under reduced motion; a key cap shows "return" as ⏎.
TEST_F(MainViewMotion, TheOrbAndTheKeyCapsDrawByTheirRules) {
    // Listening gives the orb the halo that the checks below measure; its visibility is asserted
    // before its colour is read.
    model.listener.set(UIListenerState::listening());
    QCoreApplication::processEvents();
    auto* orb = item("headerOrb");
    auto* halo = Testing::named(orb, QStringLiteral("orbHalo"));
    auto* pulse = Testing::named(orb, QStringLiteral("orbPulse"));
    ASSERT_NE(halo, nullptr);
    ASSERT_NE(pulse, nullptr);
    ASSERT_TRUE(halo->isVisible());
    auto alpha = [&] { return halo->property("color").value<QColor>().alphaF(); };
    // The tolerance takes up the rounding of a stored colour component and is still far smaller
    // than the step from 0.2 to 0.28 between the two appearances.
    EXPECT_NEAR(alpha(), 0.2, 0.005);
    ThemeBridge::shared().apply({.scheme = ColourScheme::dark});
    EXPECT_NEAR(alpha(), 0.28, 0.005);

    // Setting the pulse by hand fixes the moment to measure, with no wait for the animation. For
    // an orb of size 20 the pulse would be 28 wide, and 22 under reduced motion.
    orb->setProperty("pulse", 1.0);
    const double side = orb->property("size").toDouble();
    EXPECT_DOUBLE_EQ(pulse->width(), side * 1.4);
    ThemeBridge::shared().apply({.reduceMotion = true});
    EXPECT_DOUBLE_EQ(pulse->width(), side * 1.1) << "under reduced motion";

    openCard("C1");
    auto* cap = Testing::named(item("confirmNo"), QStringLiteral("buttonKeyCap"));
    ASSERT_NE(cap, nullptr);
    // The cap on No starts as Escape; changing its key on the live item shows that the text
    // follows the key and is not set just once when the cap is made.
    cap->setProperty("key", QStringLiteral("return"));
    EXPECT_EQ(cap->property("text").toString(), QStringLiteral("\u23CE"));
}

}  // namespace
}  // namespace ToviUI
