#pragma once
// The X screen's pixels: one-shot pictures of a display or of a rectangle of
// global points, and a frame stream per display. Pixels come through MIT-SHM
// (a memfd segment the server writes into), or GetImage when the server has
// no shared memory for this client; each on a connection of the capture's
// own, so a capture never holds up the connection input or the window list
// use. The pointer is drawn in from XFixes' cursor image when asked. A
// stream runs on a thread of its own, with its own connection: the first
// frame at once, later ones at most once an interval and only once the
// Damage extension says the screen changed (without Damage, once its pixels
// differ). Screen recording holds while the root window can be read.
//
// Windows of the excluded processes stay in the pictures: without a
// compositing manager X keeps no pixels beneath a window.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/System/Timebase.h"

namespace ToviPlatform::Linux {

class XScreenCapture : public ScreenCapture {
public:
    // On the display named, or $DISPLAY; null when it cannot be reached,
    // with the reason in `why`. Frame times are on `timebase`.
    [[nodiscard]] static std::shared_ptr<XScreenCapture> open(const std::optional<std::string>& display,
                                                              std::shared_ptr<Timebase> timebase,
                                                              std::string* why = nullptr);
    ~XScreenCapture() override;
    XScreenCapture(const XScreenCapture&) = delete;
    XScreenCapture& operator=(const XScreenCapture&) = delete;

    [[nodiscard]] CapturedFrame captureDisplay(std::uint32_t displayID, const CaptureOptions& options = {}) override;
    [[nodiscard]] CapturedFrame captureRect(const Rect& area, const CaptureOptions& options = {}) override;
    [[nodiscard]] std::unique_ptr<FrameStream> startStream(std::uint32_t displayID, const StreamOptions& options,
                                                           std::function<void(const CapturedFrame&)> onFrame) override;

    // Why the screen cannot be read now; none when it can.
    [[nodiscard]] std::optional<std::string> unreadable();
    // Whether the pixels come through shared memory.
    [[nodiscard]] bool sharesMemory() const;

    class Grabber;

private:
    XScreenCapture(std::optional<std::string> display, std::unique_ptr<Grabber> grabber,
                   std::shared_ptr<Timebase> timebase);
    std::optional<std::string> display_;
    std::unique_ptr<Grabber> grabber_;
    std::shared_ptr<Timebase> timebase_;
};

}  // namespace ToviPlatform::Linux
