#pragma once
// The processor time this process has used, all its threads together: the
// benchmarks' share of a core while something stands idle.
#include <time.h>

namespace Bench {

inline double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace Bench
