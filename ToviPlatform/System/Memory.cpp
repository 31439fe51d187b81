#include "ToviPlatform/System/Memory.h"

#include <malloc.h>
#include <sys/mman.h>

namespace ToviPlatform {

void handLargeBlocksBack() {
    // A fixed threshold also stops glibc from moving it up as blocks are freed.
    (void)mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;

std::size_t mappedSize(std::size_t size) { return (size + hugePage - 1) / hugePage * hugePage; }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool mapsLargeBlocks = false;
#else
constexpr bool mapsLargeBlocks = true;
#endif

}  // namespace

std::uint8_t* takeLargeBlock(std::size_t size) {
    if (!mapsLargeBlocks || size < hugePage) return nullptr;
    // Mapped one huge page over, then its ends given back, so it starts on a huge page.
    const std::size_t length = mappedSize(size);
    void* at = ::mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(at);
    const std::uintptr_t aligned = (start + hugePage - 1) / hugePage * hugePage;
    if (aligned > start) (void)::munmap(at, aligned - start);
    if (const std::size_t tail = start + hugePage - aligned; tail > 0)
        (void)::munmap(reinterpret_cast<void*>(aligned + length), tail);
    (void)::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<std::uint8_t*>(aligned);
}

void giveLargeBlockBack(std::uint8_t* block, std::size_t size) {
    if (block) (void)::munmap(block, mappedSize(size));
}

}  // namespace ToviPlatform
