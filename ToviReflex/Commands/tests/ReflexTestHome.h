#pragma once
// The command readers read the home folder once; every test binary of this
// component sees the same one, set before any test runs.
#include <cstdlib>

namespace ReflexTest {

inline const bool kHomeSet = [] {
    ::setenv("HOME", "/Users/Tester", 1);
    return true;
}();

}  // namespace ReflexTest
