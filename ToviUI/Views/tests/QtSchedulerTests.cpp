/*
 * Checks the timers on a real Qt event loop: their order, cancelling, and their end with the
 * scheduler. runUntilCalled() queues one more timer behind those under test, so once it has run,
 * the earlier ones have had their turn.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "ToviUI/Views/QtScheduler.h"

namespace ToviUI {
namespace {

// Runs the event loop until `last` ran, at most five seconds.
bool runUntilCalled(QtScheduler& scheduler, std::vector<std::string>& ran) {
    QEventLoop loop;
    auto stop = scheduler.after(0, [&] {
        ran.push_back("last");
        loop.quit();
    });
    // If "last" does not run, this ends the loop and the function returns false instead of
    // hanging.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return !ran.empty() && ran.back() == "last";
}

TEST(QtScheduler, TimersRunInOrderAndACancelledOneNever) {
    QtScheduler scheduler;
    std::vector<std::string> ran;
    auto first = scheduler.after(0, [&] { ran.push_back("first"); });
    auto cancelled = scheduler.after(0, [&] { ran.push_back("cancelled"); });
    // A negative delay counts as zero, so it keeps its place in the order and does not jump ahead
    // of "first".
    auto negative = scheduler.after(-3, [&] { ran.push_back("negative"); });
    cancelled();
    cancelled();
    ASSERT_TRUE(runUntilCalled(scheduler, ran));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "negative", "last"}));
    first();  // after it ran: nothing
}

TEST(QtScheduler, APendingTimerGoesWithTheScheduler) {
    std::vector<std::string> ran;
    CancelTimer cancel;
    {
        QtScheduler scheduler;
        cancel = scheduler.after(0, [&] { ran.push_back("late"); });
    }
    QtScheduler other;
    // A second scheduler turns the loop, giving a surviving "late" its chance to run.
    ASSERT_TRUE(runUntilCalled(other, ran));
    EXPECT_EQ(ran, (std::vector<std::string>{"last"}));
    cancel();
}

}  // namespace
}  // namespace ToviUI
