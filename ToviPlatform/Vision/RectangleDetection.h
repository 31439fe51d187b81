#pragma once
// Finds rectangular shapes in a picture (a sheet of paper held up to a
// camera, a card, a panel): bright areas on a darker ground or the reverse,
// whose outline is close to a quadrilateral with near-right corners.
#include <vector>

#include "ToviPlatform/Pictures/Canvas.h"
#include "ToviPlatform/Pictures/Picture.h"

namespace ToviPlatform::Vision {

struct RectangleRequest {
    double minimumSize = 0.2;         // shorter side as a share of the picture's shorter side
    double minimumAspectRatio = 0.5;  // shorter over longer side
    double maximumAspectRatio = 1.0;
    double quadratureTolerance = 30;  // degrees a corner may differ from a right angle
    double minimumConfidence = 0;
    int maximumObservations = 1;  // 0: all
};

struct DetectedRectangle {
    // Corners in the picture's pixels, top-left origin.
    DrawPoint topLeft, topRight, bottomRight, bottomLeft;
    DrawRect boundingBox;
    double confidence = 0;  // 0 to 1: how closely the shape and its quadrilateral agree in area
};

// Largest first. Time grows linearly with the picture (it is read at most
// 320 pixels on its longer side).
[[nodiscard]] std::vector<DetectedRectangle> detectRectangles(const Picture& picture,
                                                              const RectangleRequest& request = {});

}  // namespace ToviPlatform::Vision
