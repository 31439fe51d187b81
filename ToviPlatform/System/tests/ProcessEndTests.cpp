#include "ToviPlatform/System/ProcessEnd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// What the program wrote is written, and nothing registered for the
// ordinary exit runs: a static object's teardown there could wait for a
// thread that lives as long as the process, or race with it.
TEST(ProcessEndDeathTest, EndsWithTheStatusItsStreamsFlushedAndNoExitHandlerRun) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under ThreadSanitizer the process ends the ordinary way, for its report";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Held in the stream's buffer until it is flushed.
            (void)std::setvbuf(stderr, nullptr, _IOFBF, 1024);
            (void)std::fputs("the last line", stderr);
            (void)std::atexit([] { (void)std::fputs(", then an exit handler", stderr); });
            (void)ToviPlatform::endProcess(3);
        },
        testing::ExitedWithCode(3), "^the last line$");
}

}  // namespace
