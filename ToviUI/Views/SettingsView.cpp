/*
 * Hosts the settings window: loads its QML, shows it when the router's destination becomes
 * settings, and passes its keys and clicks to the bridge. Opening runs from the router through
 * followRouter to show, which has the bridge take its working copy before the window appears.
 * Closing runs the other way: the window's loss of visibility reaches hidden, which closes the
 * bridge and sends the router home. Nothing appears until load has succeeded, since show returns
 * early without a window.
 */
#include "ToviUI/Views/SettingsView.h"
#include "ToviUI/Views/ThemeBridge.h"
#include "ToviUI/Views/WindowContext.h"

#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQuickItem>

namespace ToviUI {

namespace {

// Whether the point (in the window) lies on a shortcut recorder's button.
bool onRecorder(const QQuickItem* item, QPointF point) {
    // An invisible item ends the search for its whole subtree, so a recorder on a hidden pane
    // can't claim the click.
    if (!item || !item->isVisible()) return false;
    if (item->objectName().startsWith(QStringLiteral("recorder_")) &&
        item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).contains(point))
        return true;
    for (const auto* child : item->childItems())
        if (onRecorder(child, point)) return true;
    return false;
}

}  // namespace

SettingsView::SettingsView(AppModel& model, ToviRouter& router, std::shared_ptr<UIScheduler> scheduler, QObject* parent)
    : QObject(parent), model_(model), router_(router), bridge_(model, router, std::move(scheduler)) {}

SettingsView::~SettingsView() {
    // The watch and the filter go first, so neither can call into this object while the bridge
    // saves its pending edits.
    destinationWatch_.cancel();
    if (window_) window_->removeEventFilter(this);
    bridge_.closed();
}

bool SettingsView::load() {
    if (window_) return true;
    auto* context = engine_.rootContext();
    exposeShared(*context);
    // Both names must be in the context before the engine loads the QML, whose bindings look them
    // up as it is created.
    context->setContextProperty("settings", &bridge_);
    context->setContextProperty("modelForm", &bridge_.form());
    engine_.load(QUrl(QStringLiteral("qrc:/lanternfly/SettingsWindow.qml")));
    const auto roots = engine_.rootObjects();
    if (roots.isEmpty()) return false;
    window_ = qobject_cast<QQuickWindow*>(roots.first());
    ThemeBridge::windowLoaded(window_);
    if (!window_) return false;
    window_->installEventFilter(this);
    connect(window_, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) hidden();
    });
    connect(window_, &QWindow::activeChanged, this, [this] {
        if (window_ && !window_->isActive()) bridge_.windowDeactivated();
        checkReady();
    });
    connect(window_, &QQuickWindow::activeFocusItemChanged, this, [this] { checkReady(); });
    destinationWatch_ = router_.destination.observe([this] { followRouter(); });
    // Covers a destination that was already settings before the watch began.
    followRouter();
    return true;
}

void SettingsView::followRouter() {
    if (router_.destination.get().asSettings() && !model_.signInRequired.get()) show();
}

namespace {

// Room kept for the window manager's frame around the window.
constexpr int frameRoomX = 8;
constexpr int frameRoomY = 40;

// The window at its size or, on a smaller screen, as large as it fits
// (never below its minimum), centred in what the screen has free.
void fitOnScreen(QWindow& window) {
    const QScreen* screen = window.screen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    // With 1280 free and a window 1400 wide, the width becomes 1272 and the left margin 4. The
    // minimum is applied last, so it wins even over a smaller screen; the offset then stays at 0
    // rather than going negative.
    const int width = std::max(window.minimumWidth(), std::min(window.width(), free.width() - frameRoomX));
    const int height = std::max(window.minimumHeight(), std::min(window.height(), free.height() - frameRoomY));
    window.setGeometry(free.x() + std::max(0, (free.width() - width) / 2),
                       free.y() + std::max(0, (free.height() - height) / 2), width, height);
}

}  // namespace

void SettingsView::show() {
    if (!window_) return;
    // A window already on screen is only raised; opening the bridge again is kept for a fresh
    // showing.
    if (!window_->isVisible()) {
        bridge_.opened();
        readyTold_ = false;
        fitOnScreen(*window_);
        window_->show();
    }
    window_->raise();
    window_->requestActivate();
}

void SettingsView::checkReady() {
    if (readyTold_ || !window_ || !window_->isVisible() || !window_->isActive() || !window_->activeFocusItem()) return;
    // Set before the callback, so focus changes it causes can't announce readiness twice in one
    // showing.
    readyTold_ = true;
    onReady();
}

void SettingsView::close() {
    if (window_) window_->close();
}

void SettingsView::hidden() {
    bridge_.closed();
    // Only a destination still at settings is reset, so a move elsewhere that led to the closing
    // is kept.
    if (router_.destination.get().asSettings()) router_.go(ToviDestination::home());
    onClosed();
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto& key = *static_cast<QKeyEvent*>(event);
            // A recording gets the key first, so an Escape it takes never also answers the
            // practice question.
            if (bridge_.handleKey(key)) return true;
            // The Safety pane's practice board: Escape declines its question there too.
            const auto* pane = router_.destination.get().asSettings();
            return key.type() == QEvent::KeyPress && key.key() == Qt::Key_Escape &&
                   bridge_.form().escapePractice(pane && pane->pane == SettingsPane::safety);
        }
        case QEvent::MouseButtonPress:
            bridge_.clicked(onRecorder(window_->contentItem(), static_cast<QMouseEvent*>(event)->scenePosition()));
            // The press is only observed; returning false lets it go on to the control under it.
            return false;
        default:
            break;
    }
    return false;
}

}  // namespace ToviUI
