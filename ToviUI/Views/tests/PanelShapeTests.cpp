/*
 * Checks the rounded region as plain geometry, then hands a PanelShape a window built afresh for
 * the test, with lambdas answering for ground colour and compositing, so both outcomes can be
 * tested whatever the display does.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>

#include "ToviUI/Views/PanelShape.h"
#include "ToviUI/Views/ThemeBridge.h"

namespace ToviUI {
namespace {

TEST(PanelShape, ARoundedRegionLeavesItsCornersOut) {
    // With radius 20 the top left arc is centred on (30, 30), so (11, 11) lies about 27 away and
    // falls outside.
    const QRegion region = roundedRegion(QRectF(10, 10, 100, 40), 20);
    EXPECT_EQ(region.boundingRect(), QRect(10, 10, 100, 40));
    EXPECT_TRUE(region.contains(QPoint(60, 30)));
    EXPECT_FALSE(region.contains(QPoint(11, 11))) << "a corner";
    EXPECT_FALSE(region.contains(QPoint(108, 48))) << "a corner";
    EXPECT_TRUE(region.contains(QPoint(60, 11))) << "the straight edge";
}

struct Panel {
    Panel() {
        view.resize(200, 100);
        view.setColor(Qt::transparent);
        shape = new QQuickItem(view.contentItem());
        shape->setPosition({10, 10});
        shape->setSize({120, 52});
        // A plain QQuickItem declares no radius, so this adds a dynamic property; 26 is half the
        // height of 52.
        shape->setProperty("radius", 26.0);
    }
    QQuickView view;
    QQuickItem* shape = nullptr;
};

TEST(PanelShape, WithoutCompositingThePanelIsCutToItsItemOnAnOpaqueGround) {
    Panel panel;
    const QColor ground(40, 60, 200);
    // Declared after the panel and the ground, so it is destroyed before both; the lambda holds
    // the ground by reference.
    PanelShape cut(
        panel.view, panel.shape, [&] { return ground; }, [] { return false; });
    ASSERT_TRUE(cut.cuts());
    EXPECT_EQ(panel.view.color(), ground);
    EXPECT_EQ(panel.view.mask().boundingRect(), QRect(10, 10, 120, 52));
    EXPECT_FALSE(panel.view.mask().contains(QPoint(11, 11)));
    // The cut follows the item.
    panel.shape->setSize({160, 52});
    // No events are processed after the resize, so the mask has to change within setSize itself.
    EXPECT_EQ(panel.view.mask().boundingRect(), QRect(10, 10, 160, 52));
}

TEST(PanelShape, WithCompositingThePanelStaysClearAndWhole) {
    Panel panel;
    PanelShape cut(
        panel.view, panel.shape, [] { return QColor(Qt::red); }, [] { return true; });
    EXPECT_FALSE(cut.cuts());
    EXPECT_EQ(panel.view.color(), QColor(Qt::transparent));
    EXPECT_TRUE(panel.view.mask().isEmpty());
}

TEST(PanelShape, OffX11TheScreenComposites) {
    // The view tests draw offscreen, where windows are always blended.
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) GTEST_SKIP() << "on an X display";
    EXPECT_TRUE(screenComposites());
}

}  // namespace
}  // namespace ToviUI
