#pragma once
// An MP4 file of H.264 video (FFmpeg's libavformat and libavcodec): frames
// of one size at a fixed rate, each converted from the picture's pixels to
// YUV 4:2:0. Nothing is valid until finish() has written the trailer.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "ToviPlatform/Pictures/Picture.h"

namespace ToviSense {

class Mp4Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Mp4Writer {
public:
    struct Format {
        int width = 0;  // made even, at least 2
        int height = 0;
        int framesPerSecond = 15;
    };

    // Creates the file; throws Mp4Error when it or the encoder cannot be made.
    Mp4Writer(const std::filesystem::path& path, Format format);
    ~Mp4Writer();  // without finish(), the file is left incomplete
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    [[nodiscard]] int width() const;
    [[nodiscard]] int height() const;

    // Adds the picture as the frame at `index` (frames of the rate, from 0,
    // rising); a picture of another size is scaled. Throws Mp4Error.
    void add(const ToviPlatform::Picture& picture, std::int64_t index);
    // Flushes the encoder and writes the trailer. Throws Mp4Error.
    void finish();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace ToviSense
