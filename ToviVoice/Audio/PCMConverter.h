#pragma once
// Converts buffers from one format to another (rate, channels, sample
// type) with libswresample. Going to one channel from several takes the
// first channel, not a mix.
#include <memory>
#include <optional>

#include "ToviVoice/Audio/PCMBuffer.h"

struct SwrContext;

namespace ToviVoice {

class PCMConverter {
public:
    // None when the two formats cannot be converted.
    [[nodiscard]] static std::unique_ptr<PCMConverter> make(const PCMFormat& from, const PCMFormat& to);
    ~PCMConverter();
    PCMConverter(const PCMConverter&) = delete;
    PCMConverter& operator=(const PCMConverter&) = delete;

    [[nodiscard]] const PCMFormat& output() const { return to_; }
    // The buffer in the output format (capacity: output rate ÷ input rate ×
    // frames + 64); none on any failure. `final` also drains what the
    // converter holds back.
    [[nodiscard]] std::optional<PCMBuffer> convert(const PCMBuffer& input, bool final);

private:
    PCMConverter(const PCMFormat& from, const PCMFormat& to, SwrContext* context);
    PCMFormat from_;
    PCMFormat to_;
    SwrContext* context_;
};

}  // namespace ToviVoice
