#pragma once
// Screen capture and camera over painted looks: what a simulated desktop
// serves. The looks come from a source (the world, a test); the same state
// gives the same pixels, so a display whose look has not changed since it
// was last painted for the same options (scale, pointer, left-out apps) is
// not painted again, whichever capture or reader asks.
#include <atomic>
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
    // Moves on whenever anything visible may have changed (it may move on
    // when nothing did); a stream builds the looks again only once it moved,
    // or every time without it, and hands on a frame only when the look's
    // fingerprint changed.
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

    // Whole displays painted so far (captures, crops and streams).
    [[nodiscard]] std::uint64_t paints() const;
    // Times the displays' looks were asked of the source, by captures and streams.
    [[nodiscard]] std::uint64_t looksBuilt() const { return looksBuilt_->load(); }

    // The kept paints, which captures and streams share.
    class PaintCache;

private:
    std::shared_ptr<std::atomic<std::uint64_t>> looksBuilt_;
    LookSource source_;
    std::shared_ptr<Timebase> timebase_;
    // Shared with the streams, whose threads may outlive the capture.
    std::shared_ptr<PaintCache> painted_;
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
