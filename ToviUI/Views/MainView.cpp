/*
 * Builds the main window from QML and ties it to the model and the router. The constructor makes
 * the bridges and the observers, load hands the bridges to the QML engine and shows the window,
 * and from then on eventFilter sees the window's events first. Talk keys go to takeTalkKey before
 * Escape is looked at, and showing or activating the window may refresh the model server. The
 * window belongs to the engine, so window_ is a plain pointer that stays null until load succeeds.
 */
#include "ToviUI/Views/MainView.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QQmlContext>
#include <QQuickItem>

#include "ToviUI/Settings/ModelServerPresentation.h"
#include "ToviUI/ViewLogic/EscapeRule.h"
#include "ToviUI/Views/FocusKeeper.h"
#include "ToviUI/Views/KeyPresses.h"
#include "ToviUI/Views/ThemeBridge.h"
#include "ToviUI/Views/WindowContext.h"

namespace ToviUI {

MainView::MainView(AppModel& model, ToviRouter& router, std::shared_ptr<UIScheduler> scheduler,
                   std::function<ToviPlatform::Date()> wallNow, QObject* parent, bool animated)
    : QObject(parent),
      model_(model),
      router_(router),
      wallNow_(wallNow),
      modelBridge_(model, router),
      signInBridge_(model),
      composerBridge_(model, router),
      micBridge_(model, scheduler),
      confirmBridge_(model, scheduler),
      dockServer_(model, router, wallNow),
      taskViews_(model, router, *scheduler, wallNow, [this] { return windowShows(); }),
      activity_(model, router, wallNow),
      memory_(model),
      workflows_(model, router),
      firstRunBridge_(model, router),
      orb_(model, false, animated),
      welcomeOrb_(model, false, animated, PresenceMood::listening),
      serverAnnouncements_(model, {.now = wallNow,
                                   .calendar = {.zone = ToviPlatform::TimeZone::current()},
                                   .locale = QLocale().name().toStdString(),
                                   .post = [this](const Announcement& a) { announce(a); }}) {
    // The model's own announcements (each message shown) go out the same way.
    AppModel::setAccessibilityPoster([this](const std::string& text) { announce({.text = text}); });
    confirmWatch_ = model_.confirm.observe([this] {
        if (model_.confirm.get())
            router_.destination.set(ToviDestination::home());
        else
            // However the card was answered, the keyboard goes back to the composer.
            router_.focusComposer();
    });
    // Unlike a confirmation, a question that closes leaves the keyboard where it is.
    questionWatch_ = model_.question.observe([this] {
        if (model_.question.get()) router_.destination.set(ToviDestination::home());
    });
}

MainView::~MainView() {
    // The poster is shared by the whole class and its lambda holds this object, so it must be
    // cleared before the object goes.
    AppModel::setAccessibilityPoster(nullptr);
    // The engine destroys the window after this body has run; without the removal, events sent
    // during that teardown would reach a half-destroyed MainView.
    if (window_) window_->removeEventFilter(this);
}

// Later calls return the window already made. A failed load leaves window_ null, so the caller
// gets null.
QQuickWindow* MainView::load() {
    if (window_) return window_;
    // A confirmation or question may have opened before the window did; the first page shown is
    // then the conversation.
    if (model_.confirm.get() || model_.question.get()) router_.destination.set(ToviDestination::home());
    auto* context = engine_.rootContext();
    // The names must be set before the engine loads the QML, whose bindings look them up while the
    // objects are created.
    exposeShared(*context);
    context->setContextProperty("app", &modelBridge_);
    context->setContextProperty("signInPage", &signInBridge_);
    context->setContextProperty("composer", &composerBridge_);
    context->setContextProperty("mic", &micBridge_);
    context->setContextProperty("confirmCard", &confirmBridge_);
    context->setContextProperty("dockServer", &dockServer_);
    context->setContextProperty("mainView", this);
    context->setContextProperty("taskViews", &taskViews_);
    context->setContextProperty("activity", &activity_);
    context->setContextProperty("memory", &memory_);
    context->setContextProperty("workflows", &workflows_);
    context->setContextProperty("onboarding", &firstRunBridge_);
    context->setContextProperty("orb", &orb_);
    context->setContextProperty("welcomeOrb", &welcomeOrb_);
    context->setContextProperty("modelForm", &firstRunBridge_.form());
    engine_.load(QUrl(QStringLiteral("qrc:/lanternfly/Main.qml")));
    const auto roots = engine_.rootObjects();
    if (roots.isEmpty()) return nullptr;
    window_ = qobject_cast<QQuickWindow*>(roots.first());
    ThemeBridge::windowLoaded(window_);
    if (window_) {
        // The filter goes in before the window is shown, so that its first Show event is seen too.
        window_->installEventFilter(this);
        // Owned by the window: the keyboard back to the composer when its holder goes.
        new FocusKeeper(*window_, [this] { return window_->findChild<QQuickItem*>(QStringLiteral("composerField")); });
        if (place_)
            if (const auto where = place_(*window_)) window_->setGeometry(*where);
        window_->show();
        refreshServerIfDue();
    }
    return window_;
}

std::optional<bool> MainView::windowShows() const {
    // No value means there is no open window; false means it is open but minimized or not exposed
    // on the screen.
    if (!window_ || !window_->isVisible()) return std::nullopt;
    return window_->isExposed() && window_->visibility() != QWindow::Minimized;
}

void MainView::announce(const Announcement& announcement) {
    // The toolkit has no announcement priority: every one is an alert.
    QObject* from = qApp;
    if (window_)
        if (auto* announcer = window_->findChild<QQuickItem*>(QStringLiteral("announcer"))) {
            // The alert event carries no text of its own, so the item must hold the new text
            // before the event is sent.
            announcer->setProperty("text", QString::fromStdString(announcement.text));
            from = announcer;
        }
    QAccessibleEvent event(from, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void MainView::setPrivacyPage(std::string address, std::function<void(const std::string&)> open) {
    privacyAddress_ = std::move(address);
    openPrivacy_ = std::move(open);
    Q_EMIT privacyAddressChanged();
}

void MainView::openPrivacyPage() {
    if (!privacyAddress_.empty() && openPrivacy_) openPrivacy_(privacyAddress_);
}

void MainView::raise() {
    if (!window_) return;
    // A minimized or hidden window has to be shown before it can come to the front. One that is
    // already visible skips showNormal, which would undo a maximized state.
    if (window_->visibility() == QWindow::Minimized || !window_->isVisible()) window_->showNormal();
    window_->raise();
    window_->requestActivate();
}

void MainView::refreshServerIfDue() {
    ModelServerRefresh::requestIfDue(model_.modelServer.get(), model_.modelSettings.get().provider, wallNow_(),
                                     [this] { model_.actions.get().refreshModelServer(); });
}

// Translates the window's events into calls on talkKey_, which remembers the hold between them,
// and carries out its outcome. True means the event ends here and the window never sees it.
bool MainView::takeTalkKey(const QEvent& event) {
    using Outcome = TalkKeyHold::Outcome;
    Outcome outcome = Outcome::passOn;
    switch (event.type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto& key = static_cast<const QKeyEvent&>(event);
            const auto shortcut = KeyPresses::asShortcut(key);
            // Modifier keys and keys without a name pass through, as no shortcut can be made of
            // them alone.
            if (!shortcut) return false;
            // A release is looked at even during sign-in or shortcut recording, so a hold begun
            // earlier can still end. Only its key is handed on, not its modifiers, as those may
            // have been let go first.
            if (event.type() == QEvent::KeyRelease) {
                outcome = talkKey_.released(shortcut->key, key.isAutoRepeat());
            } else if (!router_.recordingShortcut.get() && !model_.signInRequired.get()) {
                outcome = talkKey_.pressed(*shortcut, key.isAutoRepeat(), model_.settings.get().talkShortcut);
            }
            break;
        }
        case QEvent::WindowDeactivate:
        // The key's release would go to another window once this one has lost the keyboard, so a
        // hold ends here and talking does not stay on.
        case QEvent::Hide:
            // The window goes on with its own handling of these.
            if (talkKey_.windowLeft() == Outcome::talkUp) model_.actions.get().talkUp();
            return false;
        default:
            return false;
    }
    switch (outcome) {
        case Outcome::talkDown:
            model_.actions.get().talkDown();
            return true;
        case Outcome::talkUp:
            model_.actions.get().talkUp();
            return true;
        case Outcome::swallow:
            return true;
        case Outcome::passOn:
            return false;
    }
    return false;
}

bool MainView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return QObject::eventFilter(watched, event);
    // The talk shortcut comes first: when it takes a key press, the Escape handling below does not
    // run for it.
    if (takeTalkKey(*event)) return true;
    if (event->type() == QEvent::Show) refreshServerIfDue();
    // Permissions can be changed in another application, so they are read again when the user
    // comes back.
    if (event->type() == QEvent::WindowActivate) {
        model_.actions.get().refreshPermissions();
        refreshServerIfDue();
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Escape is left to the window while a shortcut is being recorded or sign-in is required.
    if (key->key() != Qt::Key_Escape || router_.recordingShortcut.get() || model_.signInRequired.get()) return false;
    // Until the first run is done its own bridge decides on Escape, and the rules for
    // confirmations and running work do not apply.
    if (!model_.onboardingDone.get()) return firstRunBridge_.escapePressed();
    const EscapeMoment moment{.confirmOpen = model_.confirm.get().has_value(),
                              .questionOpen = model_.question.get().has_value(),
                              .running = model_.isRunning.get(),
                              .readingReply = model_.readingReply.get().has_value()};
    switch (mainWindowEscape(moment)) {
        case EscapeOutcome::declineConfirm:
            // No call to focusComposer is needed here: confirmWatch_ makes it when the
            // confirmation clears.
            model_.actions.get().answerConfirm(false);
            return true;
        case EscapeOutcome::stop:
            model_.actions.get().stop();
            // Nothing else returns the keyboard after a stop, so it is asked for here.
            router_.focusComposer();
            return true;
        case EscapeOutcome::passOn:
            return false;
    }
    return false;
}

}  // namespace ToviUI
