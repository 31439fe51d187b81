#include "ToviApp/Viewer/SceneViewer.h"

#include <QPainter>
#include <exception>

#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviUI/Views/PictureImage.h"

namespace ToviApp {

namespace {
constexpr int refreshMS = 250;
}

SceneViewer::SceneViewer(std::shared_ptr<const ToviPlatform::Desktop> desktop, const QString& scene)
    : desktop_(std::move(desktop)) {
    setTitle("Simulated desktop: " + scene);
    resize(960, 600);
    timer_.setInterval(refreshMS);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
    timer_.start();
    refresh();
}

QImage SceneViewer::capture(const ToviPlatform::Desktop& desktop, QSize fitting) {
    try {
        const auto frame = desktop.screenCapture().captureDisplay(desktop.windows().mainDisplayID());
        const QImage image = ToviUI::qimage(frame.picture);
        if (image.isNull()) return {};
        // Kept at the size it is shown, not the display's.
        if (fitting.isEmpty() || (image.width() <= fitting.width() && image.height() <= fitting.height())) return image;
        return image.scaled(fitting, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } catch (const std::exception&) {
        return {};
    }
}

void SceneViewer::refresh() {
    if (!isVisible()) return;
    frame_ = capture(*desktop_, size() * devicePixelRatio());
    update();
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
