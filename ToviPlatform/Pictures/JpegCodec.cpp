/*
 * Compresses pictures to JPEG strings and decompresses JPEG bytes into pictures through the
 * TurboJPEG API. Both decoding entry points share one routine, which reads the header, checks the
 * size, may pick a smaller output size and then decompresses straight into a Picture's own buffer.
 * Each call creates its own handle, so no codec state passes from one call to the next.
 */
#include "ToviPlatform/Pictures/JpegCodec.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ToviPlatform::Jpeg {

namespace {

struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

int pixelFormat(PixelOrder order) { return order == PixelOrder::bgra ? TJPF_BGRA : TJPF_RGBA; }

// The text belongs to the library, so it is copied into a string while the handle still lives.
std::string errorText(void* handle) {
    const char* text = tjGetErrorStr2(handle);
    return text ? text : "unknown JPEG error";
}

}  // namespace

std::optional<std::string> encode(const Picture& picture, double quality) {
    if (picture.empty()) return std::nullopt;
    // clamp would pass a NaN through, and rounding one to an integer gives no defined value.
    if (std::isnan(quality)) quality = 0;
    // TurboJPEG takes 1 to 100: 0.856 becomes 86, and 0 is lifted to 1.
    const int q = static_cast<int>(std::clamp(std::lround(std::clamp(quality, 0.0, 1.0) * 100), 1L, 100L));
    Handle handle(tjInitCompress());
    if (!handle) return std::nullopt;
    // Starting from null lets the library allocate the output; the bytes are copied into the
    // string before tjFree releases them.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int failed =
        tjCompress2(handle.get(), picture.data(), picture.width(), static_cast<int>(picture.stride()), picture.height(),
                    pixelFormat(picture.order()), &out, &size, TJSAMP_420, q, TJFLAG_FASTDCT);
    std::optional<std::string> result;
    if (!failed && out) result.emplace(reinterpret_cast<const char*>(out), size);
    tjFree(out);
    return result;
}

namespace {

DecodedPicture decodeAt(std::string_view bytes, PixelOrder order, std::optional<std::int64_t> minEdge) {
    if (bytes.empty()) return PictureError{"no JPEG data"};
    Handle handle(tjInitDecompress());
    if (!handle) return PictureError{"the JPEG decoder could not start"};
    auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsampling = 0, colourSpace = 0;
    if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colourSpace) != 0) {
        return PictureError{errorText(handle.get())};
    }
    if (width <= 0 || height <= 0) return PictureError{"JPEG without pixels"};
    // Widened first because two JPEG sides of up to 65535 can overflow an int product. The limit
    // applies to the full size even when a reduction follows.
    if (static_cast<std::int64_t>(width) * height > maxPicturePixels) return PictureError{"JPEG too large"};
    int outWidth = width, outHeight = height;
    if (minEdge) {
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        for (int i = 0; factors && i < count; ++i) {
            const tjscalingfactor f = factors[i];
            if (f.num >= f.denom) continue;  // only reductions
            const int w = TJSCALED(width, f), h = TJSCALED(height, f);
            // Keeps the smallest area that still qualifies, whatever the order of the factors. For
            // 4000 × 3000 and minEdge 600, 1/8 gives 500 × 375 and is refused, so 1/4 wins with
            // 1000 × 750. If nothing qualifies, the full size stays.
            if (std::max(w, h) >= *minEdge && w * static_cast<std::int64_t>(h) < outWidth * std::int64_t(outHeight)) {
                outWidth = w;
                outHeight = h;
            }
        }
    }
    Picture picture(outWidth, outHeight, Colour::black(), order);
    // Scans are limited so a crafted progressive file cannot take quadratic time.
    const int failed =
        tjDecompress2(handle.get(), data, size, picture.data(), outWidth, static_cast<int>(picture.stride()), outHeight,
                      pixelFormat(order), TJFLAG_LIMITSCANS);
    // A warning (a truncated file, say) still leaves a complete picture.
    if (failed && tjGetErrorCode(handle.get()) != TJERR_WARNING) return PictureError{errorText(handle.get())};
    return picture;
}

}  // namespace

DecodedPicture decode(std::string_view bytes, PixelOrder order) { return decodeAt(bytes, order, std::nullopt); }

DecodedPicture decodeReduced(std::string_view bytes, std::int64_t minEdge, PixelOrder order) {
    return decodeAt(bytes, order, minEdge);
}

}  // namespace ToviPlatform::Jpeg
