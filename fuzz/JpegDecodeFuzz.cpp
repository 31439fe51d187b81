// libFuzzer target: any bytes through the JPEG decoder; a decoded picture is
// whole and encodes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "ToviPlatform/Pictures/JpegCodec.h"

// The parity of the input's length picks the pixel order, so both are reached. The decoder's
// answer then takes one of two paths: a picture is checked for its size and encoded again, an
// error must carry a reason.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ToviPlatform;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const DecodedPicture result = Jpeg::decode(bytes, size % 2 ? PixelOrder::rgba : PixelOrder::bgra);
    if (const auto* picture = std::get_if<Picture>(&result)) {
        if (picture->empty() || static_cast<std::int64_t>(picture->width()) * picture->height() > maxPicturePixels) {
            std::abort();
        }
        // Caps the encoding work per input: 1000 by 1000 is still encoded, 1001 by 1000 is not.
        if (static_cast<std::int64_t>(picture->width()) * picture->height() <= 1'000'000 &&
            !Jpeg::encode(*picture, 0.5)) {
            std::abort();
        }
    } else if (std::get<PictureError>(result).reason.empty()) {
        std::abort();
    }
    return 0;
}
