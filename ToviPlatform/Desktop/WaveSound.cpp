/*
 * Turns WAV bytes into a WaveSound and back, with no state kept between calls. The reader walks
 * the chunks from the front, remembers the format it finds and returns at the first data chunk, so
 * the format has to come before the samples. The writer puts out one fixed layout, a 44-byte
 * header followed by the samples as they are.
 */
#include "ToviPlatform/Desktop/WaveSound.h"

#include <algorithm>

namespace ToviPlatform {
namespace {

// The caller checks that all four bytes exist. Going through unsigned char keeps a byte of 0x80 or
// more from sign-extending over the higher ones.
std::uint32_t le32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t le16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

}  // namespace

std::optional<WaveSound> readWaveSound(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return std::nullopt;
    std::optional<WaveSound> format;
    std::size_t at = 12;
    // Chunks in turn, each padded to an even size; one step per chunk.
    while (at + 8 <= bytes.size()) {
        const std::string_view id = bytes.substr(at, 4);
        const std::uint64_t size = le32(bytes, at + 4);
        const std::size_t body = at + 8;
        const std::size_t available = bytes.size() - body;
        if (id == "fmt ") {
            if (size < 16 || available < 16) return std::nullopt;
            const std::uint16_t tag = le16(bytes, body);
            const std::uint16_t channels = le16(bytes, body + 2);
            const std::uint32_t rate = le32(bytes, body + 4);
            const std::uint16_t bits = le16(bytes, body + 14);
            // The subformat is read at offset 24, so the chunk must both declare and hold 40 bytes
            // first.
            const bool pcm = tag == 1 || (tag == 0xFFFE && size >= 40 && available >= 40 &&
                                          le16(bytes, body + 24) == 1);  // extensible, PCM subformat
            if (!pcm || bits != 16 || channels < 1 || channels > 8 || rate < 1 || rate > 384000) return std::nullopt;
            format = WaveSound{.sampleRate = rate, .channels = channels};
        } else if (id == "data") {
            if (!format) return std::nullopt;
            // Stereo, 10 bytes declared but 7 present: length is 7, and 7 - 7 % 4 keeps 4 bytes,
            // one whole frame.
            const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(size, available));
            const std::size_t frameBytes = 2u * format->channels;
            format->samples.assign(bytes.substr(body, length - length % frameBytes));
            return format;
        }
        // Only a data chunk may be cut short. This also bounds the step below.
        if (size > available) return std::nullopt;
        // A 5-byte body advances 6. A missing last pad byte leaves `at` one past the end, which
        // the loop test handles.
        at = body + static_cast<std::size_t>(size) + (size & 1);
    }
    return std::nullopt;
}

std::string writeWaveSound(const WaveSound& sound) {
    const auto put = [](std::string& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const auto size = static_cast<std::uint32_t>(sound.samples.size());
    std::string out = "RIFF";
    // The 44 header bytes less the first 8: 100 sample bytes give 136.
    put(out, 36 + size, 4);
    out += "WAVEfmt ";
    put(out, 16, 4);
    put(out, 1, 2);  // PCM
    put(out, sound.channels, 2);
    put(out, sound.sampleRate, 4);
    // Bytes per second: 48000 Hz stereo gives 192000.
    put(out, sound.sampleRate * 2u * sound.channels, 4);
    put(out, 2u * sound.channels, 2);
    put(out, 16, 2);
    out += "data";
    put(out, size, 4);
    return out + sound.samples;
}

}  // namespace ToviPlatform
