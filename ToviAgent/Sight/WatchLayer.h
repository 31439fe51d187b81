#pragma once
// What changed on screen between two looks, as the next look tells it: a
// text of the screen stream's changes, whether two looks show the same view,
// the rectangle to crop a picture to the changed area, the secure fields to
// black out in it and the note that comes with such a crop.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Screen/MediaRecords.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent::WatchLayer {

[[nodiscard]] std::string describe(const ToviCore::ScreenChanges& changes, const ToviCore::ScreenMap& map);
// The same app, window title, display frame and picture size.
[[nodiscard]] bool sameView(const ToviCore::Observation* previous, const ToviCore::Observation& current);
// The changed regions (picture pixels) with a margin, at least 160 pixels a
// side where the picture allows; none when that covers more than maxFraction.
[[nodiscard]] std::optional<ToviCore::Rect> cropRect(const std::vector<ToviCore::Rect>& regions, std::int64_t width,
                                                     std::int64_t height, double maxFraction);
// The frames of the look's secure fields, grown by 2 on every side: those
// listed and those of every window the picture had painted black.
[[nodiscard]] std::vector<ToviCore::Rect> secureMask(const ToviCore::Observation& observation);
[[nodiscard]] std::string cropNote(const ToviCore::Rect& rect);

}  // namespace ToviAgent::WatchLayer
