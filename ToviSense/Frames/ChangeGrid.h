#pragma once
// A 32 × 20 grid of mean brightness over a whole frame, and how many of its
// cells changed between two frames. Every second pixel of every second row
// is sampled, which is plenty for cells of tens of pixels.
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

#include "ToviPlatform/Pictures/Picture.h"

namespace ToviSense {

struct ChangeGrid {
    static constexpr int cols = 32;
    static constexpr int rows = 20;
    static constexpr float tolerance = 2;

    int width = 0;  // of the frame measured
    int height = 0;
    std::array<float, cols * rows> means{};

    // None for an empty picture.
    [[nodiscard]] static std::optional<ChangeGrid> measure(const ToviPlatform::Picture& frame);
    using CellMask = std::bitset<cols * rows>;  // row by row from the top left

    // Cells whose means differ by more than the tolerance; every cell when the frame sizes differ.
    [[nodiscard]] std::int64_t changedCells(const ChangeGrid& other) const;
    [[nodiscard]] CellMask changedMask(const ChangeGrid& other) const;
};

}  // namespace ToviSense
