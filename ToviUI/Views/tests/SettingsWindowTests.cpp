// The settings window and the first run, drawn offscreen: real clicks and
// key events on the controls, saves on the fixture's virtual time.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <functional>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ToviUI/Settings/SettingsFields.h"
#include "ToviUI/Settings/ModelServerPresentation.h"
#include "ToviUI/ViewLogic/tests/ViewFixture.h"
#include "ToviUI/Views/MainView.h"
#include "ToviUI/Settings/SafetyChoices.h"
#include "ToviUI/Views/SettingsView.h"
#include "ToviUI/Views/ThemeBridge.h"
#include "ToviUI/Views/tests/NamedItem.h"
#include "ToviUI/Views/tests/PictureGolden.h"
#include "ToviUI/Views/tests/SteppedAnimations.h"

namespace ToviUI {
namespace {

using Testing::named;

// Each practice attempt passes at once; `asked` gets "guide", "yes" or "no".
void passEveryPractice(AppModel& model, std::vector<std::string>& asked) {
    // The callbacks hold `asked` by reference, so the caller's vector must outlive their use.
    // done(true) is called before the action returns, so the board has its answer without any
    // event processing in between.
    model.actions.modify([&asked](AppActions& table) {
        table.practice = [&asked](const std::string&, std::optional<bool> answer, std::function<void(bool)> done) {
            // No answer means the practice step before the question; an answer is the person's Yes
            // or No to it.
            asked.push_back(answer ? (*answer ? "yes" : "no") : "guide");
            done(true);
        };
    });
}

// The coordinator's part: a save stores the settings, which come back.
class SettingsWindowTest : public ViewFixture {
protected:
    // The model is put past sign-in and first run before the view is built. The save action must
    // also be there first, since the tests judge the window by what reaches `saves`.
    void SetUp() override {
        model.signInRequired.set(false);
        model.onboardingDone.set(true);
        model.actions.modify([this](AppActions& table) {
            table.saveSettings = [this](const UISettings& settings) {
                saves.push_back(settings);
                // Writing the settings back closes the circle: the window sees its own save return
                // as a model change, as it would from the running app.
                model.settings.set(settings);
            };
        });
        view = std::make_unique<SettingsView>(model, router, scheduler);
        // A fatal failure in SetUp makes the test framework skip the test's body, so `window` is
        // not used when loading failed.
        ASSERT_TRUE(view->load()) << "the settings window's QML did not load";
        window = view->window();
    }
    // The view goes first, while `saves` and the fixture's model, router and scheduler it was
    // built with still exist.
    void TearDown() override { view.reset(); }

    // Goes the way the app does, through the router, then waits until the window is drawn and
    // active: key events sent before that may reach no control. It can be called again to change
    // the pane of an open window.
    void open(SettingsPane pane) {
        router.go(ToviDestination::settings(pane));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QCoreApplication::processEvents();
    }
    QQuickItem* item(const QString& name) {
        auto* found = named(window->contentItem(), name);
        // A missing item is reported by name and null is returned, as a fatal assertion cannot be
        // used in a function that returns a value. Callers that go on to use the pointer rely on
        // the name being there.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Sends a real mouse click to the item's centre, so what lies on top there gets it.
    // isVisible() is also true for an item scrolled out of the window, so controls below the fold
    // are driven through the bridge instead.
    void click(const QString& name) {
        auto* target = item(name);
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->isVisible()) << name.toStdString();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    }

    std::unique_ptr<SettingsView> view;
    QQuickWindow* window = nullptr;
    std::vector<UISettings> saves;
};

TEST_F(SettingsWindowTest, TheRouterOpensTheWindowOnThePaneAskedFor) {
    open(SettingsPane::privacy);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(item("paneTitle")->property("text").toString(), "Privacy");
    // Filling the controls with the stored values must not count as an edit, or each opening would
    // write the settings.
    EXPECT_TRUE(saves.empty()) << "opening saves nothing";
}

// The Safety pane shows the first run's practice board: Escape declines
// its question there too, and only while the pane shows it.
TEST_F(SettingsWindowTest, EscapeDeclinesThePracticeQuestionOnTheSafetyPane) {
    std::vector<std::string> asked;
    passEveryPractice(model, asked);
    open(SettingsPane::safety);
    // The form is reached through the settings view's bridge and stays the same object across the
    // pane changes below, so its phase can be read while another pane shows.
    auto& board = view->bridge().form();
    click(QStringLiteral("practiceDisclosure"));
    board.rehearse();  // Edit draft, which the pane may show below its fold
    ASSERT_EQ(board.practicePhase(), "review");
    // The question is left open on purpose: Escape on the Voice pane must leave both the phase and
    // `asked` alone.
    open(SettingsPane::voice);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(board.practicePhase(), "review") << "the board is not on the Voice pane";
    open(SettingsPane::safety);
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    // "guide" comes from rehearse() and "no" from the second Escape. Had the Escape on the Voice
    // pane counted, it would have shown here as well.
    EXPECT_EQ(asked, (std::vector<std::string>{"guide", "no"}));
    EXPECT_EQ(board.practicePhase(), "declined");
}

// On a screen smaller than the window it opens as large as fits, whole
// on the screen with room for its frame.
TEST_F(SettingsWindowTest, TheWindowOpensWholeOnASmallScreen) {
    const QRect free = window->screen()->availableGeometry();
    // The window prefers a width of 860; on a screen at least that wide the check would pass
    // without any fitting, so the test stops here instead.
    ASSERT_LT(free.width(), 860) << "the tests' screen is smaller than the window";
    open(SettingsPane::privacy);
    const QRect shown = window->geometry();
    EXPECT_TRUE(free.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
    // Fitting the screen may shrink the window but not below its own minimum width.
    EXPECT_GE(shown.width(), window->minimumWidth());
}

// Each picker shows the value stored, a changed one too, and its list
// marks the entry shown.
TEST_F(SettingsWindowTest, EveryPickerShowsItsValueAndItsListMarksIt) {
    // The values are set before the window opens, to test what a picker shows at first; listenMode
    // is then changed while its pane is showing, to test that the text follows the model.
    model.settings.modify([](UISettings& settings) {
        settings.listenMode = UIListenMode::wakeWord;
        settings.taskMinutes = 240;
        settings.taskRounds = 20000;
        settings.takeover = UITakeover::ignore;
    });
    open(SettingsPane::voice);
    EXPECT_EQ(item("listenMode")->property("displayText").toString(), "Wake word");
    model.settings.modify([](UISettings& settings) { settings.listenMode = UIListenMode::continuous; });
    QCoreApplication::processEvents();
    EXPECT_EQ(item("listenMode")->property("displayText").toString(), "Always listening");
    open(SettingsPane::safety);
    EXPECT_EQ(item("taskMinutes")->property("displayText").toString(),
              QString::fromStdString(SafetyChoices::minuteLabel(240)));
    EXPECT_EQ(item("taskRounds")->property("displayText").toString(),
              QString::fromStdString(SafetyChoices::roundLabel(20000)));
    EXPECT_EQ(item("takeover")->property("displayText").toString(), "Keep going");
    auto* picker = item("takeover");
    // Space opens the list only if the picker has the keyboard, so it is given focus directly
    // instead of by a click, which could miss it below the fold.
    QMetaObject::invokeMethod(picker, "forceActiveFocus");
    QTest::keyClick(window, Qt::Key_Space);
    QCoreApplication::processEvents();
    // A popup is a plain object and not an item, so it is not found among the window's child
    // items. It is read from the picker's property, and its list from the popup's contentItem.
    auto* popup = qvariant_cast<QObject*>(picker->property("popup"));
    ASSERT_NE(popup, nullptr);
    auto* list = qvariant_cast<QQuickItem*>(popup->property("contentItem"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(popup->property("opened").toBool() || popup->property("visible").toBool());
    int marks = 0;
    // Walks the whole item tree of the list, since the entries are made by a delegate. The mark's
    // parent is taken to be the entry itself, whose text must be the value shown.
    std::function<void(QQuickItem*)> look = [&](QQuickItem* at) {
        if (at->objectName() == QStringLiteral("pickerMark") && at->isVisible()) {
            ++marks;
            EXPECT_EQ(at->parentItem()->property("text").toString(), "Keep going");
        }
        for (auto* child : at->childItems()) look(child);
    };
    look(list);
    // The count matters as well as the place: with no mark at all the check inside the walk would
    // not have run.
    EXPECT_EQ(marks, 1);
    QTest::keyClick(window, Qt::Key_Escape);
}

TEST_F(SettingsWindowTest, AClickedSwitchIsSavedAQuarterSecondLater) {
    open(SettingsPane::voice);
    click("switch_sounds");
    EXPECT_TRUE(saves.empty());
    scheduler->advance(0.24);
    EXPECT_TRUE(saves.empty());
    // 0.24 s is just short of the quarter second and 0.26 s just past it, so the two steps hold
    // the delay between them.
    scheduler->advance(0.02);
    ASSERT_EQ(saves.size(), 1U);
    EXPECT_FALSE(saves[0].sounds);
    EXPECT_FALSE(item("switch_sounds")->property("checked").toBool());
}

TEST_F(SettingsWindowTest, ASliderWriteOf554Stores550) {
    UISettings stored;
    // Starts from 800, so that the 550 below is a real change and leads to a save.
    stored.endSilenceMS = 800;
    model.settings.set(stored);
    open(SettingsPane::voice);
    view->bridge().setField("endSilenceMS", 554.0);
    // The value is put on the step when it is written and not when it is saved: the draft already
    // holds 550 while the save is still waiting.
    EXPECT_DOUBLE_EQ(view->bridge().autosave()->draft().endSilenceMS, 550);
    EXPECT_TRUE(view->bridge().autosave()->isWaiting());
    scheduler->advance(SettingsAutosave::delay);
    ASSERT_EQ(saves.size(), 1U);
    EXPECT_DOUBLE_EQ(saves[0].endSilenceMS, 550);
    EXPECT_EQ(view->bridge().pauseDisplay(), "550 ms");
}

TEST_F(SettingsWindowTest, TheSliderMovedByKeyboardWritesOnTheStep) {
    open(SettingsPane::advanced);
    auto* slider = item("slider_screenshotEdge");
    // Key events go to the item with active focus; without this the arrow key would not move this
    // slider.
    slider->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Right);
    QCoreApplication::processEvents();
    scheduler->advance(SettingsAutosave::delay);
    ASSERT_EQ(saves.size(), 1U);
    // The stored value must be a whole multiple of 64: 1344 = 21 × 64 passes, 1300 leaves 20 and
    // fails. The next check, above 1280 = 20 × 64, shows that the key moved the slider at all.
    EXPECT_EQ(std::fmod(saves[0].screenshotEdge, 64.0), 0.0) << saves[0].screenshotEdge;
    EXPECT_GT(saves[0].screenshotEdge, 1280);
}

TEST_F(SettingsWindowTest, APaneSwitchWithinTheQuarterSecondStillSaves) {
    open(SettingsPane::voice);
    click("switch_sounds");
    // Leaves the pane before any virtual time has passed, so the edit is still waiting when its
    // controls go away. The draft must belong to the window and not to the pane.
    click("pane_Advanced");
    EXPECT_EQ(item("paneTitle")->property("text").toString(), "Advanced");
    scheduler->advance(SettingsAutosave::delay);
    ASSERT_EQ(saves.size(), 1U);
    EXPECT_FALSE(saves[0].sounds);
}

TEST_F(SettingsWindowTest, ClosingTheWindowSavesAtOnce) {
    open(SettingsPane::privacy);
    click("switch_keepHistory");
    EXPECT_TRUE(saves.empty());
    view->close();
    // No virtual time passes between the click and the check: the save comes from closing itself.
    // Closing also sends the router home, so that it does not go on naming a window that is gone.
    QCoreApplication::processEvents();
    ASSERT_EQ(saves.size(), 1U);
    EXPECT_FALSE(saves[0].keepHistory);
    EXPECT_TRUE(router.destination.get().isHome());
    // A timer left waiting would save the same edit a second time later.
    EXPECT_EQ(scheduler->pendingCount(), 0U) << "no save is left waiting";
}

// Where the app can, the Advanced pane asks where it works and whether it
// starts at log-in: the switch and the picker ask the app, which alone
// writes the entry or starts again; a choice already in effect asks nothing.
TEST_F(SettingsWindowTest, TheAdvancedPaneAsksTheDesktopAndTheLogInStart) {
    std::vector<bool> logins;
    std::vector<ToviPlatform::DesktopKind> desktops;
    model.actions.modify([&](AppActions& table) {
        table.startAtLogin = [&](bool on) {
            logins.push_back(on);
            // The action answers by writing the model, which the switch shows. That is why the
            // second click asks for false: the switch stands on by then.
            model.startsAtLogin.set(on);
        };
        table.chooseDesktop = [&](ToviPlatform::DesktopKind desktop) { desktops.push_back(desktop); };
    });
    open(SettingsPane::advanced);
    EXPECT_FALSE(item("switch_startAtLogin")->isVisible()) << "offered only where the app can start at log-in";
    EXPECT_FALSE(item("settingsDesktop")->isVisible()) << "offered only on a display of its own";
    open(SettingsPane::privacy);
    // Until this value is set the row for log-in stays hidden. False means that the app can start
    // at log-in but does not do so now, which is different from not being able to.
    model.startsAtLogin.set(false);
    model.offersDesktopChoice.set(true);
    open(SettingsPane::advanced);
    EXPECT_TRUE(item("settingsDesktop")->isVisible());
    click("switch_startAtLogin");
    EXPECT_TRUE(item("switch_startAtLogin")->property("checked").toBool());
    click("switch_startAtLogin");
    EXPECT_EQ(logins, (std::vector<bool>{true, false}));
    auto& bridge = view->bridge();
    EXPECT_EQ(bridge.desktopChoice(), "practice");
    bridge.chooseDesktop("practice");
    // Neither call may ask anything: "practice" is already in effect, and "elsewhere" names no
    // choice and is dropped.
    bridge.chooseDesktop("elsewhere");
    EXPECT_TRUE(desktops.empty());
    bridge.chooseDesktop("this");
    EXPECT_EQ(desktops, (std::vector<ToviPlatform::DesktopKind>{ToviPlatform::DesktopKind::thisComputer}));
    EXPECT_TRUE(saves.empty()) << "neither is a setting the window saves";
}

TEST_F(SettingsWindowTest, TheAppQuittingSavesAPendingEditAtOnce) {
    open(SettingsPane::advanced);
    click("switch_showBar");
    EXPECT_TRUE(saves.empty());
    // Flushing writes the waiting edit without closing: one save, no timer left, and the window
    // still there for what follows.
    view->flush();
    ASSERT_EQ(saves.size(), 1U);
    EXPECT_FALSE(saves[0].showBar);
    EXPECT_EQ(scheduler->pendingCount(), 0U);
    EXPECT_TRUE(window->isVisible()) << "the window stays open";
}

TEST_F(SettingsWindowTest, AnAutonomyRowIsSavedAtOnce) {
    open(SettingsPane::safety);
    click("autonomy_careful");
    // The scheduler has not been advanced, so this save did not go through the quarter-second
    // delay that the switches have.
    ASSERT_EQ(saves.size(), 1U);
    EXPECT_EQ(saves[0].autonomy, UIAutonomy::careful);
}

TEST_F(SettingsWindowTest, TurningTheActionLogOffDisablesItsDependents) {
    open(SettingsPane::privacy);
    click("switch_auditLog");
    // Only the draft has changed at this point, as no time has passed for a save: the dependent
    // controls follow the edit and not the stored settings.
    EXPECT_FALSE(item("switch_auditIncludesTypedText")->isEnabled());
    EXPECT_FALSE(item("revealAuditLog")->isEnabled());
}

TEST_F(SettingsWindowTest, TheRecorderTakesRealKeysWithMetaAsCommand) {
    open(SettingsPane::shortcuts);
    click("recorder_Talk");
    // The router carries the flag that a recording is under way, so that the rest of the app can
    // tell; it must fall again as soon as a shortcut is taken.
    EXPECT_TRUE(router.recordingShortcut.get());
    QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(router.recordingShortcut.get());
    click("recorder_Summon");
    // Meta is written as ⌘, and the signs keep their fixed order whatever the order of the keys:
    // Shift with Meta and J gives "⇧⌘J".
    QTest::keyClick(window, Qt::Key_J, Qt::MetaModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    scheduler->advance(SettingsAutosave::delay);
    // Both shortcuts are read from the last save, which holds them together however many saves the
    // two edits led to.
    ASSERT_FALSE(saves.empty());
    EXPECT_EQ(saves.back().talkShortcut, "⌃⌥K");
    EXPECT_EQ(saves.back().summonShortcut, "⇧⌘J");
}

TEST_F(SettingsWindowTest, TheRecorderRefusesLinuxWindowKeysAndEscapeLeavesAllAsItWas) {
    open(SettingsPane::shortcuts);
    click("recorder_Stop");
    // Two refused combinations in a row: the note then names the second, which shows that the
    // first refusal did not end the recording.
    QTest::keyClick(window, Qt::Key_Tab, Qt::AltModifier);
    QTest::keyClick(window, Qt::Key_F4, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(router.recordingShortcut.get()) << "a refusal goes on recording";
    EXPECT_EQ(item("recorderNote_Stop")->property("text").toString(), "⌥F4 is used by the desktop");
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(router.recordingShortcut.get());
    // Well past the quarter-second delay, so a save started by a refused key or by Escape would
    // have arrived by now.
    scheduler->advance(1);
    EXPECT_TRUE(saves.empty());
    EXPECT_EQ(model.settings.get().stopShortcut, "⌃⌥.");
}

TEST_F(SettingsWindowTest, AClickElsewhereEndsTheRecordingAndAnotherRecorderTakesOver) {
    open(SettingsPane::shortcuts);
    click("recorder_Talk");
    ASSERT_TRUE(router.recordingShortcut.get());
    // The title has no action of its own, so this click stands for one on any plain part of the
    // window. The recording must end without storing anything.
    click("paneTitle");
    EXPECT_FALSE(router.recordingShortcut.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(item("recorder_Talk")->property("text").toString(), "⌃Space");
    click("recorder_Talk");
    // Starting the second recorder ends the first. The flag must still be set afterwards: the end
    // of the old recording may not clear what the new one has just set.
    click("recorder_Stop");
    EXPECT_TRUE(router.recordingShortcut.get());
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    scheduler->advance(SettingsAutosave::delay);
    ASSERT_EQ(saves.size(), 1U);
    EXPECT_EQ(saves[0].talkShortcut, "⌃Space") << "the first recording ended unchanged";
    EXPECT_EQ(saves[0].stopShortcut, "⌃⇧S");
}

TEST_F(SettingsWindowTest, TheRecorderGivesUpAfterTenSeconds) {
    open(SettingsPane::shortcuts);
    click("recorder_Talk");
    // Uses the recorder's own constant, so the test keeps to the limit if it is changed. Giving up
    // must also put the old shortcut's text back on the button.
    scheduler->advance(RecorderSession::timeout);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(router.recordingShortcut.get());
    EXPECT_EQ(item("recorder_Talk")->property("text").toString(), "⌃Space");
}

TEST_F(SettingsWindowTest, AnOutsideChangeMergesWithAPendingEdit) {
    open(SettingsPane::voice);
    click("switch_sounds");
    // Copied while the switch's edit is still waiting, so this copy has the sounds still on.
    // Taking it over whole would lose the click, and saving the old draft whole would lose
    // showBar; the one save must hold both changes.
    UISettings outside = model.settings.get();
    outside.showBar = false;
    model.settings.set(outside);
    scheduler->advance(SettingsAutosave::delay);
    ASSERT_EQ(saves.size(), 1U);
    EXPECT_FALSE(saves[0].sounds);
    EXPECT_FALSE(saves[0].showBar);
}

TEST_F(SettingsWindowTest, ThePermissionsPaneRefreshesAndAsksThroughTheActions) {
    model.actions.modify([this](AppActions& table) {
        table.requestPermission = [this](UIPermissionKind kind) {
            calls.push_back("requestPermission " + std::string(rawValue(kind)));
        };
    });
    open(SettingsPane::permissions);
    // Opening the pane runs actions of its own; taking the recorded calls here leaves the next
    // take() with those of the click alone.
    take();
    click("allow_microphone");
    EXPECT_EQ(take(), (std::vector<std::string>{"requestPermission microphone"}));
}

// An allowed permission says so with its mark at the row's right edge,
// where the other rows have their buttons.
TEST_F(SettingsWindowTest, AnAllowedPermissionStandsAtTheRowsRightEdge) {
    // The model needs both kinds at once: a granted permission has the mark and a denied one the
    // button whose edge it is measured against.
    model.permissions.set({{.kind = UIPermissionKind::accessibility, .state = UIPermissionState::granted},
                           {.kind = UIPermissionKind::screenRecording, .state = UIPermissionState::denied},
                           {.kind = UIPermissionKind::microphone, .state = UIPermissionState::granted}});
    open(SettingsPane::permissions);
    (void)window->grabWindow();
    auto* allowed = item("allowed_accessibility");
    auto* openSettings = item("open_screenRecording");
    ASSERT_TRUE(allowed && openSettings && allowed->isVisible() && openSettings->isVisible());
    // Both right edges are turned into window coordinates, as the two items have different parents
    // and their own x values cannot be compared. Half a pixel is allowed for rounding in the
    // layout.
    const auto right = [](QQuickItem* at) { return at->mapToScene(QPointF(at->width(), 0)).x(); };
    EXPECT_NEAR(right(allowed), right(openSettings), 0.5);
}

TEST_F(SettingsWindowTest, TheModelFormSavesTheTypedKeyOnlyThroughSave) {
    std::vector<std::string> keys;
    model.actions.modify([&keys, this](AppActions& table) {
        table.saveModel = [&keys, this](const UIModelSettings& settings, const std::optional<std::string>& key) {
            keys.push_back(key.value_or("<none>"));
            model.modelSettings.set(settings);
            return true;
        };
    });
    open(SettingsPane::model);
    view->bridge().form().setProvider(2);  // OpenAI
    QCoreApplication::processEvents();
    auto* field = item("apiKey");
    ASSERT_TRUE(field->isVisible());
    // 2 is Qt's Password echo mode: it draws dots for the typed characters, while the text
    // property still holds them.
    EXPECT_EQ(field->property("echoMode").toInt(), 2) << "the key is never shown";
    field->forceActiveFocus();
    // Typed key by key, so the text passes through the field as it does for a person. None of the
    // keys may lead to a save, unlike edits elsewhere in this window.
    for (const char c : std::string("sk-test")) QTest::keyClick(window, c);
    EXPECT_TRUE(keys.empty());
    click("saveModel");
    EXPECT_EQ(keys, (std::vector<std::string>{"sk-test"}));
    EXPECT_EQ(model.modelSettings.get().provider, UIProvider::openAI);
    // The field must not go on holding the secret after it has been handed over; this looks at the
    // same field item as before.
    EXPECT_EQ(field->property("text").toString(), "") << "the typed key leaves the field once saved";
}

// A provider that needs a key is not saved without one, and a request that
// failed for want of it opens the model settings at the same field.
TEST_F(SettingsWindowTest, AMissingKeyLeadsToTheKeysField) {
    // Counts the calls of the save action. The form must stop on its own before the call, as the
    // action would accept anything.
    int saved = 0;
    model.actions.modify([&saved](AppActions& table) {
        table.saveModel = [&saved](const UIModelSettings&, const std::optional<std::string>&) {
            ++saved;
            return true;
        };
    });
    open(SettingsPane::model);
    view->bridge().form().setProvider(2);  // OpenAI
    QCoreApplication::processEvents();
    click("saveModel");
    EXPECT_EQ(saved, 0) << "not accepted without its key";
    auto* field = item("apiKey");
    ASSERT_TRUE(field && field->isVisible());
    // The refused save puts the keyboard in the key's field, so the person can type it at once.
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(view->bridge().form().keyDetail(), "Add your OpenAI API key here to use it.");

    // Now the second way in: the provider is stored but has no key, and another pane is showing.
    // The router's request must both change the pane and focus the field.
    model.modelSettings.set({.provider = UIProvider::openAI, .model = "gpt"});
    router.go(ToviDestination::settings(SettingsPane::privacy));
    QCoreApplication::processEvents();
    router.focusKeyField();
    QCoreApplication::processEvents();
    EXPECT_EQ(item("paneTitle")->property("text").toString(), "Model");
    // Looked up again, since changing the pane may have replaced the field and the earlier pointer
    // may no longer be good.
    field = item("apiKey");
    ASSERT_TRUE(field && field->isVisible());
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(view->bridge().form().keyDetail(), "Add your OpenAI API key here to use it.");
}

// An installed copy's script is not under scripts/: the command is the one
// the app was given.
TEST_F(SettingsWindowTest, TheServerCommandCopiedIsTheOneTheAppGives) {
    // Set before the pane opens, to a path no default would give, so that the property and the
    // copied text can only come from the model.
    model.serverStartCommand.set("/opt/lanternfly/share/lanternfly/models.sh up");
    open(SettingsPane::model);
    auto& form = view->bridge().form();
    EXPECT_EQ(form.property("serverCommand").toString(), "/opt/lanternfly/share/lanternfly/models.sh up");
    // Cleared first, so that text left by an earlier copy cannot pass for this one.
    QGuiApplication::clipboard()->clear();
    form.copyServerCommand();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "/opt/lanternfly/share/lanternfly/models.sh up");
}

// A time is an hour and a minute, each its own choice: 9:10 can be set.
TEST_F(SettingsWindowTest, AServerHoursTimeTakesAnyMinute) {
    // The clock is fixed before the pane opens, so that what the form derives from the present
    // time is the same on each run.
    view->bridge().form().now = [] { return ToviPlatform::Date{1748851200}; };
    open(SettingsPane::model);
    auto& form = view->bridge().form();
    form.toggleHours();
    QCoreApplication::processEvents();
    ASSERT_TRUE(item("hoursEditor")->isVisible());
    auto* hour = item("hoursStartHour");
    auto* minute = item("hoursStartMinute");
    ASSERT_TRUE(hour && minute);
    EXPECT_EQ(hour->property("value").toInt(), 9);
    EXPECT_EQ(hour->property("displayText").toString(), "9 AM") << "the hour as the locale writes it";
    EXPECT_EQ(minute->property("displayText").toString(), "00");
    for (int i = 0; i < 10; ++i) QMetaObject::invokeMethod(minute, "increase");
    // increase() alone does not tell valueModified; the person's step does.
    QMetaObject::invokeMethod(minute, "valueModified");
    QCoreApplication::processEvents();
    // A time is kept as minutes since midnight: 9:10 is 9 × 60 + 10 = 550, and with the hour
    // raised to 10 it becomes 610.
    EXPECT_EQ(form.hoursStart(), 9 * 60 + 10);
    EXPECT_EQ(minute->property("displayText").toString(), "10");
    QMetaObject::invokeMethod(hour, "increase");
    QMetaObject::invokeMethod(hour, "valueModified");
    QCoreApplication::processEvents();
    EXPECT_EQ(form.hoursStart(), 10 * 60 + 10) << "the minute is kept when the hour changes";
    EXPECT_EQ(form.timeText(form.hoursStart()), "10:10 AM");
}

TEST_F(SettingsWindowTest, ServerHoursAreTurnedOnOnlyThroughTheConfirmation) {
    std::vector<UIServerHours> applied;
    model.actions.modify([&applied, this](AppActions& table) {
        // Stands for the app's side: the hours are recorded and also stored in the settings, since
        // the form reads what is in effect from there when it is turned off again below.
        table.applyServerHours = [&applied, this](const UIServerHours& hours) {
            applied.push_back(hours);
            UISettings next = model.settings.get();
            next.serverHours = hours;
            model.settings.set(next);
        };
    });
    // Monday 2 June 2025, 08:00 UTC: before the window.
    view->bridge().form().now = [] { return ToviPlatform::Date{1748851200}; };
    open(SettingsPane::model);
    // The section lies below the window's height: its controls are driven
    // through the bridge the buttons call.
    auto& form = view->bridge().form();
    EXPECT_FALSE(item("hoursEditor")->isVisible());
    EXPECT_EQ(item("hoursToggle")->property("text").toString(), "Set hours");
    form.toggleHours();
    QCoreApplication::processEvents();
    ASSERT_TRUE(item("hoursEditor")->isVisible());
    // Index 2 is the entry for every day, which the confirmation's text and the applied value both
    // show below.
    form.setHoursRepeats(2);
    // Asking only opens the confirmation. Nothing is applied until confirmHours(), and
    // dismissHours() leads back to where requestHoursOn() can be called again.
    form.requestHoursOn();
    EXPECT_TRUE(form.hoursConfirming());
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(form.hoursConfirmMessage().startsWith("Every day, 9:00 AM to 5:00 PM"))
        << form.hoursConfirmMessage().toStdString();
    form.dismissHours();
    EXPECT_TRUE(applied.empty()) << "Cancel applies nothing";
    form.requestHoursOn();
    form.confirmHours();
    ASSERT_EQ(applied.size(), 1U);
    EXPECT_TRUE(applied[0].enabled);
    EXPECT_EQ(applied[0].repeats, UIServerRepeat::everyDay);
    QCoreApplication::processEvents();
    EXPECT_FALSE(item("hoursEditor")->isVisible()) << "applying collapses the editor";
    form.turnOffHours();
    ASSERT_EQ(applied.size(), 2U);
    EXPECT_FALSE(applied[1].enabled);
    // Turning off clears the enabled flag but keeps the hours: 540 is still 9 × 60, so they are
    // there when the person turns them on again.
    EXPECT_EQ(applied[1].startMinutes, 540);
}

TEST_F(SettingsWindowTest, AppsAreHiddenFromTheInstalledOnesInTheOrderChosen) {
    model.actions.modify([](AppActions& table) {
        table.installedApps = [] {
            return std::vector<UIInstalledApp>{{.bundleID = "com.example.mail", .name = "Mail"},
                                               {.bundleID = "com.example.notes", .name = "Notes"},
                                               {.bundleID = "com.example.safari", .name = "Safari"}};
        };
    });
    UISettings stored;
    // Notes is hidden from the start, which makes it the case of an app that must be neither
    // offered nor added twice.
    stored.hiddenApps = {"com.example.notes"};
    model.settings.set(stored);
    open(SettingsPane::safety);
    auto& bridge = view->bridge();
    const auto offered = bridge.appsToHide();
    ASSERT_EQ(offered.size(), 2) << "one already hidden is not offered";
    // Notes is given again on purpose: it is already hidden, so it keeps its first place and is
    // not repeated. Safari and Mail are added after it in the order passed, which is not the
    // alphabetical one.
    bridge.hideApps({"com.example.safari", "com.example.notes", "com.example.mail"});
    ASSERT_EQ(saves.size(), 1U) << "hidden apps are saved at once";
    EXPECT_EQ(saves[0].hiddenApps,
              (std::vector<std::string>{"com.example.notes", "com.example.safari", "com.example.mail"}));
    const auto rows = bridge.hiddenApps();
    ASSERT_EQ(rows.size(), 3);
    // A row joins two sources: the name comes from the list of installed apps and the detail is
    // the stored identifier.
    EXPECT_EQ(rows[1].toMap()["name"].toString(), "Safari");
    EXPECT_EQ(rows[1].toMap()["detail"].toString(), "com.example.safari");
    bridge.removeHiddenApp("com.example.safari");
    // Removing is saved at once as well, and the other two keep their order.
    ASSERT_EQ(saves.size(), 2U);
    EXPECT_EQ(saves[1].hiddenApps, (std::vector<std::string>{"com.example.notes", "com.example.mail"}));
}

// The smallest window the person may make: on every pane each row's
// texts and controls stay inside their card, nothing cut at its right edge.
TEST_F(SettingsWindowTest, EveryPaneFitsTheSmallestWindow) {
    open(SettingsPane::model);
    // The narrowest width the window allows is the hardest case for the rows. The resize comes
    // before the loop, so each pane is laid out at this width.
    window->resize(window->minimumWidth(), 640);
    for (const auto& header : SettingsPanes::headers()) {
        SCOPED_TRACE(header.title);
        router.go(ToviDestination::settings(header.pane));
        QCoreApplication::processEvents();
        // Drawn once, so that the layouts have placed everything.
        (void)window->grabWindow();
        std::vector<QQuickItem*> cards;
        // Collects the cards of the shown pane by their object name. A hidden item ends the walk
        // of its branch, so items that are not on show are left out.
        std::function<void(QQuickItem*)> find = [&](QQuickItem* at) {
            if (!at->isVisible()) return;
            if (at->objectName() == QLatin1String("settingsCard")) cards.push_back(at);
            for (auto* child : at->childItems()) find(child);
        };
        find(window->contentItem());
        // Without this a pane whose cards were not found would pass with nothing checked.
        ASSERT_FALSE(cards.empty());
        for (auto* card : cards) {
            const double right = card->mapToScene(QPointF(card->width(), 0)).x();
            std::function<void(QQuickItem*)> check = [&](QQuickItem* at) {
                if (!at->isVisible()) return;
                // An empty item may still hold what is drawn: its children are looked at too.
                const double end = at->mapToScene(QPointF(at->width(), 0)).x();
                if (at->width() > 0 && at->height() > 0) {
                    // Half a pixel is allowed for positions that fall between whole pixels. The
                    // message names the class, object and text, as many of the items have no name
                    // to find them by.
                    EXPECT_LE(end, right + 0.5)
                        << at->metaObject()->className() << " " << at->objectName().toStdString() << " "
                        << at->property("text").toString().toStdString();
                }
                for (auto* child : at->childItems()) check(child);
            };
            for (auto* child : card->childItems()) check(child);
        }
    }
}

// Every pane in every look, the look changed while the window shows.
TEST_F(SettingsWindowTest, EveryPaneLooksAsItsGolden) {
    open(SettingsPane::model);
    // The pictures are compared at this one size; another would lay the panes out differently and
    // no stored picture would match.
    window->resize(860, 640);
    for (const auto& look : goldenLooks) {
        // The look is applied to the window as it stands, so an item that does not follow a theme
        // change shows its old colours in the picture.
        ThemeBridge::shared().apply(look.appearance);
        for (const auto& header : SettingsPanes::headers()) {
            SCOPED_TRACE(std::string(header.title) + look.suffix);
            router.go(ToviDestination::settings(header.pane));
            QCoreApplication::processEvents();
            expectLooksAsGolden(*window, "settings-" + std::string(rawValue(header.pane)) + look.suffix);
        }
    }
    // The theme is shared by the process, so the default look is put back for the tests that run
    // after this one.
    ThemeBridge::shared().apply({});
}

// An open drop-down in every look: its button and the highlighted entry
// below the chosen one.
TEST_F(SettingsWindowTest, AnOpenPickerLooksAsItsGolden) {
    open(SettingsPane::model);
    window->resize(860, 640);
    for (const auto& look : goldenLooks) {
        SCOPED_TRACE(look.suffix);
        ThemeBridge::shared().apply(look.appearance);
        QCoreApplication::processEvents();
        click(QStringLiteral("providerPicker"));
        auto* picker = item(QStringLiteral("providerPicker"));
        // The picker counts as down while its list is open; this makes sure that the click opened
        // it before a picture is taken.
        ASSERT_TRUE(picker->property("down").toBool());
        QTest::keyClick(window, Qt::Key_Down);
        QCoreApplication::processEvents();
        // Down moves the highlight but does not choose. The two indexes must differ, or the
        // picture could not show the highlighted entry apart from the chosen one.
        ASSERT_NE(picker->property("highlightedIndex").toInt(), picker->property("currentIndex").toInt());
        expectLooksAsGolden(*window, std::string("settings-picker-open") + look.suffix);
        // Escape closes the list without taking the highlighted entry, so the next look starts
        // from the same choice and its click opens the list instead of closing it.
        QTest::keyClick(window, Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
    ThemeBridge::shared().apply({});
}

// The pane lists lead each row with the pane's own icon.
TEST_F(SettingsWindowTest, EveryPaneRowShowsItsIcon) {
    open(SettingsPane::model);
    for (const auto& header : SettingsPanes::headers()) {
        // The row's object name is made from the pane's title. The length is passed along with the
        // bytes, so the title need not end in a null character.
        auto* row = item(QStringLiteral("pane_") + QString::fromUtf8(header.title.data(), header.title.size()));
        ASSERT_NE(row, nullptr);
        auto* icon = named(row, QStringLiteral("rowIcon"));
        ASSERT_NE(icon, nullptr) << header.title;
        EXPECT_TRUE(icon->isVisible()) << header.title;
        // Being visible is not enough, as an icon with no picture is visible too; `drawn` tells
        // whether there is something to see.
        EXPECT_TRUE(icon->property("drawn").toBool()) << header.title;
        EXPECT_EQ(icon->property("name").toString().toStdString(), header.symbol);
    }
}

// A model's name shows in the picker beside the field, cut short with "…"
// rather than pushing the row past the card's edge.
TEST_F(SettingsWindowTest, TheModelPickerShowsTheModelWithinTheCard) {
    auto stored = model.modelSettings.get();
    stored.provider = UIProvider::selfHosted;
    // Long enough that it cannot fit, so that the shortening is sure to happen.
    stored.model = "a-model-with-a-name-far-too-long-for-its-picker-q8";
    model.modelSettings.set(stored);
    open(SettingsPane::model);
    auto* picker = item(QStringLiteral("modelMenu"));
    ASSERT_TRUE(picker && picker->isVisible());
    auto* shown = named(picker, QStringLiteral("pickerText"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->property("text").toString().toStdString(), stored.model);
    // The text property keeps the full name, as the check before shows; `truncated` tells that the
    // drawn text is cut.
    EXPECT_TRUE(shown->property("truncated").toBool());
    // The card is found by its looks: the nearest rectangle with rounded corners, going up from
    // the picker through its parents. Null if there is none.
    std::function<QQuickItem*(QQuickItem*)> cardOf = [&](QQuickItem* at) -> QQuickItem* {
        for (; at; at = at->parentItem())
            if (at->inherits("QQuickRectangle") && at->property("radius").toDouble() > 0) return at;
        return nullptr;
    };
    auto* card = cardOf(picker);
    ASSERT_NE(card, nullptr);
    const QRectF edge = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    for (const char* name : {"modelName", "modelMenu", "refreshModels", "useAccountModel", "providerPicker"}) {
        auto* control = item(QString::fromUtf8(name));
        ASSERT_NE(control, nullptr);
        const QRectF box = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
        // Each control must end at least 8 pixels before the card's edge: with a card ending at
        // 800, one ending at 792 passes and one at 793 fails.
        EXPECT_LE(box.right(), edge.right() - 8)
            << name << " ends at " << box.right() << ", the card at " << edge.right();
    }
}

// The first run in the main window.
class FirstRunTest : public ViewFixture {
protected:
    void SetUp() override {
        model.signInRequired.set(false);
        model.onboardingDone.set(false);
        // The time of the last refresh is shared by the whole process. Without clearing it, a
        // refresh made in an earlier test could hold back this one's, and the actions expected at
        // the start would depend on the order of the tests.
        ModelServerRefresh::throttle().last.reset();
        // animated() is virtual and is called from SetUp, not from a constructor, so a derived
        // fixture's answer counts here.
        view = std::make_unique<MainView>(model, router, scheduler, ToviPlatform::systemNow, nullptr, animated());
        window = view->load();
        ASSERT_NE(window, nullptr);
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QCoreApplication::processEvents();
    }
    void TearDown() override { view.reset(); }
    // False: the steps change at once and nothing moves.
    [[nodiscard]] virtual bool animated() const { return false; }
    // Like the settings fixture's lookup, but it first carries out the deletions that are waiting.
    // Pointers got before a change of step may be gone after this call.
    QQuickItem* item(const char* name) {
        // A step just replaced may linger hidden until it is deleted: the shown one is meant.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* found = named(window->contentItem(), name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString title() { return item("firstRunTitle")->property("text").toString(); }

    std::unique_ptr<MainView> view;
    QQuickWindow* window = nullptr;
};

TEST_F(FirstRunTest, ContinueBackAndStartUsingLanternfly) {
    EXPECT_EQ(title(), "Lanternfly uses your Mac for you.");
    // The first step has nowhere to go back to; the button is there but hidden.
    EXPECT_FALSE(item("firstRunBack")->isVisible());
    // The first run's own, then the window's as it shows and comes in front.
    EXPECT_EQ(take(), (std::vector<std::string>{"refreshPermissions", "refreshModelServer", "refreshPermissions"}));
    QTest::keyClick(window, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(title(), "Choose how Lanternfly thinks.");
    // The router counts the steps from 0, so the second one is 1.
    EXPECT_EQ(router.onboardingStep.get(), 1);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      item("firstRunBack")->mapToScene(QPointF(4, 4)).toPoint());
    QCoreApplication::processEvents();
    EXPECT_EQ(title(), "Lanternfly uses your Mac for you.");
    view->raise();
    // The mouse click on Back may have moved the keyboard to that button. Focus goes back to the
    // first run itself, so that the two Returns go on to the next steps.
    item("firstRun")->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(title(), "Talk to it. Stop it any time.");
    EXPECT_EQ(item("firstRunPrimary")->property("text").toString(), "Start using Lanternfly");
    // Moving between the steps runs no action of the app; only the last Return does, when it ends
    // the first run.
    EXPECT_TRUE(take().empty());
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(take(), (std::vector<std::string>{"completeOnboarding"}));
}

// The dot of the step shown is the wide one.
TEST_F(FirstRunTest, TheStepShownHasTheWideDot) {
    // The row has children besides the dots, such as what creates them, so they are picked by
    // their height of 6. The result gives the widths from left to right: 18 for the step shown and
    // 6 for the other two.
    auto widths = [&] {
        std::vector<double> out;
        for (auto* dot : item("firstRunDots")->childItems())
            if (dot->height() == 6) out.push_back(dot->width());
        return out;
    };
    EXPECT_EQ(widths(), (std::vector<double>{18, 6, 6}));
    QTest::keyClick(window, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(widths(), (std::vector<double>{6, 18, 6}));
}

// On this machine's own desktop the first run names this computer and its
// keys, not the simulated Mac's: one rule (DesktopWords) asked by the views.
class FirstRunOnThisDesktop : public FirstRunTest {
protected:
    // The desktop and the permissions are set before the base class loads the view, so the first
    // text drawn already follows them. The microphone is the one permission listed, which makes
    // its row the one to look for.
    void SetUp() override {
        model.desktop.set(ToviPlatform::DesktopKind::thisComputer);
        model.permissions.set({UIPermission{.kind = UIPermissionKind::microphone}});
        FirstRunTest::SetUp();
    }
    // Every text the window shows now, delegates' too.
    std::string shown() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::string out;
        // Hidden items end the walk of their branch, so texts waiting on other steps are not taken
        // for shown ones. Each text stands on its own line, which keeps a match from running over
        // two items.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible()) return;
            if (const auto text = item->property("text").toString(); !text.isEmpty()) out += text.toStdString() + "\n";
            for (auto* child : item->childItems()) walk(child);
        };
        walk(window->contentItem());
        return out;
    }
};

TEST_F(FirstRunOnThisDesktop, SaysThisComputerAndShowsCtrlAndAlt) {
    EXPECT_EQ(title(), "Lanternfly uses your computer for you.");
    auto texts = shown();
    EXPECT_NE(texts.find("To hear you. Speech stays on this computer."), std::string::npos) << texts;
    EXPECT_EQ(texts.find("Mac"), std::string::npos) << texts;
    item("firstRun")->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(title(), "Talk to it. Stop it any time.");
    texts = shown();
    EXPECT_NE(texts.find("Hold Ctrl+Space and speak"), std::string::npos) << texts;
    EXPECT_NE(texts.find("Ctrl+Alt+."), std::string::npos) << texts;
    // None of the Mac's key signs may be left anywhere in the step. The loop reports the sign
    // found together with all the texts.
    for (const char* glyph : {"⌃", "⌥", "⌘"}) EXPECT_EQ(texts.find(glyph), std::string::npos) << glyph << texts;
}

TEST_F(FirstRunTest, SkipSetupEndsTheFirstRunAtOnce) {
    // Loading has already recorded its refreshes; these are taken away so that the next take()
    // holds only what the click did.
    take();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, item("skipSetup")->mapToScene(QPointF(4, 4)).toPoint());
    EXPECT_EQ(take(), (std::vector<std::string>{"completeOnboarding"}));
    // Skipping ends the first run from where it stands and does not walk through the remaining
    // steps.
    EXPECT_EQ(router.onboardingStep.get(), 0);
}

// Every control of each step is reached by Tab alone.
TEST_F(FirstRunTest, TabReachesEveryControlOfEachStep) {
    for (int step = 0; step < 3; ++step) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<QQuickItem*> controls;
        // Gathers what a person could operate: shown, enabled and with some width. Classes are
        // asked for by name, as Qt's own types for these controls are not in its public headers. A
        // text area that is read only is left out, since there is nothing to type there.
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* at) {
            if (!at->isVisible() || !at->isEnabled() || at->width() <= 0) return;
            const bool editable = at->inherits("QQuickTextInput") ||
                                  (at->inherits("QQuickTextEdit") && !at->property("readOnly").toBool());
            if (at->inherits("QQuickAbstractButton") || at->inherits("QQuickComboBox") || editable)
                controls.push_back(at);
            for (auto* child : at->childItems()) visit(child);
        };
        visit(item("firstRun"));
        ASSERT_FALSE(controls.empty());
        std::set<QQuickItem*> reached;
        // More presses than a full round needs: 5 controls give 14. The surplus covers stops on
        // items that are not in the list.
        for (std::size_t i = 0; i < 2 * controls.size() + 4; ++i) {
            QTest::keyClick(window, Qt::Key_Tab);
            // Focus may sit on an item inside a control, such as the text input of a field, so all
            // parents of the focused item count as reached too.
            for (auto* at = window->activeFocusItem(); at; at = at->parentItem()) reached.insert(at);
        }
        for (auto* control : controls)
            EXPECT_TRUE(reached.contains(control))
                << "step " << step << ": " << control->metaObject()->className() << " "
                << control->property("text").toString().toStdString() << " " << control->objectName().toStdString();
        // Tab has left the focus on some control, where Return would press that one; the first run
        // itself gets it back so that Return moves to the next step.
        item("firstRun")->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
}

TEST_F(FirstRunTest, ThePracticeBoardMovesOnlyOnARealPassedCheck) {
    int runs = 0;
    std::function<void(bool)> pending;
    model.actions.modify([&runs, &pending](AppActions& table) {
        table.practice = [&runs, &pending](const std::string&, std::optional<bool>, std::function<void(bool)> done) {
            ++runs;
            // The answer is kept back instead of given, so the test can look at the board while it
            // works and then decide how the attempt ends.
            pending = std::move(done);
        };
    });
    auto& board = view->firstRun().form();
    const auto press = [this](const char* name) {
        auto* button = item(name);
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QCoreApplication::processEvents();
    };
    press("practiceDisclosure");
    press("practiceEdit");
    board.rehearse();  // a second press while the first runs
    // The second request is dropped while the first still waits for its answer, so the action ran
    // once.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(board.practiceWorking());
    pending(false);
    QCoreApplication::processEvents();
    // A failed check leaves the board on its first phase with the failure shown, and the same
    // button tries again.
    EXPECT_EQ(board.practicePhase(), "guide");
    EXPECT_TRUE(item("practiceFailure")->isVisible());
    press("practiceEdit");
    pending(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(board.practicePhase(), "review");
    EXPECT_FALSE(item("practiceFailure")->isVisible());
    // Passing the first check only brings up the question. The draft stays empty until the Yes has
    // passed a check of its own.
    EXPECT_EQ(item("practiceDraft")->property("text").toString(), "Empty");
    press("practiceYes");
    pending(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(board.practicePhase(), "inserted");
    EXPECT_EQ(item("practiceDraft")->property("text").toString(), "Let’s meet by the fountain.");
    EXPECT_EQ(item("practiceSymbol")->property("name").toString(), "checkmark.circle");
    EXPECT_TRUE(item("practiceSymbol")->property("drawn").toBool());
    press("practiceStartOver");
    EXPECT_EQ(board.practicePhase(), "guide");
    // The failed attempt, its repeat and the Yes make three. Starting over resets the board
    // without asking the app for anything.
    EXPECT_EQ(runs, 3);
}

// The practice board's header reached by Tab shows a mark, by pixels;
// and, as the welcome step says, Esc declines the board's question.
TEST_F(FirstRunTest, ThePracticeHeaderShowsTheKeyboardAndEscapeDeclinesItsQuestion) {
    std::vector<std::string> asked;
    passEveryPractice(model, asked);
    auto* header = item("practiceDisclosure");
    ASSERT_NE(header, nullptr);
    // The header's box in whole pixels, rounded outwards so that a mark on its very edge is inside
    // the compared part.
    const QRect box = header->mapRectToScene(QRectF(0, 0, header->width(), header->height())).toAlignedRect();
    const auto drawn = [&] { return window->grabWindow().copy(box); };
    // Taken before the first Tab; the header must not have the keyboard yet, or the two pictures
    // would not differ.
    const QImage unfocused = drawn();
    // The limit of 20 presses keeps the loop from running on when Tab does not reach the header.
    int presses = 0;
    while (!header->hasActiveFocus() && presses++ < 20) QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(header->hasActiveFocus()) << "Tab reaches the practice header";
    const QImage focused = drawn();
    ASSERT_EQ(focused.size(), unfocused.size());
    int marked = 0;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x) marked += focused.pixel(x, y) != unfocused.pixel(x, y);
    // The threshold is one full row of pixels: a header 400 wide needs more than 400 changed ones.
    // A single thin line under it is therefore not enough, while an outline around it is.
    EXPECT_GT(marked, box.width()) << "the keyboard on the header shows";

    // Space opens the board from the focused header, so up to here no mouse is needed.
    QTest::keyClick(window, Qt::Key_Space);
    QCoreApplication::processEvents();
    auto* edit = item("practiceEdit");
    ASSERT_TRUE(edit && edit->isVisible());
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      edit->mapToScene(QPointF(edit->width() / 2, edit->height() / 2)).toPoint());
    QCoreApplication::processEvents();
    ASSERT_EQ(view->firstRun().form().practicePhase(), "review");
    QTest::keyClick(window, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, (std::vector<std::string>{"guide", "no"}));
    EXPECT_EQ(view->firstRun().form().practicePhase(), "declined");
    QTest::keyClick(window, Qt::Key_Escape);
    // The board is already declined, so this Escape finds no question and `asked` keeps its two
    // entries.
    EXPECT_EQ(asked.size(), 2u) << "no question left to decline";
}

// At 860 × 700, the size the window opens at beside the viewer, the model
// step with the most it shows (an own model server that is off, its status
// above the form) keeps the form's Test and Save row on screen, by pixels:
// both buttons drawn whole inside the step, above Back and Continue.
TEST_F(FirstRunTest, TheModelStepsTestAndSaveRowIsWholeAtTheDefaultSize) {
    model.modelSettings.set(
        {.provider = UIProvider::selfHosted, .baseURL = std::string(UIModelSettings::toviServerURL)});
    // The server is down, so its status takes up room above the form and pushes the buttons as far
    // down as they go.
    model.modelServer.set(UIModelServer::down(true));
    window->resize(860, 700);
    router.onboardingStep.set(1);
    QCoreApplication::processEvents();
    (void)window->grabWindow();  // a grab polishes the layouts
    QCoreApplication::processEvents();
    const QImage drawn = window->grabWindow();
    const auto box = [](QQuickItem* at) { return at->mapRectToScene(QRectF(0, 0, at->width(), at->height())); };
    auto* steps = item("firstRunSteps");
    // The area is measured in window coordinates, like the buttons' boxes, so that the two can be
    // compared directly.
    const QRectF area = box(steps);
    for (const char* name : {"testModel", "saveModel"}) {
        auto* button = item(name);
        ASSERT_TRUE(button && button->isVisible()) << name;
        const QRectF shown = box(button);
        EXPECT_TRUE(area.contains(shown))
            << name << " reaches " << shown.bottom() << ", the step ends at " << area.bottom();
        // Its ground drawn to its lower edge: the same colour at its top and bottom rows.
        const QPoint top = shown.topLeft().toPoint() + QPoint(int(shown.width() / 2), 2);
        // Both points lie on the button's middle line, 2 pixels below its upper edge and 3 above
        // its lower one, clear of the border. If something covered the lower part or cut it off,
        // the colours would differ.
        const QPoint bottom = QPoint(top.x(), int(shown.bottom()) - 3);
        // Reading a pixel outside the picture would give no valid colour, so the point is checked
        // first.
        ASSERT_TRUE(drawn.rect().contains(bottom)) << name;
        EXPECT_EQ(drawn.pixelColor(top), drawn.pixelColor(bottom)) << name << " is cut";
    }
    EXPECT_LE(box(item("testModel")).bottom(), box(item("firstRunPrimary")).top()) << "above Continue";
}

// Open, on its question: the draft, the question and the No and Yes buttons.
TEST_F(FirstRunTest, ThePracticeBoardLooksAsItsGoldenOnItsQuestion) {
    model.actions.modify([](AppActions& table) {
        // Answers at once, so the click on practiceEdit is enough to reach the question without a
        // wait.
        table.practice = [](const std::string&, std::optional<bool>, std::function<void(bool)> done) { done(true); };
    });
    for (const char* name : {"practiceDisclosure", "practiceEdit"}) {
        auto* button = item(name);
        ASSERT_TRUE(button && button->isVisible()) << name;
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QCoreApplication::processEvents();
    }
    // Makes sure that the question is up before the picture is compared; otherwise a failure would
    // show only as differing pixels.
    ASSERT_EQ(view->firstRun().form().practicePhase(), "review");
    expectLooksAsGolden(*window, "first-run-practice");
}

// Every step in every look, the look changed while the window shows.
TEST_F(FirstRunTest, EveryStepLooksAsItsGolden) {
    for (const auto& look : goldenLooks) {
        ThemeBridge::shared().apply(look.appearance);
        for (const std::int64_t step : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(step) + look.suffix);
            // The step is set on the router directly, without keys. This fixture does not animate,
            // so the picture shows the step at rest after one round of events.
            router.onboardingStep.set(step);
            QCoreApplication::processEvents();
            expectLooksAsGolden(*window, "first-run-" + std::to_string(step) + look.suffix);
        }
    }
    ThemeBridge::shared().apply({});
}

// The first run with its movements on, under a clock that the test moves by hand: time->run()
// takes the animations forward by a given amount, so a picture in the middle of a move is the same
// on each run.
class FirstRunSlide : public FirstRunTest {
protected:
    void SetUp() override {
        // The stepped clock must be in place before the base class loads the view, so that the
        // view's animations run on it from the start.
        time = std::make_unique<Testing::SteppedAnimations>();
        FirstRunTest::SetUp();
    }
    void TearDown() override {
        // The reverse of SetUp: the view goes first, then the theme is put back, and the clock is
        // dropped when no animation of the view is left to use it.
        FirstRunTest::TearDown();
        ThemeBridge::shared().apply({});
        time.reset();
    }
    [[nodiscard]] bool animated() const override { return true; }
    [[nodiscard]] double sceneX(QQuickItem* at) const { return at->mapToScene(QPointF(0, 0)).x(); }
    // The step the container holds as current. During a change this is already the one coming in,
    // while the one leaving is still drawn.
    [[nodiscard]] QQuickItem* shownStep() {
        return qvariant_cast<QQuickItem*>(item("firstRunSteps")->property("currentItem"));
    }

    std::unique_ptr<Testing::SteppedAnimations> time;
};

// Forward, the next step comes in from the right as the welcome step, its
// orb with it, leaves to the left; back, the other way. Under reduced
// motion the steps only fade where they stand.
TEST_F(FirstRunSlide, StepsSlideWithTheOrbAndOnlyFadeUnderReducedMotion) {
    // The orb belongs to the step that leaves and is deleted after the move. QPointer turns null
    // when that happens, so the check below fails cleanly instead of reading a deleted item.
    const QPointer<QQuickItem> orb = item("welcomeOrb");
    ASSERT_TRUE(orb && orb->isVisible());
    EXPECT_EQ(orb->property("look").value<QObject*>()->property("value").toString(), "Listening");
    const double orbAtRest = sceneX(orb);
    const double width = item("firstRunSteps")->width();
    QTest::keyClick(window, Qt::Key_Return);
    const int spring = ThemeBridge::shared().spring();
    // Early in the move, the orb still in sight.
    time->run(spring / 16);
    auto* incoming = shownStep();
    // Only a sixteenth of the move has run: the new step must stand between its start at the right
    // edge and its place at 0.
    ASSERT_NE(incoming, nullptr);
    EXPECT_GT(incoming->x(), 0);
    EXPECT_LT(incoming->x(), width);
    ASSERT_TRUE(orb);
    EXPECT_LT(sceneX(orb), orbAtRest - 1) << "the orb leaves to the left with its step";
    EXPECT_GT(sceneX(orb), 0);
    expectLooksAsGolden(*window, "first-run-slide");
    // A full spring on top of the part already run, so the move is surely over and the step stands
    // exactly at 0.
    time->run(spring);
    EXPECT_DOUBLE_EQ(shownStep()->x(), 0);
    EXPECT_DOUBLE_EQ(shownStep()->opacity(), 1);
    EXPECT_EQ(title(), "Choose how Lanternfly thinks.");

    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      item("firstRunBack")->mapToScene(QPointF(4, 4)).toPoint());
    time->run(spring / 3);
    // Going back mirrors the move: the step that comes in has a negative x, where going forward it
    // was positive.
    EXPECT_LT(shownStep()->x(), 0) << "back comes in from the left";
    time->run(spring);

    ThemeBridge::shared().apply({.reduceMotion = true});
    QTest::keyClick(window, Qt::Key_Return);
    // Asked for again after the theme change, as the length may differ under reduced motion.
    const int fade = ThemeBridge::shared().spring();
    time->run(fade / 2);
    // Halfway through, the step already stands in its place and its opacity lies between 0 and 1:
    // the change is a fade with no sideways movement.
    EXPECT_DOUBLE_EQ(shownStep()->x(), 0);
    EXPECT_GT(shownStep()->opacity(), 0);
    EXPECT_LT(shownStep()->opacity(), 1);
    time->run(fade);
    EXPECT_DOUBLE_EQ(shownStep()->opacity(), 1);
}

}  // namespace
}  // namespace ToviUI
