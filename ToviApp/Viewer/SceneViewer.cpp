/*
 * Shows a captured desktop's main display in a window and lets the person zoom and pan the
 * picture. Captured frames are posted to the window's thread, which keeps the latest one and
 * repaints. Keys, wheel and drags change one shared zoom state, and painting and `toScreen` both
 * read the picture's place from it through `target`, so what is drawn and what is laid over it
 * agree. Until a frame has arrived, the zoom keys and the wheel change nothing.
 */
#include "ToviApp/Viewer/SceneViewer.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>
#include <exception>

#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviUI/Views/PictureImage.h"

namespace ToviApp {

namespace {
// At most four pictures a second, and only when the display changed.
constexpr double frameInterval = 0.25;
}  // namespace

// When the stream cannot start, `stream_` stays empty and `frame_` null: the window still opens,
// and `paintEvent` draws its sentence instead of a picture.
SceneViewer::SceneViewer(std::shared_ptr<const ToviPlatform::Desktop> desktop, const QString& scene)
    : desktop_(std::move(desktop)), title_("Simulated desktop: " + scene), main_(this) {
    setTitle(title_);
    resize(960, 600);
    try {
        stream_ = desktop_->screenCapture().startStream(desktop_->windows().mainDisplayID(),
                                                        {.minimumInterval = frameInterval},
                                                        [this](const ToviPlatform::CapturedFrame& frame) {
                                                            // To the window's thread; dropped once the window is gone.
                                                            main_.post([this, image = ToviUI::qimage(frame.picture)] {
                                                                // `frame_` is replaced here on the window's thread,
                                                                // the one that paints and handles input, so it needs
                                                                // no lock.
                                                                frame_ = image;
                                                                ++framesShown_;
                                                                update();
                                                            });
                                                        });
    } catch (const std::exception&) {
        // Not captured: the window says so.
    }
}

// The stream's thread ends before the window it hands frames to.
SceneViewer::~SceneViewer() {
    if (stream_) stream_->stop();
}

void SceneViewer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The picture need not cover the window, so the ground is painted first on every repaint.
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::black);
    if (frame_.isNull()) {
        painter.setPen(Qt::white);
        painter.drawText(QRect(QPoint(0, 0), size()), Qt::AlignCenter, "The simulated desktop cannot be shown.");
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target(), frame_);
    // The hint goes for good at the first zoom command, and is left out where zooming in would do
    // nothing.
    if (zoomTold_ || !zoom_.canZoomIn(pictureSize(), windowSize())) return;
    // Too small to read: how to make it larger, in the lower right corner.
    const QString hint = QStringLiteral("Ctrl + zooms in, Ctrl 0 fits");
    const QFontMetrics metrics(painter.font());
    const QRect box = metrics.boundingRect(hint).adjusted(-8, -4, 8, 4);
    // The text's bounding box need not start at 0, so the shift is reckoned from its right and
    // bottom edges: both end 8 pixels short of the window's size.
    const QRect placed = box.translated(width() - 8 - box.right(), height() - 8 - box.bottom());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 190));
    painter.drawRoundedRect(placed, 6, 6);
    painter.setPen(Qt::white);
    painter.drawText(placed, Qt::AlignCenter, hint);
}

ToviPlatform::Size SceneViewer::pictureSize() const {
    return {static_cast<double>(frame_.width()), static_cast<double>(frame_.height())};
}

ToviPlatform::Size SceneViewer::windowSize() const {
    return {static_cast<double>(width()), static_cast<double>(height())};
}

// Where the picture is drawn, in the window's own coordinates, widened outward to whole pixels;
// empty while there is no frame.
QRect SceneViewer::target() const {
    if (frame_.isNull()) return {};
    const auto drawn = zoom_.frame(pictureSize(), windowSize());
    return QRectF(drawn.minX(), drawn.minY(), drawn.width(), drawn.height()).toAlignedRect();
}

// Each zoom command ends here, the one back to fitted included. A scale of 0.5 adds "50%" to the
// title, while a fitted picture gets the plain title back.
void SceneViewer::zoomed() {
    zoomTold_ = true;
    const double scale = zoom_.scale(pictureSize(), windowSize());
    setTitle(zoom_.fitted() ? title_ : title_ + QStringLiteral(" · %1%").arg(std::lround(scale * 100)));
    update();
}

void SceneViewer::keyPressEvent(QKeyEvent* event) {
    // Keys have no pointer position, so they zoom about the window's middle; the wheel zooms about
    // the pointer.
    const ToviPlatform::Point middle{width() / 2.0, height() / 2.0};
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    if (frame_.isNull() || !control) return QRasterWindow::keyPressEvent(event);
    switch (event->key()) {
        case Qt::Key_Plus:
        // On many keyboards plus is the shifted equals key, so Ctrl with that key works without
        // Shift too.
        case Qt::Key_Equal:
            zoom_.zoomIn(pictureSize(), windowSize(), middle);
            break;
        case Qt::Key_Minus:
            zoom_.zoomOut(pictureSize(), windowSize(), middle);
            break;
        case Qt::Key_0:
            zoom_.fit();
            break;
        default:
            return QRasterWindow::keyPressEvent(event);
    }
    zoomed();
}

void SceneViewer::wheelEvent(QWheelEvent* event) {
    if (frame_.isNull()) return;
    const QPoint notches = event->angleDelta();
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        // A sideways scroll has y = 0 and would otherwise fall through to zooming out.
        if (notches.y() == 0) return;
        const ToviPlatform::Point at{event->position().x(), event->position().y()};
        if (notches.y() > 0)
            zoom_.zoomIn(pictureSize(), windowSize(), at);
        else
            zoom_.zoomOut(pictureSize(), windowSize(), at);
        return zoomed();
    }
    // A notch moves the zoomed picture by 40 pixels; a touchpad by its own.
    const QPointF by = event->pixelDelta().isNull() ? QPointF(notches) / 3 : QPointF(event->pixelDelta());
    zoom_.pan(pictureSize(), windowSize(), by.x(), by.y());
    update();
}

void SceneViewer::mousePressEvent(QMouseEvent* event) {
    // A drag starts only on a zoomed picture. `dragAt_` being set is what marks a drag as under
    // way for the two handlers below.
    if (event->button() == Qt::LeftButton && !zoom_.fitted()) {
        dragAt_ = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
}

void SceneViewer::mouseMoveEvent(QMouseEvent* event) {
    if (!dragAt_) return;
    const QPointF by = event->position() - *dragAt_;
    // Moved on at each event, so every pan is just the step since the last one: from 100 to 110 to
    // 115 pans by 10, then 5.
    dragAt_ = event->position();
    zoom_.pan(pictureSize(), windowSize(), by.x(), by.y());
    update();
}

void SceneViewer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragAt_) return;
    dragAt_.reset();
    unsetCursor();
}

// Maps a frame on the shown desktop to this machine's screen. Only its centre is scaled; its width
// and height stay as given. On a zoomed picture the call also scrolls the view so that the point
// can be seen, so it is more than a lookup.
ToviPlatform::Rect SceneViewer::toScreen(const ToviPlatform::Rect& frame) {
    std::optional<ToviPlatform::Rect> display;
    try {
        const auto displays = desktop_->windows().displays();
        // A display without width is passed over, as both scales below divide by it. With no
        // display the origin is 0, 0 and the scale 1.
        if (!displays.empty() && displays.front().bounds.width() > 0) display = displays.front().bounds;
    } catch (const std::exception&) {}
    const ToviPlatform::Point origin =
        display ? ToviPlatform::Point{display->minX(), display->minY()} : ToviPlatform::Point{0, 0};
    if (display && !frame_.isNull() && !zoom_.fitted()) {
        // The point in the picture's pixels, kept clear of the window's edge by the marker's reach.
        const double pixels = frame_.width() / display->width();
        const ToviPlatform::Point point{(frame.center().x - origin.x) * pixels, (frame.center().y - origin.y) * pixels};
        zoom_.reveal(pictureSize(), windowSize(), point, 24);
        update();
    }
    // Read only after `reveal`, which may have moved the picture.
    const QRect drawn = target();
    // One scale, taken from the widths, serves both axes. A display 1440 wide drawn 960 wide gives
    // 2/3, so a centre 300 from its left lands 200 from the picture's left edge.
    const double scale = display && !drawn.isEmpty() ? drawn.width() / display->width() : 1;
    const QPoint corner = mapToGlobal(drawn.topLeft());
    const double cx = corner.x() + (frame.center().x - origin.x) * scale;
    const double cy = corner.y() + (frame.center().y - origin.y) * scale;
    return ToviPlatform::makeRect(cx - frame.width() / 2, cy - frame.height() / 2, frame.width(), frame.height());
}

}  // namespace ToviApp
