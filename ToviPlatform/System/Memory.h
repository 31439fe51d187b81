#pragma once
// How a program's heap treats large blocks. Screen pictures are large and
// short-lived: left to glibc, each one freed raises its mmap threshold past
// them, and later ones stay in the heap, which then holds hundreds of
// megabytes it no longer uses. The programs set that policy early in main;
// pictures take their pixels' blocks from the system directly.

#include <cstddef>
#include <cstdint>

namespace ToviPlatform {

// Blocks of a megabyte or more are mapped apart and go back to the system
// when freed. The programs call it early in main.
void handLargeBlocksBack();

// A block for a screen's pixels (megabytes): mapped apart in huge pages
// where the system lends them, so filling it costs a few page faults rather
// than thousands, and unmapped when given back. Null for a block too small
// to gain by it, or when the mapping fails (or under AddressSanitizer, whose
// heap checks bounds): the caller takes ordinary memory then.
[[nodiscard]] std::uint8_t* takeLargeBlock(std::size_t size);
void giveLargeBlockBack(std::uint8_t* block, std::size_t size);

}  // namespace ToviPlatform
