#pragma once
// The camera facility: one picture from the built-in camera. A back-end
// without a camera, or without the person's permission, throws CameraError
// with the sentence to show.
#include <stdexcept>
#include <string>

#include "ToviPlatform/Pictures/Picture.h"

namespace ToviPlatform {

class CameraError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace CameraSentences {
inline constexpr const char* noCamera = "This copy of Lanternfly cannot look through the camera. Tell the person.";
inline constexpr const char* noPicture = "The camera did not give a picture.";
inline constexpr const char* notAllowed =
    "Lanternfly is not allowed to use the camera. The person can allow it in System Settings, Privacy & Security, "
    "Camera.";
}  // namespace CameraSentences

struct CameraPicture {
    Picture picture;
    double time = 0;  // Timebase seconds when it was taken
};

class Camera {
public:
    virtual ~Camera() = default;
    [[nodiscard]] virtual bool hasCamera() const = 0;
    // Throws CameraError (no camera, camera access denied, no picture).
    [[nodiscard]] virtual CameraPicture takePicture() = 0;
};

// A back-end without a camera.
class NoCamera : public Camera {
public:
    [[nodiscard]] bool hasCamera() const override { return false; }
    [[nodiscard]] CameraPicture takePicture() override { throw CameraError(CameraSentences::noCamera); }
};

}  // namespace ToviPlatform
