// libFuzzer target: the cutting and cleaning of a screen's pixels before
// text is read (blocks of one background, bands, contrast, frames, rules),
// over a grey picture whose size and pixels come from the input. Whatever
// comes in, every block, band and frame inside lies within the picture,
// and a cleaned block keeps its size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ToviPlatform/Vision/TextBlocks.h"

namespace {

using namespace ToviPlatform;
using namespace ToviPlatform::Vision;

bool within(const PixelRect& r, std::int64_t width, std::int64_t height) {
    return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.x + r.width <= width && r.y + r.height <= height;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int width = 1 + data[0] % 160;
    const int height = std::clamp(int((size - 2) / std::size_t(width)), 1, 160);
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height), 255);
    for (std::size_t i = 0; i < pixels.size() && i + 2 < size; ++i) pixels[i] = data[i + 2];
    const GreyPicture grey{pixels.data(), width, height};
    const bool trimmed = (data[1] & 1) != 0;
    const int gap = 1 + data[1] / 8;

    for (const PixelRect& block :
         textBlocks(grey, {0, 0, width, height}, {.rowGap = gap, .columnGap = 2 * gap, .withinTrimmed = trimmed})) {
        if (!within(block, width, height)) std::abort();
        for (const PixelRect& band : textBands(grey, block, 1 + gap)) {
            if (!within(band, width, height) || band.x != block.x || band.width != block.width) std::abort();
        }
        for (const int ink : {32, 12}) {
            NormalisedBlock clean = normalisedBlock(grey, block, 3, ink);
            if (clean.pixels.empty()) continue;
            if (clean.width != block.width + 6 || clean.height != block.height + 6 ||
                clean.pixels.size() != std::size_t(clean.width) * std::size_t(clean.height))
                std::abort();
            for (const PixelRect& inside : eraseFrames(clean, 18))
                if (!within(inside, clean.width, clean.height)) std::abort();
            eraseRules(clean, 48, 4);
            if (clean.pixels.size() != std::size_t(clean.width) * std::size_t(clean.height)) std::abort();
            if (lineHeight(clean) > clean.height) std::abort();
            if (auto box = inkBox(clean); box && !within(*box, clean.width, clean.height)) std::abort();
            const NormalisedBlock larger = enlarged(clean, 1.5);
            if (larger.pixels.size() != std::size_t(larger.width) * std::size_t(larger.height)) std::abort();
        }
    }
    return 0;
}
