#include "ToviPlatform/System/Memory.h"

#include <malloc.h>

namespace ToviPlatform {

void handLargeBlocksBack() {
    // A fixed threshold also stops glibc from moving it up as blocks are freed.
    (void)mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

}  // namespace ToviPlatform
