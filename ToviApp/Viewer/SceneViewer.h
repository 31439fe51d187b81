#pragma once
// The viewer of the simulated desktop the agent operates: a window of its
// own showing the main display as the desktop's screen capture paints it,
// scaled to fit, or zoomed by the person (Ctrl and + or -, Ctrl and the
// wheel at the pointer, Ctrl 0 fitted again; zoomed, the wheel and a drag
// move the part shown) by `ViewerZoom`. It follows a capture stream, which
// hands it a frame only when the display changed, so an idle desktop costs
// it nothing.
#include <QImage>
#include <QRasterWindow>
#include <cstdint>
#include <memory>
#include <optional>

#include "ToviApp/Entry/QtMainExecutor.h"
#include "ToviApp/Viewer/ViewerZoom.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"

namespace ToviApp {

class SceneViewer : public QRasterWindow {
public:
    SceneViewer(std::shared_ptr<const ToviPlatform::Desktop> desktop, const QString& scene);
    ~SceneViewer() override;
    SceneViewer(const SceneViewer&) = delete;
    SceneViewer& operator=(const SceneViewer&) = delete;

    // A frame in the simulated desktop's points as it shows on this screen
    // through the viewer: its centre where the viewer draws that point, its
    // size kept (the click marker's panel over the agent's click). Zoomed,
    // the viewer first brings that point into the part it shows.
    [[nodiscard]] ToviPlatform::Rect toScreen(const ToviPlatform::Rect& frame);

    // How many pictures of the display it has been handed.
    [[nodiscard]] std::int64_t framesShown() const { return framesShown_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Where the frame is drawn in the window, by the zoom.
    [[nodiscard]] QRect target() const;
    [[nodiscard]] ToviPlatform::Size pictureSize() const;
    [[nodiscard]] ToviPlatform::Size windowSize() const;
    // The zoom changed: the title tells its scale, the picture is drawn again.
    void zoomed();

    std::shared_ptr<const ToviPlatform::Desktop> desktop_;
    QString title_;
    QImage frame_;
    ViewerZoom zoom_;
    // Where a drag that moves the zoomed picture last was.
    std::optional<QPointF> dragAt_;
    // Told how to zoom until the person first does.
    bool zoomTold_ = false;
    std::int64_t framesShown_ = 0;
    // Declared before the stream, which posts to it, so it goes after.
    QtMainExecutor main_;
    std::unique_ptr<ToviPlatform::FrameStream> stream_;
};

}  // namespace ToviApp
