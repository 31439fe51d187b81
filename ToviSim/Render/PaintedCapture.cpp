#include "ToviSim/Render/PaintedCapture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>

#include "ToviPlatform/System/Threads.h"
#include "ToviSim/Render/Painter.h"
#include "ToviSim/Render/SceneLooks.h"

namespace ToviSim::Render {

namespace {

DrawRect toLook(const ToviPlatform::Rect& r) { return {r.minX(), r.minY(), r.width(), r.height()}; }
ToviPlatform::Rect fromLook(const DrawRect& r) { return makeRect(r.x, r.y, r.width, r.height); }

double overlap(const DrawRect& a, const DrawRect& b) {
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// The look as this capture shows it: without the left-out apps' windows,
// with or without the pointer, at the asked scale.
DisplayLook prepared(DisplayLook look, const CaptureOptions& options) {
    if (!options.excludedPIDs.empty()) {
        std::erase_if(look.windows, [&](const WindowLook& w) {
            return std::find(options.excludedPIDs.begin(), options.excludedPIDs.end(), w.pid) !=
                   options.excludedPIDs.end();
        });
    }
    if (!options.showsCursor) look.pointer.reset();
    if (options.scale > 0) look.scale = options.scale;
    return look;
}

// The display's look as the source builds it now, or none for an unknown id.
std::optional<DisplayLook> displayLook(const LookSource& source, std::uint32_t displayID) {
    for (DisplayLook& display : source.displays())
        if (display.id == displayID) return std::move(display);
    return std::nullopt;
}

// What paints a prepared look.
using Painter = std::function<ToviPlatform::Picture(const DisplayLook& look)>;

// One picture of a display's look, painted by `painter` (a plain paint by default).
CapturedFrame frameOf(const DisplayLook& display, Timebase& timebase, const CaptureOptions& options,
                      const Painter& painter = {}) {
    const DisplayLook look = prepared(display, options);
    CapturedFrame frame;
    frame.picture = painter ? painter(look) : paint(look);
    frame.displayID = display.id;
    frame.area = fromLook(look.frame);
    frame.scale = look.scale;
    frame.time = timebase.now();
    return frame;
}

// One picture of a whole display as it is now; the stream takes its frames the same way.
CapturedFrame displayFrame(const LookSource& source, Timebase& timebase, std::uint32_t displayID,
                           const CaptureOptions& options, const Painter& painter = {}) {
    if (source.allowed && !source.allowed()) throw CaptureDenied();
    const auto look = displayLook(source, displayID);
    if (!look) throw CaptureError("no display with that id");
    return frameOf(*look, timebase, options, painter);
}

}  // namespace

namespace {

// The source, counting what it is asked to build.
LookSource counted(LookSource source, std::shared_ptr<std::atomic<std::uint64_t>> count) {
    source.displays = [displays = std::move(source.displays), count = std::move(count)] {
        ++*count;
        return displays();
    };
    return source;
}

}  // namespace

// The latest whole-display pictures, newest last, one per look (the look's
// fingerprint carries its scale and options), so readers at different
// scales do not push each other out. Each is painted at the look's own
// scale: painting is cheaper than resampling a larger one.
class PaintedScreenCapture::PaintCache {
public:
    [[nodiscard]] std::shared_ptr<const Picture> paintedOnce(std::uint32_t displayID, const DisplayLook& look) {
        const std::uint64_t print = fingerprint(look);
        {
            const std::lock_guard guard(lock_);
            for (const Painted& p : painted_)
                if (p.displayID == displayID && p.look == print) return p.picture;
        }
        auto picture = std::make_shared<const Picture>(paint(look));
        const std::lock_guard guard(lock_);
        ++paints_;
        std::erase_if(painted_, [&](const Painted& p) { return p.displayID == displayID && p.look == print; });
        painted_.push_back(Painted{.displayID = displayID, .look = print, .picture = picture});
        if (painted_.size() > keptPictures) painted_.erase(painted_.begin());
        return picture;
    }

    [[nodiscard]] std::uint64_t paints() const {
        const std::lock_guard guard(lock_);
        return paints_;
    }

private:
    struct Painted {
        std::uint32_t displayID = 0;
        std::uint64_t look = 0;
        std::shared_ptr<const Picture> picture;
    };

    // A stream's frame, the settler's and the look's; a whole display at 2x is 20 MB, at 1x 5 MB.
    static constexpr std::size_t keptPictures = 3;
    mutable std::mutex lock_;
    std::vector<Painted> painted_;
    std::uint64_t paints_ = 0;
};

PaintedScreenCapture::PaintedScreenCapture(LookSource source, std::shared_ptr<Timebase> timebase)
    : looksBuilt_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      source_(counted(std::move(source), looksBuilt_)),
      timebase_(std::move(timebase)),
      painted_(std::make_shared<PaintCache>()) {}

PaintedScreenCapture::~PaintedScreenCapture() = default;

PixelRect PaintedScreenCapture::pixelsOf(const Rect& area, const DisplayLook& display, double scale) {
    const double left = std::floor((area.minX() - display.frame.x) * scale + 1e-9);
    const double top = std::floor((area.minY() - display.frame.y) * scale + 1e-9);
    const double right = std::ceil((area.maxX() - display.frame.x) * scale - 1e-9);
    const double bottom = std::ceil((area.maxY() - display.frame.y) * scale - 1e-9);
    const PixelRect wanted{static_cast<std::int64_t>(left), static_cast<std::int64_t>(top),
                           static_cast<std::int64_t>(right - left), static_cast<std::int64_t>(bottom - top)};
    const PixelRect whole{0, 0, std::llround(display.frame.width * scale), std::llround(display.frame.height * scale)};
    return wanted.intersection(whole);
}

std::uint64_t PaintedScreenCapture::paints() const { return painted_->paints(); }

CapturedFrame PaintedScreenCapture::captureDisplay(std::uint32_t displayID, const CaptureOptions& options) {
    return displayFrame(source_, *timebase_, displayID, options,
                        [&](const DisplayLook& look) { return *painted_->paintedOnce(displayID, look); });
}

CapturedFrame PaintedScreenCapture::captureRect(const Rect& area, const CaptureOptions& options) {
    if (source_.allowed && !source_.allowed()) throw CaptureDenied();
    const std::vector<DisplayLook> displays = source_.displays();
    const DrawRect wanted = toLook(area);
    const ToviPlatform::Point centre = area.center();
    const DisplayLook* chosen = nullptr;
    for (const DisplayLook& d : displays) {
        if (fromLook(d.frame).contains(centre)) {
            chosen = &d;
            break;
        }
    }
    if (!chosen) {
        double best = 0;
        for (const DisplayLook& d : displays) {
            if (const double o = overlap(d.frame, wanted); o > best) {
                best = o;
                chosen = &d;
            }
        }
    }
    if (!chosen) throw CaptureError("the rectangle lies on no display");
    const DisplayLook look = prepared(*chosen, options);
    const PixelRect pixels = pixelsOf(area, look, look.scale);
    const auto part = painted_->paintedOnce(look.id, look)->cropped(pixels);
    if (!part) throw CaptureError("the rectangle holds no pixels of the display");
    CapturedFrame frame;
    frame.picture = *part;
    frame.displayID = look.id;
    frame.area = makeRect(look.frame.x + pixels.x / look.scale, look.frame.y + pixels.y / look.scale,
                          pixels.width / look.scale, pixels.height / look.scale);
    frame.scale = look.scale;
    frame.time = timebase_->now();
    return frame;
}

namespace {

class PaintedStream : public FrameStream {
public:
    PaintedStream(LookSource source, std::shared_ptr<Timebase> timebase, std::uint32_t display, StreamOptions options,
                  std::shared_ptr<PaintedScreenCapture::PaintCache> painted,
                  std::function<void(const CapturedFrame&)> onFrame)
        : timebase_(timebase), stopped_(std::make_shared<std::atomic<bool>>(false)) {
        // The thread holds its own references, so that a stream stopped (or
        // destroyed) from inside its callback leaves it only returning.
        thread_.start([stopped = stopped_, timebase, source = std::move(source), display, options,
                       painted = std::move(painted), onFrame = std::move(onFrame)] {
            std::uint64_t sequence = 0;
            // The source's revision last looked at, and the fingerprint of the look last handed on.
            bool hasLooked = false;
            std::uint64_t looked = 0;
            bool hasShown = false;
            std::uint64_t shown = 0;
            const double interval = std::max(options.minimumInterval, 1e-3);
            while (!*stopped) {
                // Without a revision the look is built every time; with one only once it moved on,
                // and a frame goes out only when what it shows changed.
                const std::uint64_t revision = source.revision ? source.revision() : 0;
                if (!source.revision || !hasLooked || revision != looked) {
                    hasLooked = true;
                    looked = revision;
                    try {
                        if (source.allowed && !source.allowed()) throw CaptureDenied();
                        const auto look = displayLook(source, display);
                        if (!look) throw CaptureError("no display with that id");
                        const std::uint64_t digest = fingerprint(*look);
                        if (!hasShown || digest != shown) {
                            CapturedFrame frame = frameOf(
                                *look, *timebase, options.capture,
                                [&](const DisplayLook& prepared) { return *painted->paintedOnce(display, prepared); });
                            frame.sequence = ++sequence;
                            hasShown = true;
                            shown = digest;
                            if (!*stopped) onFrame(frame);
                        }
                    } catch (const CaptureError&) {
                        // Denied or gone: no frame this time; the stream keeps looking.
                        hasLooked = false;
                    }
                }
                timebase->sleepUntil(timebase->now() + interval, [&stopped] { return stopped->load(); });
            }
        });
    }

    ~PaintedStream() override { stop(); }

    // From the callback it returns at once; the thread ends as the callback returns.
    void stop() override {
        *stopped_ = true;
        timebase_->wake();
        thread_.join();
    }

private:
    std::shared_ptr<Timebase> timebase_;
    std::shared_ptr<std::atomic<bool>> stopped_;
    ToviPlatform::ThreadGroup thread_{"tovi.sim.stream"};
};

}  // namespace

std::unique_ptr<FrameStream> PaintedScreenCapture::startStream(std::uint32_t displayID, const StreamOptions& options,
                                                               std::function<void(const CapturedFrame&)> onFrame) {
    if (source_.allowed && !source_.allowed()) throw CaptureDenied();
    bool known = false;
    for (const DisplayLook& d : source_.displays()) known = known || d.id == displayID;
    if (!known) throw CaptureError("no display with that id");
    return std::make_unique<PaintedStream>(source_, timebase_, displayID, options, painted_, std::move(onFrame));
}

PaintedCamera::PaintedCamera(CameraSource source, std::shared_ptr<Timebase> timebase)
    : source_(std::move(source)), timebase_(std::move(timebase)) {}

bool PaintedCamera::hasCamera() const { return !source_.present || source_.present(); }

CameraPicture PaintedCamera::takePicture() {
    if (!hasCamera()) throw CameraMissing();
    if (source_.allowed && !source_.allowed()) throw CameraDenied();
    const CameraPageLook page = source_.page ? source_.page() : CameraPageLook{};
    return {paintCameraPage(page), timebase_->now()};
}

}  // namespace ToviSim::Render
