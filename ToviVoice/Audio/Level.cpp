/*
 * Sums squares in double over whichever sample type the buffer offers, int16 before float; an
 * empty buffer or one with neither gives 0.
 */
#include "ToviVoice/Audio/Level.h"

#include <cmath>

namespace ToviVoice::Level {

float rms(const PCMBuffer& buffer) {
    const std::size_t n = buffer.frameLength();
    if (n == 0) return 0;
    const std::size_t stride = buffer.stride();
    double sum = 0;
    if (const auto* ints = buffer.int16Channel(0)) {
        for (std::size_t i = 0; i < n; ++i) {
            // Puts int16 on the float scale: 16384 becomes 0.5.
            const double s = static_cast<double>(ints[i * stride]) / 32768.0;
            sum += s * s;
        }
    } else if (const auto* floats = buffer.floatChannel(0)) {
        for (std::size_t i = 0; i < n; ++i) {
            // A single NaN would otherwise turn the whole sum into NaN.
            const double s = std::isfinite(floats[i * stride]) ? floats[i * stride] : 0.0;
            sum += s * s;
        }
    } else {
        return 0;
    }
    return static_cast<float>(std::sqrt(sum / static_cast<double>(n)));
}

}  // namespace ToviVoice::Level
