#pragma once
// The viewer of the simulated desktop the agent operates: a window of its
// own showing the main display as the desktop's screen capture paints it,
// looked at again a few times a second, scaled to fit.
#include <QImage>
#include <QRasterWindow>
#include <QSize>
#include <QTimer>
#include <memory>

#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviApp {

class SceneViewer : public QRasterWindow {
public:
    SceneViewer(std::shared_ptr<const ToviPlatform::Desktop> desktop, const QString& scene);

    // A frame in the simulated desktop's points as it shows on this screen
    // through the viewer: its centre where the viewer draws that point, its
    // size kept (the click marker's panel over the agent's click).
    [[nodiscard]] ToviPlatform::Rect toScreen(const ToviPlatform::Rect& frame) const;

    // The main display now, brought down to fit `fitting` (none: as it is);
    // a null image when it cannot be captured.
    [[nodiscard]] static QImage capture(const ToviPlatform::Desktop& desktop, QSize fitting = {});

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    // Where the frame is drawn, fitted and centred in the window.
    [[nodiscard]] QRect target() const;

    std::shared_ptr<const ToviPlatform::Desktop> desktop_;
    QImage frame_;
    QTimer timer_;
};

}  // namespace ToviApp
