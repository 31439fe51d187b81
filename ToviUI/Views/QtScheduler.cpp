/*
 * Runs an action once on its own timer and returns a function that cancels it while it waits.
 */
#include "ToviUI/Views/QtScheduler.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace ToviUI {

CancelTimer QtScheduler::after(double seconds, std::function<void()> action) {
    auto* timer = new QTimer(&timers_);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // The cap fits an int: 1.5 gives 1500, while -1, NaN and infinity give 0.
    const double ms = std::isfinite(seconds) ? std::clamp(seconds * 1000.0, 0.0, 2.0e9) : 0.0;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        timer->deleteLater();
        action();
    });
    timer->start(static_cast<int>(std::lround(ms)));
    // Once the timer has fired or been deleted, cancelling does nothing.
    return [guard = QPointer<QTimer>(timer)] {
        if (guard && guard->isActive()) {
            guard->stop();
            guard->deleteLater();
        }
    };
}

}  // namespace ToviUI
