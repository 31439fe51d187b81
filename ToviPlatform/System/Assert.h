#pragma once
// TOVI_ASSERT(condition): an invariant the code relies on without handling
// its failure. Checked in builds without NDEBUG (dev, tsan), where a broken
// invariant stops the process with its place; compiled out in release.
#include <cstdio>
#include <cstdlib>

namespace ToviPlatform::detail {

[[noreturn]] inline void assertionFailed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}

}  // namespace ToviPlatform::detail

#ifdef NDEBUG
#define TOVI_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#else
#define TOVI_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : ::ToviPlatform::detail::assertionFailed(#condition, __FILE__, __LINE__))
#endif
