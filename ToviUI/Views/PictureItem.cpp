/*
 * Paints one held image stretched over the item's whole bounds, repaints when a different one is
 * set, and registers the type with QML.
 */
#include "ToviUI/Views/PictureItem.h"

#include <QPainter>
#include <QtQml>

namespace ToviUI {

PictureItem::PictureItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void PictureItem::setImage(const QImage& image) {
    // Setting an equal image neither repaints nor signals, so bindings to it stay quiet.
    if (image_ == image) return;
    image_ = image;
    update();
    Q_EMIT imageChanged();
}

void PictureItem::paint(QPainter* painter) {
    if (image_.isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(boundingRect(), image_);
}

void PictureItem::registerType() {
    static const bool registered = [] {
        qmlRegisterType<PictureItem>("Tovi.Views", 1, 0, "Picture");
        return true;
    }();
    (void)registered;
}

}  // namespace ToviUI
