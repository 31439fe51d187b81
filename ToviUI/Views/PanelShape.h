#pragma once
// The floating panels on a screen that cannot blend a window into what is
// behind it (an X server with no compositing manager): there a clear
// background draws black, so the panel is cut to the shape of one of its
// items (a rounded rectangle, following the item) and drawn on an opaque
// ground instead. Where the screen composites, nothing changes.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickView>
#include <QRegion>
#include <functional>

namespace ToviUI {

// Whether the screen blends windows: true off X11 (Wayland, the offscreen
// tests), else whether a compositing manager owns _NET_WM_CM_S<screen>.
[[nodiscard]] bool screenComposites();

// A rounded rectangle as a window region (whole pixels).
[[nodiscard]] QRegion roundedRegion(const QRectF& rect, double radius);

class PanelShape : public QObject {
    Q_OBJECT
public:
    // `shape` is the item whose rounded rectangle (its `radius` property)
    // the panel is cut to; `ground` is what the panel draws on there.
    // `composites` is asked once, as the panel is made.
    PanelShape(QQuickView& view, QQuickItem* shape, std::function<QColor()> ground,
               std::function<bool()> composites = screenComposites);
    [[nodiscard]] bool cuts() const { return cuts_; }
    [[nodiscard]] QQuickItem* shape() const { return shape_; }

private Q_SLOTS:
    void follow();

private:
    QQuickView& view_;
    QPointer<QQuickItem> shape_;
    std::function<QColor()> ground_;
    bool cuts_ = false;
};

// The panel cut, where the screen does not blend, to the item of its QML
// named `name` (the shape, owned by the view) on `ground`.
void cutToItem(QQuickView& view, const char* name, std::function<QColor()> ground);

}  // namespace ToviUI
