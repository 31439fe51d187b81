#pragma once
// The simulated camera's view: a sheet of paper with lines of text held in
// front of the camera, on a darker room background.
#include <string>
#include <vector>

#include "ToviPlatform/Pictures/Picture.h"

namespace ToviSim {
// The simulation is written in the platform's own vocabulary.
using namespace ToviPlatform;
}  // namespace ToviSim

namespace ToviSim::Render {

struct CameraPageLook {
    int width = 1280;  // pixels of the camera picture
    int height = 720;
    std::vector<std::string> lines;  // the page's text, top to bottom
    double tiltDegrees = 0;          // the page turned about its centre
    double pageShare = 0.62;         // page height as a share of the picture height
};

[[nodiscard]] Picture paintCameraPage(const CameraPageLook& look);

}  // namespace ToviSim::Render
