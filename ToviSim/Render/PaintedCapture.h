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

    // Whole displays painted so far (captures and crops; streams paint their own).
    [[nodiscard]] std::uint64_t paints() const;
    // Times the displays' looks were asked of the source, by captures and streams.
    [[nodiscard]] std::uint64_t looksBuilt() const { return looksBuilt_->load(); }

private:
    // The whole display's picture of a prepared look, painted once per look
    // at the look's own scale (painting is cheaper than resampling a larger one).
    [[nodiscard]] std::shared_ptr<const Picture> paintedOnce(std::uint32_t displayID, const DisplayLook& look);
    [[nodiscard]] std::shared_ptr<const Picture> keptLocked(std::uint32_t displayID, std::uint64_t look) const;

    std::shared_ptr<std::atomic<std::uint64_t>> looksBuilt_;
    LookSource source_;
    std::shared_ptr<Timebase> timebase_;
    // The latest whole-display pictures, newest last, one per look (the
    // look's fingerprint carries its scale and options), so readers at
    // different scales do not push each other out.
    struct Painted {
        std::uint32_t displayID = 0;
        std::uint64_t look = 0;
        std::shared_ptr<const Picture> picture;
    };
    static constexpr std::size_t keptPictures = 3;  // a whole display at 2x is 20 MB, at 1x 5 MB
    mutable std::mutex paintedLock_;
    std::vector<Painted> painted_;
    std::uint64_t paints_ = 0;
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
