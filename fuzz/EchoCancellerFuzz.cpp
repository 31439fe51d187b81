// The echo canceller on whatever a sound server might hand over: any
// samples (not finite, out of range), any block sizes on either end. What
// comes back is finite, within range, and whole frames of the near end.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ToviPlatform/Linux/EchoCanceller.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int rate = (data[0] & 1) ? 48000 : 16000;
    ToviPlatform::Linux::EchoCanceller canceller(rate);
    std::size_t at = 1;
    std::size_t nearIn = 0;
    std::vector<float> out;
    std::vector<float> block;
    while (at + 2 <= size) {
        const bool far = data[at] & 1;
        const std::size_t want = (static_cast<std::size_t>(data[at + 1]) << 2) + (data[at] >> 1);
        at += 2;
        const std::size_t count = std::min(want, (size - at) / 4);
        block.resize(count);
        if (count) std::memcpy(block.data(), data + at, count * 4);
        at += count * 4;
        if (far) {
            canceller.far(block.data(), count);
        } else {
            canceller.near(block.data(), count, out);
            nearIn += count;
        }
    }
    const std::size_t frame = canceller.frameSamples();
    if (out.size() != nearIn / frame * frame) std::abort();
    for (const float sample : out)
        if (!std::isfinite(sample) || std::fabs(sample) > 1.0f) std::abort();
    return 0;
}
