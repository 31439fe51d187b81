#include "ToviApp/Entry/QtMainExecutor.h"

#include <QMetaObject>
#include <QThread>

namespace ToviApp {

void QtMainExecutor::post(std::function<void()> job) {
    QMetaObject::invokeMethod(
        context_, [job = std::move(job)] { job(); }, Qt::QueuedConnection);
}

bool QtMainExecutor::isMainThread() const { return QThread::currentThread() == context_->thread(); }

}  // namespace ToviApp
