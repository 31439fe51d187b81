#pragma once
// The camera facility: one picture from the built-in camera. A back-end
// without a camera throws CameraMissing, one without the person's
// permission CameraDenied; the caller words them for the person.
#include <stdexcept>
#include <string>

#include "ToviPlatform/Pictures/Picture.h"

namespace ToviPlatform {

class CameraError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CameraMissing : public CameraError {
public:
    CameraMissing() : CameraError("there is no camera") {}
};

class CameraDenied : public CameraError {
public:
    CameraDenied() : CameraError("camera use is not allowed") {}
};

struct CameraPicture {
    Picture picture;
    double time = 0;  // Timebase seconds when it was taken
};

class Camera {
public:
    virtual ~Camera() = default;
    [[nodiscard]] virtual bool hasCamera() const = 0;
    // Throws CameraMissing (no camera) or CameraDenied (camera use not allowed).
    [[nodiscard]] virtual CameraPicture takePicture() = 0;
};

// A back-end without a camera.
class NoCamera : public Camera {
public:
    [[nodiscard]] bool hasCamera() const override { return false; }
    [[nodiscard]] CameraPicture takePicture() override { throw CameraMissing(); }
};

}  // namespace ToviPlatform
