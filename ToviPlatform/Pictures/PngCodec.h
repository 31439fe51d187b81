#pragma once
// PNG encoding and decoding (libpng).
#include <optional>
#include <string>
#include <string_view>

#include "ToviPlatform/Pictures/Picture.h"

namespace ToviPlatform::Png {

// Encodes with the alpha channel (8 bits per channel). Nothing for an empty
// picture or when the encoder fails.
[[nodiscard]] std::optional<std::string> encode(const Picture& picture);

// Decodes any PNG (palette, grey, 16-bit, interlaced) to 8-bit channels with
// straight alpha. Damaged data or more than maxPicturePixels give a PictureError.
[[nodiscard]] DecodedPicture decode(std::string_view bytes, PixelOrder order = PixelOrder::bgra);

}  // namespace ToviPlatform::Png
