#pragma once
#include <QAnimationDriver>
#include <QCoreApplication>
#include <QVariantAnimation>

namespace ToviUI::Testing {

// The window's animations on a time only the test moves. One animation
// of its own runs throughout, so the toolkit's timer never stops and
// starts again on the wall clock: every step is exactly the time run.
class SteppedAnimations : public QAnimationDriver {
public:
    SteppedAnimations() {
        install();
        keeper_.setStartValue(0.0);
        keeper_.setEndValue(1.0);
        keeper_.setDuration(1000);
        keeper_.setLoopCount(-1);
        keeper_.start();
        QCoreApplication::processEvents();
        // Whatever passed before the timer was ours goes to the keeper alone.
        advance();
    }
    ~SteppedAnimations() override {
        keeper_.stop();
        uninstall();
    }
    // Animations asked for start before the time moves.
    void run(qint64 milliseconds) {
        QCoreApplication::processEvents();
        now_ += milliseconds;
        advance();
        QCoreApplication::processEvents();
    }
    [[nodiscard]] qint64 elapsed() const override { return now_; }

private:
    qint64 now_ = 0;
    QVariantAnimation keeper_;
};

}  // namespace ToviUI::Testing
