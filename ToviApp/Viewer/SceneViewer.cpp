#include "ToviApp/Viewer/SceneViewer.h"

#include <QPainter>
#include <exception>

#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviUI/Views/PictureImage.h"

namespace ToviApp {

namespace {
// At most four pictures a second, and only when the display changed.
constexpr double frameInterval = 0.25;
}  // namespace

SceneViewer::SceneViewer(std::shared_ptr<const ToviPlatform::Desktop> desktop, const QString& scene)
    : desktop_(std::move(desktop)), main_(this) {
    setTitle("Simulated desktop: " + scene);
    resize(960, 600);
    try {
        stream_ = desktop_->screenCapture().startStream(desktop_->windows().mainDisplayID(),
                                                        {.minimumInterval = frameInterval},
                                                        [this](const ToviPlatform::CapturedFrame& frame) {
                                                            // To the window's thread; dropped once the window is gone.
                                                            main_.post([this, image = ToviUI::qimage(frame.picture)] {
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
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::black);
    if (frame_.isNull()) {
        painter.setPen(Qt::white);
        painter.drawText(QRect(QPoint(0, 0), size()), Qt::AlignCenter, "The simulated desktop cannot be shown.");
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target(), frame_);
}

QRect SceneViewer::target() const {
    if (frame_.isNull()) return {};
    const QSize fitted = frame_.size().scaled(size(), Qt::KeepAspectRatio);
    return {QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted};
}

ToviPlatform::Rect SceneViewer::toScreen(const ToviPlatform::Rect& frame) const {
    const QRect drawn = target();
    double scale = 1;
    ToviPlatform::Point origin{0, 0};
    try {
        const auto displays = desktop_->windows().displays();
        if (!displays.empty() && displays.front().bounds.width() > 0) {
            origin = {displays.front().bounds.minX(), displays.front().bounds.minY()};
            if (!drawn.isEmpty()) scale = drawn.width() / displays.front().bounds.width();
        }
    } catch (const std::exception&) {}
    const QPoint corner = mapToGlobal(drawn.topLeft());
    const double cx = corner.x() + (frame.center().x - origin.x) * scale;
    const double cy = corner.y() + (frame.center().y - origin.y) * scale;
    return ToviPlatform::makeRect(cx - frame.width() / 2, cy - frame.height() / 2, frame.width(), frame.height());
}

}  // namespace ToviApp
