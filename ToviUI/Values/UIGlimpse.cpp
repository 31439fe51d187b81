/*
 * Turns JPEG data into a thumbnail just large enough to fill a view at two pixels per point.
 * makeThumbnail decodes, asks neededLongestSide for the target and scales both edges by the same
 * ratio, giving null when a step fails.
 */
#include "ToviUI/Values/UIGlimpse.h"

#include <algorithm>
#include <cmath>

#include "ToviPlatform/Pictures/JpegCodec.h"

namespace ToviUI {

std::int64_t UIGlimpse::neededLongestSide(std::int64_t pixelWidth, std::int64_t pixelHeight, UIViewSize view) {
    if (pixelWidth <= 0 || pixelHeight <= 0) return 0;
    const std::int64_t longest = std::max(pixelWidth, pixelHeight);
    // The larger ratio makes the picture cover the view in both directions. For 1366×768 in 132×99
    // the ratios are about 0.193 and 0.258, so the longest side becomes 353.
    const double scale =
        std::max(2 * view.width / static_cast<double>(pixelWidth), 2 * view.height / static_cast<double>(pixelHeight));
    const double needed = std::ceil(static_cast<double>(longest) * scale);
    return needed >= static_cast<double>(longest) ? longest : static_cast<std::int64_t>(needed);
}

std::shared_ptr<const ToviPlatform::Picture> UIGlimpse::makeThumbnail(std::string_view data, UIViewSize view) {
    if (data.empty()) return nullptr;
    auto decoded = ToviPlatform::Jpeg::decode(data);
    auto* picture = std::get_if<ToviPlatform::Picture>(&decoded);
    if (!picture || picture->empty()) return nullptr;
    const std::int64_t width = picture->width();
    const std::int64_t height = picture->height();
    const std::int64_t longest = std::max(width, height);
    const std::int64_t side = neededLongestSide(width, height, view);
    if (side <= 0) return nullptr;
    // Already small enough, so the decoded picture is moved out unscaled.
    if (side >= longest) return std::make_shared<const ToviPlatform::Picture>(std::move(*picture));
    const auto fit = [&](std::int64_t edge) {
        // Keeps the proportions: with side 353, a height of 768 becomes 198. The minimum of 1
        // stops an edge from rounding to 0.
        return std::max<std::int64_t>(1, std::llround(static_cast<double>(edge * side) / static_cast<double>(longest)));
    };
    auto scaled = picture->scaled(fit(width), fit(height));
    if (!scaled) return nullptr;
    return std::make_shared<const ToviPlatform::Picture>(std::move(*scaled));
}

}  // namespace ToviUI
