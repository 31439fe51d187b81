// What /proc tells of a process and the pidfd that holds one: the stat
// line's start time past any name, the real user, the null signal, a
// zombie told as gone.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Linux/ProcessFacts.h"

namespace ToviPlatform::Linux {
namespace {

// Checks the parsers on made-up /proc text first, then real processes: this one, and a child
// followed from zombie to reaped.
TEST(ProcessFacts, TheStartTimeIsTheTwentySecondFieldWhateverTheNameHolds) {
    // The state S is field 3, so 123456 is field 22.
    const std::string rest = " S 1 1 1 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 123456 1000 100";
    EXPECT_EQ(statStartTicks("42 (bash)" + rest), 123456u);
    EXPECT_EQ(statStartTicks("42 (a) b (c) d)" + rest), 123456u) << "the name ends at its last bracket";
    EXPECT_EQ(statStartTicks("42 (x)"), std::nullopt);
    // Too few fields give nothing, not a wrong number.
    EXPECT_EQ(statStartTicks("42 (x) S 1 2 3 x"), std::nullopt);
    EXPECT_EQ(statStartTicks("no brackets"), std::nullopt);
    EXPECT_EQ(statusRealUser("Name:\tbash\nUid:\t1000\t1000\t1000\t1000\n"), 1000u);
    EXPECT_EQ(statusRealUser("Name:\tbash\n"), std::nullopt);
    EXPECT_EQ(statusRealUser("Uid:\tx\n"), std::nullopt);
}

TEST(ProcessFacts, ThisProcessIsReadFromProc) {
    const auto facts = processFacts(static_cast<std::int32_t>(::getpid()));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->uid, ::getuid());
    EXPECT_FALSE(facts->name.empty());
    EXPECT_FALSE(facts->executable.empty());
    const double now = systemNow().secondsSince1970;
    EXPECT_LE(facts->startedAt(), now + 1);
    // Raw ticks since boot would fall far below this bound of a year ago.
    EXPECT_GT(facts->startedAt(), now - 24 * 3600 * 365.0) << "a date, not ticks";
    EXPECT_EQ(processFacts(0), std::nullopt);
}

TEST(ProcessFacts, TheNullSignalTellsLiveEndedAndZombieProcesses) {
    EXPECT_EQ(nullSignal(static_cast<std::int32_t>(::getpid())), 0);
    // kill() takes 0 as the caller's own process group and would succeed, so 0 must be refused
    // separately.
    EXPECT_EQ(nullSignal(0), ESRCH);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit keeps the child from running the test program's exit handlers.
    if (child == 0) ::_exit(0);
    // Ended and not reaped yet: a zombie, which is no running process.
    const auto handle = ProcessHandle::open(child);
    if (!handle && errno == ENOSYS) GTEST_SKIP() << "this kernel has no pidfds";
    ASSERT_TRUE(handle);
    pollfd end{.fd = handle->fd(), .events = POLLIN, .revents = 0};
    ASSERT_EQ(::poll(&end, 1, 30000), 1) << "the child's end is told through its pidfd";
    ASSERT_TRUE(handle->ended());
    // Plain kill() with signal 0 still succeeds on a zombie, so nullSignal must tell it apart.
    EXPECT_EQ(nullSignal(child), ESRCH);
    EXPECT_EQ(processFacts(child), std::nullopt);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Once reaped, the number may be reused; the pidfd cannot come to mean another process.
    EXPECT_EQ(handle->signal(SIGKILL), ESRCH) << "the handle still means the process that ended, not a new one";
}

}  // namespace
}  // namespace ToviPlatform::Linux
