#pragma once
// Audio in memory: a format and a buffer of frames in it, one plane per
// channel (or one interleaved plane), of 32-bit floats or 16-bit integers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ToviPlatform/Desktop/AudioCapture.h"

namespace ToviVoice {

using ToviPlatform::AudioSampleType;

struct PCMFormat {
    double sampleRate = 0;
    std::uint32_t channels = 1;
    AudioSampleType sampleType = AudioSampleType::float32;
    bool interleaved = false;
    bool operator==(const PCMFormat&) const = default;
    // 32-bit float, one plane per channel.
    [[nodiscard]] static PCMFormat standard(double sampleRate, std::uint32_t channels = 1) {
        return {.sampleRate = sampleRate, .channels = channels};
    }
};

class PCMBuffer {
public:
    PCMBuffer(PCMFormat format, std::size_t frameCapacity) : format_(format), capacity_(frameCapacity), length_(0) {
        const std::size_t samples = frameCapacity * (format.channels ? format.channels : 1);
        if (format.sampleType == AudioSampleType::int16)
            ints_.assign(samples, 0);
        else
            floats_.assign(samples, 0.0f);
    }

    [[nodiscard]] const PCMFormat& format() const { return format_; }
    [[nodiscard]] std::size_t frameCapacity() const { return capacity_; }
    [[nodiscard]] std::size_t frameLength() const { return length_; }
    void setFrameLength(std::size_t frames) { length_ = frames < capacity_ ? frames : capacity_; }

    // The first sample of a channel and the step between its samples; null
    // when the buffer holds the other sample type.
    [[nodiscard]] float* floatChannel(std::size_t channel) {
        return floats_.empty() ? nullptr : floats_.data() + offset(channel);
    }
    [[nodiscard]] const float* floatChannel(std::size_t channel) const {
        return floats_.empty() ? nullptr : floats_.data() + offset(channel);
    }
    [[nodiscard]] std::int16_t* int16Channel(std::size_t channel) {
        return ints_.empty() ? nullptr : ints_.data() + offset(channel);
    }
    [[nodiscard]] const std::int16_t* int16Channel(std::size_t channel) const {
        return ints_.empty() ? nullptr : ints_.data() + offset(channel);
    }
    [[nodiscard]] std::size_t stride() const { return format_.interleaved ? format_.channels : 1; }

private:
    [[nodiscard]] std::size_t offset(std::size_t channel) const {
        return format_.interleaved ? channel : channel * capacity_;
    }
    PCMFormat format_;
    std::size_t capacity_;
    std::size_t length_;
    std::vector<float> floats_;
    std::vector<std::int16_t> ints_;
};

}  // namespace ToviVoice
