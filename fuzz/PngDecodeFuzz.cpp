// libFuzzer target: any bytes through the PNG decoder; a decoded picture is
// whole and survives an encode and decode unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "ToviPlatform/Pictures/PngCodec.h"

// Decodes the input in the pixel order picked by the parity of its length, then sends a picture
// back through the encoder and decoder, or checks that an error has a reason.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ToviPlatform;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const DecodedPicture result = Png::decode(bytes, size % 2 ? PixelOrder::rgba : PixelOrder::bgra);
    if (const auto* picture = std::get_if<Picture>(&result)) {
        if (picture->empty()) std::abort();
        // Limits the round trip to 250,000 pixels, such as 500 by 500; the width is widened first
        // so the product is computed in 64 bits.
        if (static_cast<std::int64_t>(picture->width()) * picture->height() <= 250'000) {
            const auto again = Png::encode(*picture);
            if (!again) std::abort();
            // Uses the first picture's own order, since another would swap channels and spoil the
            // comparison.
            const DecodedPicture back = Png::decode(*again, picture->order());
            const auto* same = std::get_if<Picture>(&back);
            if (!same || !(*same == *picture)) std::abort();
        }
    } else if (std::get<PictureError>(result).reason.empty()) {
        std::abort();
    }
    return 0;
}
