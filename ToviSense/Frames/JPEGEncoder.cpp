/*
 * Hands the picture and quality on to the platform layer's JPEG codec, nothing more.
 */
#include "ToviSense/Frames/JPEGEncoder.h"

#include "ToviPlatform/Pictures/JpegCodec.h"

namespace ToviSense::JPEGEncoder {

std::optional<std::string> imageIO(const ToviPlatform::Picture& picture, double quality) {
    return ToviPlatform::Jpeg::encode(picture, quality);
}

}  // namespace ToviSense::JPEGEncoder
