/*
 * Cuts a panel's window to the rounded outline of one item where the screen has no compositor to
 * blend transparent corners. screenComposites() answers that question, the PanelShape constructor
 * hooks up the item's changes if a cut is needed, and follow() redoes the mask at each one. With a
 * compositor the window is left alone.
 */
#include "ToviUI/Views/PanelShape.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "ToviUI/Views/ThemeBridge.h"

namespace ToviUI {

bool screenComposites() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return true;
    xcb_connection_t* connection = x11->connection();
    int screen = 0;
    // DISPLAY host:0.1 gives screen 1; in my.host:0 the last dot stands before the colon, so the
    // screen stays 0.
    if (const char* display = std::getenv("DISPLAY"))
        if (const char* dot = std::strrchr(display, '.'); dot && std::strchr(display, ':') < dot)
            screen = std::atoi(dot + 1);
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    auto* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    if (!atom) return true;
    // A running compositing manager owns this selection; a failed reply counts as no owner.
    auto* owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return owned;
}

QRegion roundedRegion(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

PanelShape::PanelShape(QQuickView& view, QQuickItem* shape, std::function<QColor()> ground,
                       std::function<bool()> composites)
    : QObject(&view), view_(view), shape_(shape), ground_(std::move(ground)) {
    if (!shape_ || composites()) return;
    cuts_ = true;
    for (const char* change : {SIGNAL(xChanged()), SIGNAL(yChanged()), SIGNAL(widthChanged()), SIGNAL(heightChanged()),
                               SIGNAL(visibleChanged())})
        connect(shape_, change, this, SLOT(follow()));
    connect(&ThemeBridge::shared(), &ThemeBridge::changed, this, &PanelShape::follow);
    // SIGNAL() names are checked at run time only, and a plain item has no radius, so the property
    // is looked up first.
    if (shape_->metaObject()->indexOfProperty("radius") >= 0)
        connect(shape_, SIGNAL(radiusChanged()), this, SLOT(follow()));
    follow();
}

void PanelShape::follow() {
    if (!shape_) return;
    view_.setColor(ground_());
    const QRectF rect = shape_->mapRectToScene(QRectF(0, 0, shape_->width(), shape_->height()));
    const double radius = shape_->property("radius").toDouble();
    // An empty region would remove the mask and show the whole window, so an empty item leaves one
    // pixel.
    view_.setMask(rect.isEmpty() ? QRegion(0, 0, 1, 1) : roundedRegion(rect, radius));
}

void cutToItem(QQuickView& view, const char* name, std::function<QColor()> ground) {
    // The view is the parent and deletes the object. The root must be loaded by now; without the
    // item nothing is cut.
    new PanelShape(view, view.rootObject() ? view.rootObject()->findChild<QQuickItem*>(name) : nullptr,
                   std::move(ground));
}

}  // namespace ToviUI
