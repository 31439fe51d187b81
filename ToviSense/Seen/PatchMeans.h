#pragma once
// A coarse fingerprint of a region of a picture: the mean brightness of
// every 8 × 8 block, and the count of blocks that differ between two grids.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviPlatform/Pictures/Picture.h"

namespace ToviSense {

struct PatchMeans {
    static constexpr int block = 8;
    static constexpr float tolerance = 2;

    ToviCore::Rect region;  // clipped to the source, whole pixels
    std::int64_t cols = 0;
    std::int64_t rows = 0;
    std::vector<float> means;  // row by row, 0 to 255

    bool operator==(const PatchMeans&) const = default;

    struct Corners {
        std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    // The region widened to whole pixels and cut to the source; none when nothing is left.
    [[nodiscard]] static std::optional<Corners> clip(const ToviCore::Rect& region, std::int64_t width,
                                                     std::int64_t height);

    // 32-bit pixels, blue byte first, then green, red and one ignored byte.
    [[nodiscard]] static std::optional<PatchMeans> measure(const std::uint8_t* bytes, std::int64_t width,
                                                           std::int64_t height, std::size_t bytesPerRow,
                                                           const ToviCore::Rect& region);
    // A picture in either byte order (screenshots and stream frames alike);
    // the result's region is where the region lies in the whole picture.
    [[nodiscard]] static std::optional<PatchMeans> measure(const ToviPlatform::Picture& picture,
                                                           const ToviCore::Rect& region);

    // Blocks whose means differ by more than the tolerance, over the whole
    // grid or the blocks `area` touches; none when the grids do not match
    // or the area covers no block.
    [[nodiscard]] std::optional<std::int64_t> changedBlocks(const PatchMeans& other,
                                                            const std::optional<ToviCore::Rect>& area = {}) const;
};

}  // namespace ToviSense
