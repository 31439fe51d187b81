// Large blocks for pixels: whole huge pages of their own, writable to the
// end, and given back; small ones are left to the heap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ToviPlatform/System/Memory.h"

namespace ToviPlatform {
namespace {

TEST(LargeBlocks, AScreensPixelsGetAMappingOfTheirOwnOnAHugePage) {
    constexpr std::size_t small = std::size_t{1} << 20;
    EXPECT_EQ(takeLargeBlock(small), nullptr) << "too small to gain by a mapping";
    EXPECT_EQ(takeLargeBlock(0), nullptr);

    const std::size_t screen = std::size_t{2880} * 1800 * 4;  // a Retina display's picture
    std::uint8_t* block = takeLargeBlock(screen);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(block, nullptr) << "AddressSanitizer's heap keeps checking the pixels' bounds";
#else
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (std::size_t{2} << 20), 0u);
    EXPECT_EQ(block[0], 0) << "fresh pages are zero";
    std::memset(block, 0xab, screen);
    EXPECT_EQ(block[screen - 1], 0xab);
    giveLargeBlockBack(block, screen);
    // Blocks come and go without running out: a minute of frames at four a second.
    for (int frame = 0; frame < 240; ++frame) {
        std::uint8_t* again = takeLargeBlock(screen);
        ASSERT_NE(again, nullptr) << frame;
        again[screen / 2] = 1;
        giveLargeBlockBack(again, screen);
    }
#endif
    giveLargeBlockBack(nullptr, screen);  // nothing to give back
}

}  // namespace
}  // namespace ToviPlatform
