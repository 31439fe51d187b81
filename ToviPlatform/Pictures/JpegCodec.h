#pragma once
// JPEG encoding and decoding (libjpeg-turbo).
#include <optional>
#include <string>
#include <string_view>

#include "ToviPlatform/Pictures/Picture.h"

namespace ToviPlatform::Jpeg {

// Encodes at a quality from 0 (smallest) to 1 (best), clamped to that range;
// colour is subsampled 4:2:0 and alpha dropped. Nothing for an empty picture
// or when the encoder fails.
[[nodiscard]] std::optional<std::string> encode(const Picture& picture, double quality);

// Decodes to an opaque picture in the given order. Damaged data, a
// progressive file with too many scans, a colour space the decoder cannot
// turn into RGB or more than maxPicturePixels give a PictureError.
[[nodiscard]] DecodedPicture decode(std::string_view bytes, PixelOrder order = PixelOrder::bgra);
// Decodes at the smallest of the decoder's own reductions (1/8, 1/4, 3/8, 1/2, …)
// whose longer edge is still at least `minEdge`: far quicker for thumbnails.
[[nodiscard]] DecodedPicture decodeReduced(std::string_view bytes, std::int64_t minEdge,
                                           PixelOrder order = PixelOrder::bgra);

}  // namespace ToviPlatform::Jpeg
