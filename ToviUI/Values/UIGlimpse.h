#pragma once
// A small picture of what the agent captured, with a caption.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ToviPlatform/Desktop/Geometry.h"
#include "ToviPlatform/Pictures/Picture.h"

namespace ToviUI {

// A size in points.
using UIViewSize = ToviPlatform::Size;

struct UIGlimpse {
    std::string id;
    // The decoded, downscaled picture; none when decoding failed.
    std::shared_ptr<const ToviPlatform::Picture> thumbnail;
    std::string caption;

    // Same id, same caption and the very same picture object.
    bool operator==(const UIGlimpse& other) const {
        return id == other.id && caption == other.caption && thumbnail == other.thumbnail;
    }

    // How long the window keeps a glimpse, and the size it is drawn at.
    static constexpr double seconds = 3;
    static constexpr UIViewSize viewSize{132, 99};

    // The longest side a picture of `pixels` needs to fill `view` on a
    // display of scale 2, never more than the picture has; 0 for an empty one.
    [[nodiscard]] static std::int64_t neededLongestSide(std::int64_t pixelWidth, std::int64_t pixelHeight,
                                                        UIViewSize view);
    // The JPEG decoded and scaled for `view`; none when it does not decode.
    [[nodiscard]] static std::shared_ptr<const ToviPlatform::Picture> makeThumbnail(std::string_view data,
                                                                                    UIViewSize view);
};

}  // namespace ToviUI
