// The quit signals: blocked in the maker and every thread it starts later,
// read in order from the descriptor, waited for until one comes or a wake.
#include "ToviPlatform/System/QuitSignals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <thread>
#include <vector>

namespace ToviPlatform {
namespace {

TEST(QuitSignals, SigtermAndSigintAreReadInOrderNotDelivered) {
    QuitSignals signals;
    ASSERT_GE(signals.fd(), 0);
    EXPECT_TRUE(signals.take().empty());
    ASSERT_EQ(::pthread_kill(::pthread_self(), SIGTERM), 0);
    ASSERT_EQ(::pthread_kill(::pthread_self(), SIGINT), 0);
    pollfd watch{.fd = signals.fd(), .events = POLLIN, .revents = 0};
    ASSERT_EQ(::poll(&watch, 1, 5000), 1);
    const auto arrived = signals.take();
    // Standard signals pending together come out lowest number first.
    EXPECT_EQ(arrived, (std::vector<int>{SIGINT, SIGTERM}));
}

TEST(QuitSignals, EveryThreadStartedAfterLeavesThemBlockedAndTheMaskComesBack) {
    auto blocked = [](int signal) {
        sigset_t now;
        sigemptyset(&now);
        EXPECT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &now), 0);
        return sigismember(&now, signal) == 1;
    };
    ASSERT_FALSE(blocked(SIGHUP));
    {
        const QuitSignals signals({SIGHUP, SIGQUIT});
        bool inWorker = false;
        std::thread worker([&] { inWorker = blocked(SIGHUP) && blocked(SIGQUIT); });
        worker.join();
        EXPECT_TRUE(inWorker) << "a worker started later could die of the signal";
    }
    EXPECT_FALSE(blocked(SIGHUP)) << "the mask before is put back";
}

TEST(QuitSignals, AWaitEndsWithTheSignalOrTheWake) {
    QuitSignals signals({SIGINT});
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(wake, 0);
    ASSERT_EQ(::pthread_kill(::pthread_self(), SIGINT), 0);
    EXPECT_EQ(signals.wait(wake), std::vector<int>{SIGINT});
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(wake, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    EXPECT_TRUE(signals.wait(wake).empty()) << "woken, nothing arrived";
    ::close(wake);
}

}  // namespace
}  // namespace ToviPlatform
