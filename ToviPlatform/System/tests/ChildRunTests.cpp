/*
 * Runs real shell scripts through ChildRun and checks what its readers deliver, when the reading
 * finishes and what a failed start throws. `Heard` gathers the callbacks under one mutex and lets
 * a test block until a condition on that data holds. A child that did start is waited for first
 * and released last, because its process group can be signalled until the release.
 */
#include "ToviPlatform/System/ChildRun.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <condition_variable>
#include <functional>
#include <chrono>
#include <mutex>
#include <string>

namespace {

using namespace ToviPlatform::Process;

// What the readers were given, by stream, and a bounded wait for it.
struct Heard {
    std::mutex lock;
    std::condition_variable changed;
    std::string out, error;
    int ended = 0;
    int done = 0;

    // The callbacks capture `this`, so a `Heard` must outlive its run; the tests declare it first,
    // so it is destroyed last.
    ChildRun::Output output(bool apart) {
        return {.apart = apart,
                .sink =
                    [this](std::string_view bytes, bool isError) {
                        std::lock_guard guard(lock);
                        (isError ? error : out).append(bytes);
                        changed.notify_all();
                    },
                .ended =
                    [this](bool) {
                        std::lock_guard guard(lock);
                        ++ended;
                    },
                .done =
                    [this] {
                        std::lock_guard guard(lock);
                        ++done;
                        changed.notify_all();
                    }};
    }
    // `holds` runs with the mutex held: it may read `out` and `error` directly but must not lock
    // again. False after 30 seconds.
    bool waitFor(const std::function<bool()>& holds) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), holds);
    }
};

Spawn shell(const std::string& script) { return {.program = "/bin/sh", .arguments = {"-c", script}}; }

TEST(ChildRun, ReadsBothStreamsTogetherOrApart) {
    for (const bool apart : {false, true}) {
        SCOPED_TRACE(apart ? "apart" : "together");
        Heard heard;
        ChildRun run(shell("printf one; printf two >&2; printf three"), heard.output(apart));
        EXPECT_EQ(run.child().wait().code, 0);
        // The child's exit does not mean its pipes are drained, so the text is compared after the
        // readers are done.
        ASSERT_TRUE(heard.waitFor([&] { return run.readersDone(); }));
        run.child().release();
        std::lock_guard guard(heard.lock);
        if (apart) {
            EXPECT_EQ(heard.out, "onethree");
            EXPECT_EQ(heard.error, "two");
            // Two pipes give two ends; when shared, one pipe keeps the order in which the shell
            // wrote.
            EXPECT_EQ(heard.ended, 2);
        } else {
            EXPECT_EQ(heard.out, "onetwothree");
            EXPECT_EQ(heard.error, "");
            EXPECT_EQ(heard.ended, 1);
        }
    }
}

// A helper left in the background holds the pipe: the reading is stopped,
// and the group ended while the child is still held.
TEST(ChildRun, StoppedReadingAndTheGroupEndedWhileItIsHeld) {
    Heard heard;
    ChildRun run(shell("sleep 60 & echo started; wait"), heard.output(false));
    ASSERT_TRUE(heard.waitFor([&] { return heard.out == "started\n"; })) << "the script never started";
    EXPECT_FALSE(run.readersDone());
    run.askToEnd();
    EXPECT_EQ(run.child().wait().signal, SIGTERM);
    // Signal 0 delivers nothing and just probes whether the group can be signalled.
    EXPECT_TRUE(run.child().signalGroup(0)) << "the held child keeps its group's id";
    run.makeEnd();
    ASSERT_TRUE(heard.waitFor([&] { return run.readersDone(); })) << "the killed helper let the pipe go";
    run.child().release();
    EXPECT_FALSE(run.child().signalGroup(0));

    Heard lingering;
    ChildRun held(shell("sleep 60 & exit 3"), lingering.output(true));
    // The shell exits at once while `sleep` keeps both pipes open, so the exit alone does not end
    // the reading.
    EXPECT_EQ(held.child().wait().code, 3);
    EXPECT_FALSE(held.readersDone()) << "the helper still holds the pipes";
    held.stopReading();
    ASSERT_TRUE(lingering.waitFor([&] { return held.readersDone(); }));
    held.makeEnd();
    held.child().release();
}

TEST(ChildRun, AProgramThatCannotStartThrowsWithItsErrno) {
    Heard heard;
    try {
        ChildRun run({.program = "/nonexistent/lanternfly-program"}, heard.output(true));
        FAIL() << "it started";
    } catch (const ProcessError& error) {
        EXPECT_EQ(error.code, ENOENT);
    }
    // The constructor itself threw, so no stream was ever reported as ended.
    EXPECT_EQ(heard.ended, 0);
}

}  // namespace
