#pragma once
// Whether a benchmark fails past its time bounds. A measured run on a quiet
// machine (TOVI_BENCH_BOUNDS=check) does; the smoke pass beside the tests'
// load, whose figures mean little, only reports them.
#include <cstdlib>
#include <string_view>

namespace Bench {

[[nodiscard]] inline bool boundsChecked() {
    const char* asked = std::getenv("TOVI_BENCH_BOUNDS");
    return asked && std::string_view(asked) == "check";
}

}  // namespace Bench
