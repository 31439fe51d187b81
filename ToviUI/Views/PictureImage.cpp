#include "ToviUI/Views/PictureImage.h"

namespace ToviUI {

QImage qimage(const ToviPlatform::Picture& picture) {
    if (picture.empty()) return {};
    const auto ordered = picture.order() == ToviPlatform::PixelOrder::bgra
                             ? ToviPlatform::Picture()
                             : picture.inOrder(ToviPlatform::PixelOrder::bgra);
    const auto& bgra = ordered.empty() ? picture : ordered;
    // B, G, R, A bytes are ARGB32 words on this little-endian host; the
    // alpha is straight.
    const QImage image(bgra.data(), bgra.width(), bgra.height(), static_cast<qsizetype>(bgra.stride()),
                       QImage::Format_ARGB32);
    return image.copy();
}

}  // namespace ToviUI
