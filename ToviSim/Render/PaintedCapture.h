#pragma once
// Screen capture and camera over painted looks: what a simulated desktop
// serves. The looks come from a source (the world, a test); the same state
// gives the same pixels, so a display whose look has not changed since the
// last capture is not painted again.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "ToviPlatform/Desktop/Camera.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviSim/Render/CameraPage.h"
#include "ToviSim/Render/DisplayLook.h"
#include "ToviPlatform/System/Timebase.h"

namespace ToviSim::Render {

struct LookSource {
    // The displays as they look now, main first.
    std::function<std::vector<DisplayLook>()> displays;
    // Moves on whenever anything visible changes; without it a stream
    // compares the looks' fingerprints.
    std::function<std::uint64_t()> revision;
    // Whether screen recording is allowed.
    std::function<bool()> allowed;
};

class PaintedScreenCapture : public ScreenCapture {
public:
    PaintedScreenCapture(LookSource source, std::shared_ptr<Timebase> timebase);
    ~PaintedScreenCapture() override;

    [[nodiscard]] CapturedFrame captureDisplay(std::uint32_t displayID, const CaptureOptions& options = {}) override;
    [[nodiscard]] CapturedFrame captureRect(const Rect& area, const CaptureOptions& options = {}) override;
    [[nodiscard]] std::unique_ptr<FrameStream> startStream(std::uint32_t displayID, const StreamOptions& options,
                                                           std::function<void(const CapturedFrame&)> onFrame) override;

    // The pixel rectangle of `area` (global points) in a picture of `display`
    // at `scale`: edges rounded outwards, clipped to the picture.
    [[nodiscard]] static PixelRect pixelsOf(const Rect& area, const DisplayLook& display, double scale);

private:
    LookSource source_;
    std::shared_ptr<Timebase> timebase_;
    // The last whole-display picture, by the fingerprint of the look it shows.
    struct Painted {
        std::uint32_t displayID = 0;
        std::uint64_t look = 0;
        Picture picture;
    };
    std::mutex paintedLock_;
    std::optional<Painted> painted_;
};

struct CameraSource {
    // Whether the machine has a camera, and whether the person allowed it.
    std::function<bool()> present;
    std::function<bool()> allowed;
    // What is held up to it.
    std::function<CameraPageLook()> page;
};

class PaintedCamera : public Camera {
public:
    PaintedCamera(CameraSource source, std::shared_ptr<Timebase> timebase);
    [[nodiscard]] bool hasCamera() const override;
    [[nodiscard]] CameraPicture takePicture() override;

private:
    CameraSource source_;
    std::shared_ptr<Timebase> timebase_;
};

}  // namespace ToviSim::Render
