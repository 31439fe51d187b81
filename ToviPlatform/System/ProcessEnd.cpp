#include "ToviPlatform/System/ProcessEnd.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace ToviPlatform {

int endProcess(int status) {
#if defined(__SANITIZE_THREAD__)
    return status;
#else
    std::cout.flush();
    std::cerr.flush();
    (void)std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // Exits with the sanitizer's status when it finds a leak.
    __lsan_do_leak_check();
#endif
    ::_exit(status);
#endif
}

}  // namespace ToviPlatform
