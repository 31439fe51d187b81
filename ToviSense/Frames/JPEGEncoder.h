#pragma once
// JPEG encoding of looks' pictures.
#include <optional>
#include <string>

#include "ToviPlatform/Pictures/Picture.h"

namespace ToviSense::JPEGEncoder {

// The picture as JPEG at a quality from 0 to 1; nothing when encoding fails.
[[nodiscard]] std::optional<std::string> imageIO(const ToviPlatform::Picture& picture, double quality);

}  // namespace ToviSense::JPEGEncoder
