#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "ToviPlatform/System/Process.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

using namespace ToviPlatform;
using namespace ToviPlatform::Process;

namespace {

// A clock that moves only when the test moves it.
class TestClock : public Timebase {
public:
    [[nodiscard]] double now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    bool sleepUntil(double deadline, const std::function<bool()>& stop = {}) override {
        std::unique_lock lock(mutex_);
        ++sleepers_;
        changed_.notify_all();
        for (;;) {
            const auto seen = wakes_;
            lock.unlock();
            const bool stopped = stop && stop();
            lock.lock();
            if (stopped || now_ >= deadline) {
                --sleepers_;
                return !stopped;
            }
            changed_.wait(lock, [&] { return wakes_ != seen; });
        }
    }
    void wake() override {
        std::lock_guard lock(mutex_);
        ++wakes_;
        changed_.notify_all();
    }
    void advance(double seconds) {
        std::lock_guard lock(mutex_);
        now_ += seconds;
        ++wakes_;
        changed_.notify_all();
    }
    void waitForSleeper() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return sleepers_ > 0; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    double now_ = 0;
    unsigned long long wakes_ = 0;
    int sleepers_ = 0;
};

// Reads a pipe's read end to its end: returns once every writer is gone,
// or with "[still open]" after a bound that only a failing test reaches.
std::string drain(Files::Descriptor& end) {
    constexpr int boundMs = 30000;
    std::string out;
    char buffer[4096];
    for (;;) {
        pollfd ready{.fd = end.fd(), .events = POLLIN};
        const int polled = ::poll(&ready, 1, boundMs);
        if (polled < 0 && errno == EINTR) continue;
        if (polled == 0) return out + "[still open]";
        const ssize_t n = ::read(end.fd(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return out;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// Reads one line: returns once the child wrote it.
std::string readLine(Files::Descriptor& end) {
    std::string line;
    char c = 0;
    while (line.empty() || line.back() != '\n') {
        pollfd ready{.fd = end.fd(), .events = POLLIN};
        if (::poll(&ready, 1, 30000) <= 0 || ::read(end.fd(), &c, 1) != 1) return line + "[no line]";
        line += c;
    }
    return line;
}

// A shell whose own child, a cat reading the input, holds the output too;
// it says "ready" once that child is there.
constexpr const char* kShellWithChild = "( echo ready; exec /bin/cat ); /bin/true";

// A child of /bin/sh -c `script` whose output and error come back through
// one pipe, its input from a pipe the test holds (or /dev/null).
struct ShellRun {
    Child child;
    Files::Descriptor output;
    Files::Descriptor input;  // the write end of the child's input, when asked
};

ShellRun shell(const std::string& script, bool withInput = false, Spawn request = {}) {
    Pipe out = openPipe();
    Pipe in;
    if (withInput) in = openPipe();
    request.program = "/bin/sh";
    request.arguments = {"-c", script};
    request.input = withInput ? in.read.fd() : -1;
    request.output = out.write.fd();
    request.error = out.write.fd();
    Child child = spawn(request);
    return ShellRun{.child = std::move(child), .output = std::move(out.read), .input = std::move(in.write)};
}

// Both ways of watching a child: by pidfd, and by pid where the kernel has
// no pidfds.
struct WatchWay {
    const char* name;
    bool pidfdUnsupported;
};
const WatchWay kWatchWays[] = {{"pidfd", false}, {"pid", true}};

class ProcessTest : public ::testing::Test {
protected:
    void TearDown() override { setPidfdUnsupportedForTesting(false); }
    ToviPlatform::Testing::TemporaryFolder temporary{"tovi-process"};
    Files::Path root = temporary.path();
};

}  // namespace

TEST_F(ProcessTest, RunsInTheFolderWithTheEnvironmentGiven) {
    ShellRun run = shell("pwd -P; echo \"$GREETING|${HOME-no home}\"; echo oops >&2; exit 3", false,
                         {.folder = root,
                          .environment = std::vector<std::pair<std::string, std::string>>{{"GREETING", "two words"},
                                                                                          {"PATH", "/usr/bin:/bin"}}});
    EXPECT_EQ(run.child.wait(), (ExitStatus{.code = 3}));
    EXPECT_EQ(drain(run.output), std::filesystem::canonical(root).string() + "\ntwo words|no home\noops\n");
    EXPECT_EQ(run.child.status()->shellStatus(), 3);
}

TEST_F(ProcessTest, StandardInputIsEmptyUnlessGiven) {
    ShellRun none = shell("cat; echo end");
    EXPECT_EQ(none.child.wait().code, 0);
    EXPECT_EQ(drain(none.output), "end\n");

    ShellRun given = shell("cat", true);
    ASSERT_EQ(::write(given.input.fd(), "typed", 5), 5);
    given.input.close();
    EXPECT_EQ(given.child.wait().code, 0);
    EXPECT_EQ(drain(given.output), "typed");
}

TEST_F(ProcessTest, OnlyTheThreeStandardDescriptorsReachTheChild) {
    // A descriptor of this process that does not close on exec, at a number
    // the child can look for.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    ASSERT_EQ(::dup2(leaked, 57), 57);
    ShellRun run = shell(
        "for fd in 0 1 2 57; do if [ -e /proc/self/fd/$fd ]; then echo $fd open; else echo $fd shut; fi; "
        "done");
    ::close(57);
    ::close(leaked);
    EXPECT_EQ(run.child.wait().code, 0);
    EXPECT_EQ(drain(run.output), "0 open\n1 open\n2 open\n57 shut\n");
}

TEST_F(ProcessTest, TheChildLeadsAProcessGroupOfItsOwn) {
    ShellRun run = shell("cat", true);
    EXPECT_EQ(::getpgid(run.child.pid()), run.child.pid());
    EXPECT_NE(::getpgid(run.child.pid()), ::getpgrp());
    run.input.close();
    EXPECT_EQ(run.child.wait().code, 0);
}

TEST_F(ProcessTest, ASpawnThatFailsKeepsItsErrno) {
    struct Case {
        const char* name;
        Spawn request;
        std::string error;
    };
    const Case cases[] = {
        {"missing program", {.program = root / "absent"}, "ENOENT"},
        {"missing folder", {.program = "/bin/true", .folder = root / "absent"}, "ENOENT"},
        {"a folder as program", {.program = root}, "EACCES"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Child child = spawn(c.request);
            ADD_FAILURE() << "started";
        } catch (const ProcessError& error) {
            EXPECT_EQ(error.name(), c.error);
            EXPECT_EQ(std::string(error.what()).rfind("cannot start " + c.request.program.string() + ": ", 0), 0u)
                << error.what();
        }
    }
}

TEST_F(ProcessTest, AHandleTellsALiveChildFromAReapedOne) {
    for (const auto& way : kWatchWays) {
        SCOPED_TRACE(way.name);
        setPidfdUnsupportedForTesting(way.pidfdUnsupported);
        ShellRun run = shell("cat", true);
        EXPECT_EQ(run.child.hasPidfd(), !way.pidfdUnsupported);
        EXPECT_TRUE(run.child.alive());
        EXPECT_EQ(run.child.status(), std::nullopt);
        EXPECT_TRUE(run.child.signal(0));
        run.input.close();
        EXPECT_EQ(run.child.wait(), (ExitStatus{.code = 0}));
        EXPECT_FALSE(run.child.alive());
        EXPECT_EQ(run.child.status(), (ExitStatus{.code = 0}));
        EXPECT_FALSE(run.child.signal(SIGTERM));
    }
}

TEST_F(ProcessTest, SignalsEndTheChildAndItsGroup) {
    for (const auto& way : kWatchWays) {
        SCOPED_TRACE(way.name);
        setPidfdUnsupportedForTesting(way.pidfdUnsupported);
        ShellRun alone = shell("cat", true);
        ASSERT_TRUE(alone.child.signal(SIGTERM));
        const ExitStatus ended = alone.child.wait();
        EXPECT_EQ(ended, (ExitStatus{.signal = SIGTERM}));
        EXPECT_EQ(ended.shellStatus(), 143);

        // The shell's own child holds the output too: the pipe ends only
        // when the whole group is gone.
        ShellRun group = shell(kShellWithChild, true);
        ASSERT_EQ(readLine(group.output), "ready\n");
        ASSERT_TRUE(group.child.signalGroup(SIGKILL));
        EXPECT_EQ(group.child.wait().shellStatus(), 137);
        EXPECT_EQ(drain(group.output), "");
    }
}

TEST_F(ProcessTest, WaitUntilEndsAtTheExitTheDeadlineOrTheStop) {
    for (const auto& way : kWatchWays) {
        SCOPED_TRACE(way.name);
        setPidfdUnsupportedForTesting(way.pidfdUnsupported);
        TestClock clock;

        // The exit, with the clock standing still.
        ShellRun quick = shell("exit 7");
        EXPECT_EQ(quick.child.waitUntil(clock, 10), (ExitStatus{.code = 7}));
        EXPECT_EQ(clock.now(), 0);

        // The deadline, while the child waits for input that never comes.
        ShellRun stuck = shell("cat", true);
        std::thread mover([&] {
            clock.waitForSleeper();
            clock.advance(10);
        });
        EXPECT_EQ(stuck.child.waitUntil(clock, 10), std::nullopt);
        mover.join();
        EXPECT_TRUE(stuck.child.alive());

        // The stop, raised from another thread.
        std::atomic<bool> stop{false};
        std::thread stopper([&] {
            clock.waitForSleeper();
            stop = true;
            clock.wake();
        });
        EXPECT_EQ(stuck.child.waitUntil(clock, 100, [&] { return stop.load(); }), std::nullopt);
        stopper.join();
        EXPECT_TRUE(stuck.child.alive());

        // An exit while it sleeps wakes it.
        std::thread closer([&] {
            clock.waitForSleeper();
            stuck.input.close();
        });
        EXPECT_EQ(stuck.child.waitUntil(clock, 100), (ExitStatus{.code = 0}));
        closer.join();
        EXPECT_EQ(clock.now(), 10);
    }
}

TEST_F(ProcessTest, AHandleThatGoesKillsItsGroupUnlessItWasLeftRunning) {
    for (const auto& way : kWatchWays)
        for (const bool leftRunning : {false, true}) {
            SCOPED_TRACE(std::string(way.name) + (leftRunning ? ", left running" : ""));
            setPidfdUnsupportedForTesting(way.pidfdUnsupported);
            Files::Descriptor output;
            Files::Descriptor input;
            {
                ShellRun run = shell(kShellWithChild, true);
                ASSERT_EQ(readLine(run.output), "ready\n");
                if (leftRunning) run.child.leaveRunning();
                output = std::move(run.output);
                input = std::move(run.input);
            }
            if (leftRunning) {
                // The shell's cat still answers, and ends once its input does.
                ASSERT_EQ(::write(input.fd(), "still here\n", 11), 11);
                EXPECT_EQ(readLine(output), "still here\n");
                input.close();
            }
            // Every holder of the output has ended (killed, though the input stays open).
            EXPECT_EQ(drain(output), "");
        }
    // A child that has ended already is left as it was.
    ShellRun ended = shell("exit 3");
    EXPECT_EQ(ended.child.wait().code, 3);
    ended.child.leaveRunning();
    EXPECT_EQ(ended.child.status(), (ExitStatus{.code = 3}));
}

TEST_F(ProcessTest, AHeldChildKeepsItsGroupUntilReleased) {
    for (const auto& way : kWatchWays) {
        SCOPED_TRACE(way.name);
        setPidfdUnsupportedForTesting(way.pidfdUnsupported);
        ShellRun run = shell("exit 4", false, {.holdUntilReleased = true});
        EXPECT_EQ(run.child.wait(), (ExitStatus{.code = 4}));
        EXPECT_FALSE(run.child.alive());
        EXPECT_FALSE(run.child.signal(SIGTERM));
        // Unreaped, the child still holds its pid and its group's id.
        EXPECT_EQ(::getpgid(run.child.pid()), run.child.pid());
        EXPECT_TRUE(run.child.signalGroup(0));
        run.child.release();
        EXPECT_EQ(run.child.status(), (ExitStatus{.code = 4}));
        EXPECT_FALSE(run.child.signalGroup(0));
        EXPECT_EQ(::getpgid(run.child.pid()), -1);

        // A handle that goes reaps its held child.
        int pid = 0;
        {
            ShellRun gone = shell("exit 0", false, {.holdUntilReleased = true});
            EXPECT_EQ(gone.child.wait().code, 0);
            pid = gone.child.pid();
        }
        EXPECT_EQ(::getpgid(pid), -1);
    }
}

TEST_F(ProcessTest, TheGroupIsNotSignalledOnceTheChildIsReaped) {
    ShellRun run = shell("exit 0");
    EXPECT_EQ(run.child.wait().code, 0);
    EXPECT_FALSE(run.child.signalGroup(0));
}

TEST_F(ProcessTest, AHeldProcessIsKnownAndSignalledOnlyWhileItRuns) {
    // A process of someone else's: a shell's own child, which tells its pid
    // (and stays a shell: the ":" keeps it from becoming the sleep).
    constexpr const char* inner = "echo $$; /bin/sleep 600; :";
    ShellRun run = shell(std::string("/bin/sh -c '") + inner + "' & wait");
    const std::string said = readLine(run.output);
    const int pid = std::stoi(said);
    auto held = holdProcess(pid);
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->alive());
    const auto identity = held->identity();
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->arguments, (std::vector<std::string>{"/bin/sh", "-c", inner}));
    EXPECT_EQ(identity->user, ::geteuid());
    EXPECT_FALSE(held->awaitEnd(0));

    EXPECT_TRUE(held->signal(SIGTERM));
    EXPECT_TRUE(held->awaitEnd(60));
    EXPECT_FALSE(held->alive());
    EXPECT_FALSE(held->identity());
    EXPECT_EQ(run.child.wait().code, 0);
    // Its pid may be someone else's by now: no signal goes out.
    EXPECT_FALSE(held->signal(0));
}

TEST_F(ProcessTest, NoProcessIsHeldWithoutAPidOrPidfds) {
    EXPECT_FALSE(holdProcess(0));
    EXPECT_FALSE(holdProcess(-5));
    setPidfdUnsupportedForTesting(true);
    EXPECT_FALSE(holdProcess(::getpid()));
}
