/*
 * Draws the app's SVG icons from its resources in two colours given by the caller. iconDrawing
 * fills the colours into the SVG text, and both ways of drawing start there: drawIcon paints into
 * a fresh image, while IconItem keeps the parsed drawing and paints it whenever the scene asks.
 * Both end in render, which handles a faded ink. A setter that gets a new value rebuilds the
 * drawing at once, so paint only reads it.
 */
#include "ToviUI/Views/IconItem.h"

#include <QFile>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <QtQml>

namespace ToviUI {

namespace {

QString pathOf(const QString& symbol) {
    return QStringLiteral(":/lanternfly/icons/") + symbol + QStringLiteral(".svg");
}

// A colour as an SVG paint; its opacity goes to the whole icon instead.
QByteArray paintOf(const QColor& colour) { return colour.name(QColor::HexRgb).toLatin1(); }

// `scale`: device pixels to a point where `painter` draws.
void render(QSvgRenderer& drawing, QPainter& painter, const QRectF& into, const QColor& ink, qreal scale) {
    painter.setRenderHint(QPainter::Antialiasing);
    // An opaque ink needs no layer. Otherwise the ink's alpha fades the accent parts too, as the
    // layer holds both colours.
    if (ink.alpha() == 255) {
        drawing.render(&painter, into);
        return;
    }
    // A faded ink fades the icon as one layer: strokes that cross are no
    // darker where they meet.
    QImage layer((into.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the icon is drawn. A 16 by 16
    // point icon at scale 2 gets a 32 by 32 layer, drawn back into the 16 point rectangle.
    layer.fill(Qt::transparent);
    QPainter onLayer(&layer);
    onLayer.setRenderHint(QPainter::Antialiasing);
    drawing.render(&onLayer);
    onLayer.end();
    painter.save();
    painter.setOpacity(ink.alphaF());
    painter.drawImage(into, layer);
    painter.restore();
}

}  // namespace

bool hasIcon(const QString& symbol) {
    // A slash would lead into another folder, so such a name counts as no icon.
    return !symbol.isEmpty() && !symbol.contains(QLatin1Char('/')) && QFile::exists(pathOf(symbol));
}

QByteArray iconDrawing(const QString& symbol, const QColor& ink, const QColor& accent) {
    if (!hasIcon(symbol)) return {};
    QFile file(pathOf(symbol));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray svg = file.readAll();
    svg.replace("currentColor", paintOf(ink));
    svg.replace("accentColor", paintOf(accent));
    return svg;
}

QImage drawIcon(const QString& symbol, const QColor& ink, const QColor& accent, QSize pixels) {
    QSvgRenderer drawing(iconDrawing(symbol, ink, accent));
    if (!drawing.isValid()) return {};
    // A size with either side zero or less counts as empty here.
    if (pixels.isEmpty()) pixels = drawing.defaultSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    render(drawing, painter, QRectF(QPointF(0, 0), QSizeF(pixels)), ink, 1);
    painter.end();
    return image;
}

IconItem::IconItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

// Defined here, where QSvgRenderer is a complete type: the header only declares it, and the
// unique_ptr must be able to delete it.
IconItem::~IconItem() = default;

bool IconItem::drawn() const { return drawing_ && drawing_->isValid(); }

void IconItem::setName(const QString& name) {
    if (name_ == name) return;
    name_ = name;
    redraw();
}

void IconItem::setColor(const QColor& colour) {
    if (color_ == colour) return;
    color_ = colour;
    redraw();
}

void IconItem::setAccent(const QColor& colour) {
    if (accent_ == colour) return;
    accent_ = colour;
    redraw();
}

void IconItem::redraw() {
    const QByteArray svg = iconDrawing(name_, color_, accent_);
    // Without an icon the item holds no drawing: drawn() turns false and paint leaves it blank.
    drawing_ = svg.isEmpty() ? nullptr : std::make_unique<QSvgRenderer>(svg);
    update();
    Q_EMIT changed();
}

void IconItem::paint(QPainter* painter) {
    if (drawn())
        render(*drawing_, *painter, boundingRect(), color_, window() ? window()->effectiveDevicePixelRatio() : 1);
}

void IconItem::registerType() {
    static const bool registered = [] {
        qmlRegisterType<IconItem>("Tovi.Views", 1, 0, "Icon");
        return true;
    }();
    (void)registered;
}

}  // namespace ToviUI
