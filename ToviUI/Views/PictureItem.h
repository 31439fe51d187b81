#pragma once
// A QML item that paints one image, scaled to its size: pictures handed
// over from C++ without going through the QML image cache.
#include <QImage>
#include <QQuickPaintedItem>

namespace ToviUI {

class PictureItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)

public:
    explicit PictureItem(QQuickItem* parent = nullptr);

    [[nodiscard]] QImage image() const { return image_; }
    void setImage(const QImage& image);
    void paint(QPainter* painter) override;

    // Makes the item known to QML as Tovi.Views 1.0 Picture; once.
    static void registerType();

Q_SIGNALS:
    void imageChanged();

private:
    QImage image_;
};

}  // namespace ToviUI
