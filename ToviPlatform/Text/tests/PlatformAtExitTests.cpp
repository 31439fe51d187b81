#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/System/Dispatch.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviTesting/BoundedWaits.h"

using ToviPlatform::ThreadPool;

// Detached jobs may still run while the process exits: what the platform
// shares between jobs must outlive every static object made after it.
TEST(DispatchThreadPoolDeathTest, DetachedJobsMayUseThePlatformWhileTheProcessExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static ToviTesting::Latch go(1);
            static ToviTesting::Latch done(1);
            // Made before the shared helpers are first used, so destroyed after them.
            struct ReleaseAtExit {
                ~ReleaseAtExit() {
                    go.countDown();
                    if (!done.wait()) std::_Exit(3);
                }
            };
            static ReleaseAtExit releaseAtExit;
            static ThreadPool* pool = new ThreadPool(1, "tovi.test.exit");
            auto useThePlatform = [] {
                if (ToviPlatform::Text::clusterCount("e\u0301\r\n") != 2) std::_Exit(4);
                const ToviPlatform::TimeZone zone = ToviPlatform::TimeZone::current();
                if (ToviPlatform::Dates::formatSkeleton(ToviPlatform::Date{0}, "yMd", zone).empty()) std::_Exit(4);
                throw std::runtime_error("a job that fails is logged");
            };
            ToviTesting::Latch warm(1);
            pool->post(useThePlatform);
            pool->post([&] { warm.countDown(); });
            if (!warm.wait()) std::_Exit(5);
            pool->post([=] {
                if (go.wait()) useThePlatform();
            });
            pool->post([] { done.countDown(); });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
