#pragma once
// The main thread of the app: jobs posted from any thread run in order on
// the Qt event loop of the object's thread.
#include <QObject>
#include <QPointer>

#include "ToviPlatform/System/Dispatch.h"

namespace ToviApp {

class QtMainExecutor : public ToviPlatform::MainExecutor {
public:
    // Made on `context`'s thread. `context` outlives every post; jobs still
    // queued when it or the executor goes are dropped unrun.
    explicit QtMainExecutor(QObject* context);
    ~QtMainExecutor() override;
    QtMainExecutor(const QtMainExecutor&) = delete;
    QtMainExecutor& operator=(const QtMainExecutor&) = delete;

    void post(std::function<void()> job) override;
    [[nodiscard]] bool isMainThread() const override;

private:
    class Inbox;
    QObject* context_;
    QPointer<Inbox> inbox_;
};

}  // namespace ToviApp
