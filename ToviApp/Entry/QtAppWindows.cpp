#include "ToviApp/Entry/QtAppWindows.h"

#include <QEvent>
#include <QGuiApplication>
#include <QThread>
#include <QVariant>

#include <cmath>
#include <string>

#include "ToviUI/Views/OverlayPanel.h"

namespace ToviApp {

namespace {

namespace N = ToviPlatform::AppWindowNotification;

// The level the Parts give a floating panel (the bar's), and the normal one.
constexpr std::int64_t floatingLevel = 3;

// A window of the app's own list: made and top-level (a window inside
// another is part of it).
bool listed(const QWindow& window) { return window.isTopLevel() && window.handle() != nullptr; }

bool isOverlay(const QWindow& window) {
    const auto flags = window.flags();
    return (flags & Qt::WindowType_Mask) == Qt::Tool && (flags & Qt::WindowStaysOnTopHint);
}

// The notification an event of a window stands for; none for the rest.
std::optional<std::string_view> notificationFor(const QEvent& event, const QWindow& window) {
    switch (event.type()) {
        case QEvent::Move:
            return N::didMove;
        case QEvent::Resize:
            return N::didResize;
        case QEvent::FocusIn:
            return N::didBecomeKey;
        case QEvent::FocusOut:
            return N::didResignKey;
        case QEvent::Close:
            return N::willClose;
        case QEvent::Show:
        case QEvent::Hide:
            return N::didChangeOcclusionState;
        case QEvent::WindowStateChange:
            return window.windowState() == Qt::WindowMinimized ? N::didMiniaturize : N::didDeminiaturize;
        default:
            return std::nullopt;
    }
}

}  // namespace

QtAppWindows::QtAppWindows(Hooks hooks) : hooks_(std::move(hooks)) {
    if (qGuiApp) qGuiApp->installEventFilter(this);
    last_ = read();
}

QtAppWindows::~QtAppWindows() {
    if (qGuiApp) qGuiApp->removeEventFilter(this);
}

bool QtAppWindows::onMainThread() const { return qGuiApp && QThread::currentThread() == qGuiApp->thread(); }

ToviPlatform::AppWindow QtAppWindows::describe(const QWindow& window) {
    const QRect frame = window.geometry();
    const bool minimised = window.windowState() == Qt::WindowMinimized;
    const bool visible = window.isVisible() && !minimised;
    const auto role =
        ToviPlatform::appWindowRoleFromRaw(window.property(ToviUI::windowRoleProperty).toString().toStdString())
            .value_or(ToviPlatform::AppWindowRole::other);
    return ToviPlatform::AppWindow{
        .number = static_cast<std::uint32_t>(window.winId()),
        .frame = ToviPlatform::makeRect(frame.x(), frame.y(), frame.width(), frame.height()),
        .visible = visible,
        .ignoresMouseEvents = window.flags().testFlag(Qt::WindowTransparentForInput),
        .miniaturized = minimised,
        .alpha = window.opacity(),
        .occlusionVisible = visible && window.isExposed(),
        .onActiveSpace = true,
        .isPanel = (window.flags() & Qt::WindowType_Mask) == Qt::Tool,
        .level = window.flags().testFlag(Qt::WindowStaysOnTopHint) ? floatingLevel : ToviPlatform::normalWindowLevel,
        .isKey = visible && window.isActive(),
        .role = role,
        .summoned = window.property(ToviUI::summonedProperty).toBool(),
    };
}

std::vector<ToviPlatform::AppWindow> QtAppWindows::read() {
    std::vector<ToviPlatform::AppWindow> out;
    for (const QWindow* window : QGuiApplication::topLevelWindows())
        if (listed(*window)) out.push_back(describe(*window));
    return out;
}

std::vector<ToviPlatform::AppWindow> QtAppWindows::windows() {
    std::lock_guard<std::mutex> guard(lock_);
    if (onMainThread()) last_ = read();
    return last_;
}

QWindow* QtAppWindows::find(std::uint32_t number) const {
    if (!onMainThread()) return nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (listed(*window) && static_cast<std::uint32_t>(window->winId()) == number) return window;
    return nullptr;
}

bool QtAppWindows::orderOut(std::uint32_t number) {
    QWindow* window = find(number);
    if (!window) return false;
    window->hide();
    return true;
}

bool QtAppWindows::orderBack(std::uint32_t number) {
    QWindow* window = find(number);
    if (!window) return false;
    // An ordered-out window comes in again, behind the others.
    if (!window->isVisible()) window->show();
    window->lower();
    // Lowered, the window may be covered: no event of Qt's says so.
    changes_.deliver(ToviPlatform::AppWindowsChange{std::string(N::didChangeOcclusionState)});
    return true;
}

std::shared_ptr<ToviPlatform::Watch> QtAppWindows::watch(
    ToviPlatform::RunLoop runLoop, std::function<void(const ToviPlatform::AppWindowsChange&)> handler) {
    return changes_.add(std::move(runLoop), std::move(handler));
}

bool QtAppWindows::eventFilter(QObject* watched, QEvent* event) {
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window || !window->isTopLevel()) return false;
    // Marked before the window system maps it.
    if (event->type() == QEvent::Show && isOverlay(*window) && hooks_.onOverlayShown) hooks_.onOverlayShown(*window);
    if (const auto notification = notificationFor(*event, *window)) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            last_ = read();
        }
        changes_.deliver(ToviPlatform::AppWindowsChange{std::string(*notification)});
    }
    return false;
}

}  // namespace ToviApp
