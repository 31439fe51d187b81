/*
 * Loads one alert's QML window, shows it and hides it for good at the first dismissal. `load()`
 * has to succeed first: without a window `show()` and `exec()` return at once, as they do after a
 * dismissal.
 */
#include "ToviUI/Views/AlertWindow.h"

#include <QEventLoop>
#include <QQmlContext>

#include "ToviUI/Views/ThemeBridge.h"
#include "ToviUI/Views/WindowContext.h"

namespace ToviUI {

AlertWindow::AlertWindow(const std::string& message, const std::string& info, QObject* parent)
    : QObject(parent), message_(QString::fromStdString(message)), info_(QString::fromStdString(info)) {}

AlertWindow::~AlertWindow() = default;

bool AlertWindow::load() {
    if (window_) return true;
    auto* context = engine_.rootContext();
    // Both context values go in before the QML loads, because its bindings are evaluated during
    // loading.
    exposeShared(*context);
    // Not "alert": the window has a method of that name.
    context->setContextProperty("shownAlert", this);
    engine_.load(QUrl(QStringLiteral("qrc:/lanternfly/AlertWindow.qml")));
    const auto roots = engine_.rootObjects();
    if (roots.isEmpty()) return false;
    window_ = qobject_cast<QQuickWindow*>(roots.first());
    ThemeBridge::windowLoaded(window_);
    return window_ != nullptr;
}

void AlertWindow::show() {
    if (!window_ || dismissed_) return;
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void AlertWindow::exec() {
    if (!window_ || dismissed_) return;
    QEventLoop loop;
    connect(this, &AlertWindow::dismissedChanged, &loop, &QEventLoop::quit);
    show();
    loop.exec();
}

void AlertWindow::dismiss() {
    if (dismissed_) return;
    // Set before hiding, so a call that comes back in through the hiding returns early and the
    // signal goes out once.
    dismissed_ = true;
    if (window_) window_->hide();
    Q_EMIT dismissedChanged();
}

}  // namespace ToviUI
