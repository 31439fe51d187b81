#pragma once
// The main thread of the app: jobs posted from any thread run in order on
// the Qt event loop of the object's thread.
#include <QObject>

#include "ToviPlatform/System/Dispatch.h"

namespace ToviApp {

class QtMainExecutor : public ToviPlatform::MainExecutor {
public:
    // `context` lives on the main thread and outlives every post.
    explicit QtMainExecutor(QObject* context) : context_(context) {}
    void post(std::function<void()> job) override;
    [[nodiscard]] bool isMainThread() const override;

private:
    QObject* context_;
};

}  // namespace ToviApp
