#pragma once
// The window's timers on the Qt event loop: each `after` is a single-shot
// QTimer on the thread that owns the scheduler (the main thread), owned by
// the scheduler, so a timer still pending goes with it and never fires.
#include <QObject>

#include "ToviUI/State/UIScheduler.h"

namespace ToviUI {

class QtScheduler : public UIScheduler {
public:
    QtScheduler() = default;
    [[nodiscard]] CancelTimer after(double seconds, std::function<void()> action) override;

private:
    QObject timers_;
};

}  // namespace ToviUI
