#pragma once
// The viewer of the simulated desktop the agent operates: a window of its
// own showing the main display as the desktop's screen capture paints it,
// scaled to fit. It follows a capture stream, which hands it a frame only
// when the display changed, so an idle desktop costs it nothing.
#include <QImage>
#include <QRasterWindow>
#include <cstdint>
#include <memory>

#include "ToviApp/Entry/QtMainExecutor.h"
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
    // size kept (the click marker's panel over the agent's click).
    [[nodiscard]] ToviPlatform::Rect toScreen(const ToviPlatform::Rect& frame) const;

    // How many pictures of the display it has been handed.
    [[nodiscard]] std::int64_t framesShown() const { return framesShown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the frame is drawn, fitted and centred in the window.
    [[nodiscard]] QRect target() const;

    std::shared_ptr<const ToviPlatform::Desktop> desktop_;
    QImage frame_;
    std::int64_t framesShown_ = 0;
    // Declared before the stream, which posts to it, so it goes after.
    QtMainExecutor main_;
    std::unique_ptr<ToviPlatform::FrameStream> stream_;
};

}  // namespace ToviApp
