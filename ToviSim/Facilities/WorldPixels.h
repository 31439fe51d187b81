#pragma once
// The simulated desktop's pixel facilities: screen capture and the camera
// over the live world, and the on-device text recogniser.
#include <memory>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/Camera.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/TextRecognizer.h"
#include "ToviSim/World/Scene.h"

namespace ToviSim {

class World;

struct PixelFacilities {
    std::shared_ptr<ScreenCapture> capture;
    std::shared_ptr<TextRecognizer> recognizer;
    std::shared_ptr<Camera> camera;
};

[[nodiscard]] PixelFacilities pixelFacilities(const std::shared_ptr<World>& world);

// The world as it is now, in scene form (running apps, their open windows
// with current values, focus, selection and disclosure, open menus, the
// cursor), its window keys front to back and, when asked, the key of the
// window the keys go to (empty: none). Takes the world's lock.
[[nodiscard]] Scene worldSnapshot(World& world, std::vector<std::string>& frontToBack,
                                  std::string* keyWindow = nullptr);

}  // namespace ToviSim
