#pragma once
// The app's own icons (Views/icons, SVG drawn for it) in the colours the
// look gives: `Icon` in QML (Tovi.Views 1.0), painted from the drawing at
// the screen's own pixel size, so as sharp at 2× as at 1×.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QSize>
#include <QString>
#include <memory>

class QSvgRenderer;

namespace ToviUI {

// Whether the set holds an icon for the symbol.
[[nodiscard]] bool hasIcon(const QString& symbol);
// The symbol's drawing with its ink ("currentColor") and its second colour
// ("accentColor") filled in; empty for a symbol the set lacks.
[[nodiscard]] QByteArray iconDrawing(const QString& symbol, const QColor& ink, const QColor& accent);
// The icon as a picture `pixels` big (its own size when that is empty), as
// the item paints it; a null image for a symbol the set lacks.
[[nodiscard]] QImage drawIcon(const QString& symbol, const QColor& ink, const QColor& accent, QSize pixels);

class IconItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY changed)
    // Whether the set holds the name: the item draws something.
    Q_PROPERTY(bool drawn READ drawn NOTIFY changed)

public:
    explicit IconItem(QQuickItem* parent = nullptr);
    ~IconItem() override;

    [[nodiscard]] QString name() const { return name_; }
    [[nodiscard]] QColor color() const { return color_; }
    [[nodiscard]] QColor accent() const { return accent_; }
    [[nodiscard]] bool drawn() const;
    void setName(const QString& name);
    void setColor(const QColor& colour);
    void setAccent(const QColor& colour);
    void paint(QPainter* painter) override;

    // Makes the item known to QML as Tovi.Views 1.0 Icon; once.
    static void registerType();

Q_SIGNALS:
    void changed();

private:
    void redraw();

    QString name_;
    QColor color_{Qt::black};
    QColor accent_{Qt::black};
    std::unique_ptr<QSvgRenderer> drawing_;
};

}  // namespace ToviUI
