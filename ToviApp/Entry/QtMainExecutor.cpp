#include "ToviApp/Entry/QtMainExecutor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <deque>
#include <mutex>

namespace ToviApp {

// The jobs wait in a queue under our own lock; each post wakes the loop with
// one bare event that runs the oldest. The job itself never rides inside a
// Qt event: Qt's queue locks with its own futexes, a hand-off a race
// detector cannot see, while this lock it does.
class QtMainExecutor::Inbox : public QObject {
public:
    explicit Inbox(QObject* parent) : QObject(parent) {}

    void push(std::function<void()> job) {
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

protected:
    // Every event of ours is one job; its contents are never read.
    void customEvent(QEvent*) override {
        std::function<void()> job;
        {
            const std::lock_guard lock(mutex_);
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
};

QtMainExecutor::QtMainExecutor(QObject* context) : context_(context), inbox_(new Inbox(context)) {}

QtMainExecutor::~QtMainExecutor() { delete inbox_.data(); }

void QtMainExecutor::post(std::function<void()> job) {
    if (Inbox* inbox = inbox_.data()) inbox->push(std::move(job));
}

bool QtMainExecutor::isMainThread() const { return QThread::currentThread() == context_->thread(); }

}  // namespace ToviApp
