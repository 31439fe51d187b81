#pragma once
// How a program's heap treats large blocks. Screen pictures are large and
// short-lived: left to glibc, each one freed raises its mmap threshold past
// them, and later ones stay in the heap, which then holds hundreds of
// megabytes it no longer uses. The programs call it early in main.

namespace ToviPlatform {

// Blocks of a megabyte or more are mapped apart and go back to the system when freed.
void handLargeBlocksBack();

}  // namespace ToviPlatform
