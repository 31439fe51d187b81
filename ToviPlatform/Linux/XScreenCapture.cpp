#include "ToviPlatform/Linux/XScreenCapture.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/Linux/XDisplays.h"
#include "ToviPlatform/System/Threads.h"

namespace ToviPlatform::Linux {

namespace {

constexpr std::uint8_t badAccess = 10;

class DisplayGone : public CaptureError {
public:
    DisplayGone() : CaptureError("the X display is gone") {}
};

// Whether the screen's pixels are 32-bit words, blue in the lowest byte,
// as this machine keeps them.
bool readablePixels(const XConnection& x) {
    const xcb_setup_t* setup = xcb_get_setup(x.get());
    const xcb_screen_t& screen = x.screen();
    if (screen.root_depth != 24 && screen.root_depth != 32) return false;
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool thirtyTwo = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen.root_depth) thirtyTwo = f.data->bits_per_pixel == 32;
    if (!thirtyTwo) return false;
    for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen.root_visual)
                return v.data->red_mask == 0xFF0000 && v.data->green_mask == 0xFF00 && v.data->blue_mask == 0xFF;
    return false;
}

// Copies 32-bit pixels into a picture, made opaque.
void copyOpaque(const std::uint8_t* from, Picture& picture) {
    const std::size_t count = static_cast<std::size_t>(picture.width()) * static_cast<std::size_t>(picture.height());
    auto* to = reinterpret_cast<std::uint32_t*>(picture.data());
    const auto* source = reinterpret_cast<const std::uint32_t*>(from);
    for (std::size_t i = 0; i < count; ++i) to[i] = source[i] | 0xFF000000u;
}

}  // namespace

// One connection and its shared segment; one capture at a time.
class XScreenCapture::Grabber {
public:
    static std::unique_ptr<Grabber> open(const std::optional<std::string>& display, std::string* why) {
        auto x = XConnection::open(display, why);
        if (!x) return nullptr;
        return std::unique_ptr<Grabber>(new Grabber(std::move(x)));
    }
    ~Grabber() { release(); }
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    [[nodiscard]] XConnection& x() { return *x_; }
    [[nodiscard]] bool shared() const {
        std::lock_guard guard(lock_);
        return shm_;
    }

    [[nodiscard]] DisplayLayout layout() {
        auto now = readDisplayLayout(*x_);
        if (!now) throw DisplayGone();
        return std::move(*now);
    }

    // The pixels of `box` (root pixels, inside the root).
    [[nodiscard]] Picture grab(const PixelBox& box, bool cursor) {
        std::lock_guard guard(lock_);
        if (!x_->usable()) throw DisplayGone();
        if (!pixelsKnown_) throw CaptureError("the X display's pixel format is not one this host reads");
        const PixelBox root{0, 0, x_->screen().width_in_pixels, x_->screen().height_in_pixels};
        const PixelBox part = box.intersection(root);
        if (part.empty()) throw CaptureError("the rectangle holds no pixels of the display");
        Picture picture =
            shm_ && segment(static_cast<std::size_t>(part.width) * part.height * 4) ? viaSegment(part) : viaImage(part);
        if (cursor && xfixes_) drawCursor(picture, part);
        return picture;
    }

    // Why the root cannot be read, or none.
    [[nodiscard]] std::optional<std::string> unreadable() {
        std::lock_guard guard(lock_);
        if (!x_->usable()) return "the X display is gone";
        if (!pixelsKnown_) return "the X display's pixel format is not one this host reads";
        xcb_generic_error_t* error = nullptr;
        auto* reply = xcb_get_image_reply(
            x_->get(), xcb_get_image(x_->get(), XCB_IMAGE_FORMAT_Z_PIXMAP, x_->root(), 0, 0, 1, 1, ~0u), &error);
        std::optional<std::string> why;
        if (!reply) {
            why = !x_->usable()                             ? "the X display is gone"
                  : error && error->error_code == badAccess ? "the X server does not let this program read the screen"
                                                            : "the X server did not give the screen's pixels";
        }
        std::free(error);
        std::free(reply);
        return why;
    }

private:
    explicit Grabber(std::unique_ptr<XConnection> x) : x_(std::move(x)) {
        xcb_connection_t* c = x_->get();
        pixelsKnown_ = readablePixels(*x_);
        xcb_generic_error_t* error = nullptr;
        if (const auto* ext = xcb_get_extension_data(c, &xcb_shm_id); ext && ext->present) {
            auto* version = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), &error);
            std::free(error);
            error = nullptr;
            // Segments passed as file descriptors came with 1.2.
            shm_ = version && (version->major_version > 1 || version->minor_version >= 2);
            std::free(version);
        }
        if (const auto* ext = xcb_get_extension_data(c, &xcb_xfixes_id); ext && ext->present) {
            auto* version = xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), &error);
            std::free(error);
            xfixes_ = version && version->major_version >= 1;
            std::free(version);
        }
    }

    // A segment of at least `bytes`; false (and no shared memory from now
    // on) when the server will not attach one.
    bool segment(std::size_t bytes) {
        if (map_ && size_ >= bytes) return true;
        release();
        const int fd = ::memfd_create("lanternfly-capture", MFD_CLOEXEC);
        if (fd < 0) return shm_ = false;
        void* map = MAP_FAILED;
        if (::ftruncate(fd, static_cast<off_t>(bytes)) == 0)
            map = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            ::close(fd);
            return shm_ = false;
        }
        const xcb_shm_seg_t seg = xcb_generate_id(x_->get());
        // The connection sends the descriptor and closes it.
        xcb_generic_error_t* error = xcb_request_check(x_->get(), xcb_shm_attach_fd_checked(x_->get(), seg, fd, 0));
        if (error) {
            std::free(error);
            ::munmap(map, bytes);
            return shm_ = false;
        }
        map_ = static_cast<std::uint8_t*>(map);
        size_ = bytes;
        seg_ = seg;
        return true;
    }

    void release() {
        if (!map_) return;
        xcb_shm_detach(x_->get(), seg_);
        xcb_flush(x_->get());
        ::munmap(map_, size_);
        map_ = nullptr;
        size_ = 0;
    }

    [[noreturn]] void refused(xcb_generic_error_t* error) {
        const bool denied = error && error->error_code == badAccess;
        std::free(error);
        if (!x_->usable()) throw DisplayGone();
        if (denied) throw CaptureDenied();
        throw CaptureError("the X server did not give the screen's pixels");
    }

    Picture viaSegment(const PixelBox& part) {
        xcb_generic_error_t* error = nullptr;
        auto* reply = xcb_shm_get_image_reply(
            x_->get(),
            xcb_shm_get_image(x_->get(), x_->root(), static_cast<std::int16_t>(part.x),
                              static_cast<std::int16_t>(part.y), static_cast<std::uint16_t>(part.width),
                              static_cast<std::uint16_t>(part.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg_, 0),
            &error);
        if (!reply) refused(error);
        std::free(reply);
        Picture& picture = kept(part);
        copyOpaque(map_, picture);
        return picture;
    }

    Picture viaImage(const PixelBox& part) {
        xcb_generic_error_t* error = nullptr;
        auto* reply = xcb_get_image_reply(
            x_->get(),
            xcb_get_image(x_->get(), XCB_IMAGE_FORMAT_Z_PIXMAP, x_->root(), static_cast<std::int16_t>(part.x),
                          static_cast<std::int16_t>(part.y), static_cast<std::uint16_t>(part.width),
                          static_cast<std::uint16_t>(part.height), ~0u),
            &error);
        if (!reply) refused(error);
        const auto needed = static_cast<std::size_t>(part.width) * part.height * 4;
        if (static_cast<std::size_t>(xcb_get_image_data_length(reply)) < needed) {
            std::free(reply);
            throw CaptureError("the X server gave fewer pixels than asked");
        }
        Picture& picture = kept(part);
        copyOpaque(xcb_get_image_data(reply), picture);
        std::free(reply);
        return picture;
    }

    // The picture the grabs are copied into, of the part's size. The frames
    // given out share its bytes until the next grab writes them, which first
    // takes bytes of its own if a frame still holds these: a frame scaled
    // down leaves them, so a grab of the same size is made and filled once.
    Picture& kept(const PixelBox& part) {
        if (kept_.width() != part.width || kept_.height() != part.height) kept_ = Picture(part.width, part.height);
        return kept_;
    }

    // The pointer's image (premultiplied ARGB) laid over the picture.
    void drawCursor(Picture& picture, const PixelBox& part) {
        xcb_generic_error_t* error = nullptr;
        auto* cursor = xcb_xfixes_get_cursor_image_reply(x_->get(), xcb_xfixes_get_cursor_image(x_->get()), &error);
        std::free(error);
        if (!cursor) return;
        const std::uint32_t* argb = xcb_xfixes_get_cursor_image_cursor_image(cursor);
        const int left = cursor->x - cursor->xhot - part.x, top = cursor->y - cursor->yhot - part.y;
        for (int row = 0; row < cursor->height; ++row) {
            const int y = top + row;
            if (y < 0 || y >= picture.height()) continue;
            for (int column = 0; column < cursor->width; ++column) {
                const int xPos = left + column;
                if (xPos < 0 || xPos >= picture.width()) continue;
                const std::uint32_t s = argb[row * cursor->width + column];
                const std::uint32_t alpha = s >> 24;
                std::uint8_t* d = picture.row(y) + static_cast<std::size_t>(xPos) * 4;
                for (int channel = 0; channel < 3; ++channel) {
                    const std::uint32_t source = (s >> (8 * channel)) & 0xFF;
                    d[channel] = static_cast<std::uint8_t>(
                        std::min<std::uint32_t>(255, source + (d[channel] * (255 - alpha) + 127) / 255));
                }
            }
        }
        std::free(cursor);
    }

    std::unique_ptr<XConnection> x_;
    mutable std::mutex lock_;
    bool pixelsKnown_ = false;
    bool shm_ = false;
    bool xfixes_ = false;
    xcb_shm_seg_t seg_ = 0;
    std::uint8_t* map_ = nullptr;
    std::size_t size_ = 0;
    Picture kept_;
};

namespace {

// The picture of a display's box at the scale asked.
CapturedFrame frameOf(XScreenCapture::Grabber& grabber, const DisplayLayout& layout, const XMonitor& monitor,
                      const PixelBox& box, const CaptureOptions& options, const Timebase& timebase) {
    CapturedFrame frame;
    frame.picture = grabber.grab(box, options.showsCursor);
    frame.displayID = monitor.id;
    const PixelBox shown =
        box.intersection({0, 0, grabber.x().screen().width_in_pixels, grabber.x().screen().height_in_pixels});
    frame.area = layout.space.rect(shown);
    frame.scale = layout.space.scale;
    if (options.scale > 0 && std::fabs(options.scale - layout.space.scale) > 1e-9) {
        const auto width = std::max<std::int64_t>(1, std::llround(frame.area.width() * options.scale));
        const auto height = std::max<std::int64_t>(1, std::llround(frame.area.height() * options.scale));
        if (auto scaled = frame.picture.scaled(width, height)) frame.picture = std::move(*scaled);
        frame.scale = options.scale;
    }
    frame.time = timebase.now();
    return frame;
}

CapturedFrame displayFrame(XScreenCapture::Grabber& grabber, std::uint32_t displayID, const CaptureOptions& options,
                           const Timebase& timebase) {
    const DisplayLayout layout = grabber.layout();
    const XMonitor* monitor = layout.monitor(displayID);
    if (!monitor) throw CaptureError("no display with that id");
    return frameOf(grabber, layout, *monitor, monitor->box, options, timebase);
}

class XStream : public FrameStream {
public:
    XStream(std::unique_ptr<XScreenCapture::Grabber> grabber, std::shared_ptr<Timebase> timebase,
            std::uint32_t displayID, StreamOptions options, std::function<void(const CapturedFrame&)> onFrame)
        : timebase_(timebase), stopped_(std::make_shared<std::atomic<bool>>(false)) {
        thread_.start([stopped = stopped_, timebase, grabber = std::shared_ptr(std::move(grabber)), displayID, options,
                       onFrame = std::move(onFrame)] {
            xcb_connection_t* c = grabber->x().get();
            const std::optional<Damage> damage = watchDamage(grabber->x());
            const double interval = std::max(options.minimumInterval, 1e-3);
            std::uint64_t sequence = 0;
            bool look = true;
            std::optional<Picture> last;
            while (!*stopped) {
                while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                    if (damage && (event->response_type & 0x7F) == damage->firstEvent + XCB_DAMAGE_NOTIFY) look = true;
                    std::free(event);
                }
                if (look || !damage) {
                    if (damage) {
                        // Cleared before the pixels are read, so a change while they are is heard.
                        xcb_damage_subtract(c, damage->id, XCB_NONE, XCB_NONE);
                        xcb_flush(c);
                    }
                    look = false;
                    try {
                        CapturedFrame frame = displayFrame(*grabber, displayID, options.capture, *timebase);
                        if (!last || !(frame.picture == *last)) {
                            last = frame.picture;
                            frame.sequence = ++sequence;
                            if (!*stopped) onFrame(frame);
                        }
                    } catch (const CaptureError&) {
                        // Gone or refused: no frame now; the stream looks again.
                        look = true;
                    }
                }
                timebase->sleepUntil(timebase->now() + interval, [&stopped] { return stopped->load(); });
            }
        });
    }
    ~XStream() override { stop(); }

    void stop() override {
        *stopped_ = true;
        timebase_->wake();
        thread_.join();
    }

private:
    struct Damage {
        xcb_damage_damage_t id = 0;
        std::uint8_t firstEvent = 0;  // the extension's
    };
    // The root watched for changes; none without the Damage extension.
    static std::optional<Damage> watchDamage(XConnection& x) {
        xcb_connection_t* c = x.get();
        const auto* ext = xcb_get_extension_data(c, &xcb_damage_id);
        if (!ext || !ext->present) return std::nullopt;
        xcb_generic_error_t* error = nullptr;
        auto* version = xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), &error);
        std::free(error);
        if (!version) return std::nullopt;
        std::free(version);
        const Damage damage{.id = xcb_generate_id(c), .firstEvent = ext->first_event};
        xcb_damage_create(c, damage.id, x.root(), XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(c);
        return damage;
    }

    std::shared_ptr<Timebase> timebase_;
    std::shared_ptr<std::atomic<bool>> stopped_;
    ThreadGroup thread_{"tovi.x.stream"};
};

}  // namespace

std::shared_ptr<XScreenCapture> XScreenCapture::open(const std::optional<std::string>& display,
                                                     std::shared_ptr<Timebase> timebase, std::string* why) {
    auto grabber = Grabber::open(display, why);
    if (!grabber) return nullptr;
    return std::shared_ptr<XScreenCapture>(new XScreenCapture(display, std::move(grabber), std::move(timebase)));
}

XScreenCapture::XScreenCapture(std::optional<std::string> display, std::unique_ptr<Grabber> grabber,
                               std::shared_ptr<Timebase> timebase)
    : display_(std::move(display)), grabber_(std::move(grabber)), timebase_(std::move(timebase)) {}

XScreenCapture::~XScreenCapture() = default;

bool XScreenCapture::sharesMemory() const { return grabber_->shared(); }

std::optional<std::string> XScreenCapture::unreadable() { return grabber_->unreadable(); }

CapturedFrame XScreenCapture::captureDisplay(std::uint32_t displayID, const CaptureOptions& options) {
    return displayFrame(*grabber_, displayID, options, *timebase_);
}

CapturedFrame XScreenCapture::captureRect(const Rect& area, const CaptureOptions& options) {
    const DisplayLayout layout = grabber_->layout();
    const XMonitor* chosen = nullptr;
    for (std::size_t i = 0; i < layout.displays.size() && !chosen; ++i)
        if (layout.displays[i].bounds.contains(area.center())) chosen = &layout.monitors[i];
    if (!chosen) {
        double best = 0;
        for (std::size_t i = 0; i < layout.displays.size(); ++i)
            if (const auto o = intersection(layout.displays[i].bounds, area))
                if (const double size = o->width() * o->height(); size > best) {
                    best = size;
                    chosen = &layout.monitors[i];
                }
    }
    if (!chosen) throw CaptureError("the rectangle lies on no display");
    const PixelBox box = layout.space.box(area).intersection(chosen->box);
    if (box.empty()) throw CaptureError("the rectangle holds no pixels of the display");
    return frameOf(*grabber_, layout, *chosen, box, options, *timebase_);
}

std::unique_ptr<FrameStream> XScreenCapture::startStream(std::uint32_t displayID, const StreamOptions& options,
                                                         std::function<void(const CapturedFrame&)> onFrame) {
    if (const auto why = unreadable()) {
        if (*why == "the X display is gone") throw DisplayGone();
        throw CaptureDenied();
    }
    if (!grabber_->layout().monitor(displayID)) throw CaptureError("no display with that id");
    std::string why;
    auto own = Grabber::open(display_, &why);
    if (!own) throw CaptureError(why);
    return std::make_unique<XStream>(std::move(own), timebase_, displayID, options, std::move(onFrame));
}

}  // namespace ToviPlatform::Linux
