#pragma once
// Paints a display's look into pixels with cairo, in DejaVu Sans, at the
// display's backing scale. The same look always gives the same pixels.
#include "ToviPlatform/Pictures/Picture.h"
#include "ToviSim/Render/DisplayLook.h"

namespace ToviSim::Render {

// A picture of frame.width × scale by frame.height × scale pixels (rounded).
[[nodiscard]] Picture paint(const DisplayLook& display);

// The elements' drawing alone, into an existing canvas whose units are
// global points (used by paint for each window).
void paintElement(Canvas& canvas, const ElementLook& element, bool windowIsKey);

}  // namespace ToviSim::Render
