// libFuzzer target: whatever a microphone delivers, classified. The first
// bytes choose the rate, channels and block size; the rest are 16-bit
// samples. Confidences stay within [0, 1] and windows keep their cadence.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ToviPlatform/Linux/SnapClassifier.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static const double rates[] = {8000, 16000, 22050, 44100, 48000, 96000};
    const double rate = rates[data[0] % 6];
    const std::uint32_t channels = 1 + data[1] % 2;
    const std::size_t block = 1 + data[2] * 37u;
    std::vector<float> samples;
    for (std::size_t i = 3; i + 1 < size; i += 2)
        samples.push_back(static_cast<float>(static_cast<std::int16_t>(data[i] | (data[i + 1] << 8))) / 32768.0f);
    // Short inputs reach a whole window by repeating.
    while (!samples.empty() && samples.size() < static_cast<std::size_t>(rate * channels * 1.5))
        samples.insert(samples.end(), samples.begin(), samples.end());
    samples.resize(samples.size() / channels * channels);
    double lastEnd = 0;
    auto analysis = ToviPlatform::Linux::makeSoundClassification()->start(
        {.sampleRate = rate, .channels = channels, .onWindow = [&](const ToviPlatform::SoundWindow& window) {
             if (window.endSeconds <= lastEnd) std::abort();
             lastEnd = window.endSeconds;
             for (const auto& [label, value] : window.confidences)
                 if (!(value >= 0 && value <= 1)) std::abort();
         }});
    const std::size_t frames = samples.size() / channels;
    for (std::size_t at = 0; at < frames; at += block)
        analysis->analyze(samples.data() + at * channels, std::min(block, frames - at));
    analysis->finish();
    return 0;
}
