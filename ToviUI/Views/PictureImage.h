#pragma once
// A picture of the platform as a Qt image (a copy of its pixels).
#include <QImage>

#include "ToviPlatform/Pictures/Picture.h"

namespace ToviUI {

// A null image for an empty picture.
[[nodiscard]] QImage qimage(const ToviPlatform::Picture& picture);

}  // namespace ToviUI
