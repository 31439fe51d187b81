#pragma once
// The screen capture facility: one-shot pictures of a display or of a
// rectangle of the global screen, and a stream of frames per display, each
// with its scale and its time on the desktop's Timebase. Capture needs the
// screen-recording permission (Permissions::preflightScreenCaptureAccess);
// without it every call throws CaptureDenied.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/Geometry.h"
#include "ToviPlatform/Pictures/Picture.h"

namespace ToviPlatform {

struct CapturedFrame {
    Picture picture;
    std::uint32_t displayID = 0;
    Rect area;                   // the global points the picture shows
    double scale = 1;            // pixels per point
    double time = 0;             // Timebase seconds when it was taken
    std::uint64_t sequence = 0;  // frame number within its stream, from 1; 0 for a one-shot picture
};

struct CaptureOptions {
    bool showsCursor = false;
    // Pixels per point; 0 takes the display's backing scale.
    double scale = 0;
    // Windows of these processes are left out (the agent's own windows).
    std::vector<std::int32_t> excludedPIDs;
};

struct StreamOptions {
    CaptureOptions capture;
    // At most one frame per interval; a frame comes only when the screen changed.
    double minimumInterval = 1.0 / 30;
};

class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// Screen recording is not allowed for this process.
class CaptureDenied : public CaptureError {
public:
    CaptureDenied() : CaptureError("screen recording is not allowed") {}
};

// A running frame stream; frames stop once stop() returns or the stream is destroyed.
class FrameStream {
public:
    virtual ~FrameStream() = default;
    virtual void stop() = 0;
};

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // The whole display; throws CaptureError for an unknown display.
    [[nodiscard]] virtual CapturedFrame captureDisplay(std::uint32_t displayID, const CaptureOptions& options = {}) = 0;
    // A rectangle of global points on the display that holds its centre (or
    // that it overlaps most), clipped to that display: the same pixels as the
    // matching crop of the display's picture. Throws CaptureError when it
    // lies on no display.
    [[nodiscard]] virtual CapturedFrame captureRect(const Rect& area, const CaptureOptions& options = {}) = 0;

    // Frames of one display, handed to `onFrame` on a thread of the stream;
    // the first comes at once, later ones when the screen has changed.
    [[nodiscard]] virtual std::unique_ptr<FrameStream> startStream(
        std::uint32_t displayID, const StreamOptions& options, std::function<void(const CapturedFrame&)> onFrame) = 0;
};

}  // namespace ToviPlatform
