/*
 * Checks that an AccessibilityWatch passes on Qt's accessibility turning on and off through its
 * callback, once for each real change, and that destroying it ends the reports.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <memory>
#include <vector>

#include "ToviApp/Entry/AccessibilityWatch.h"

namespace ToviApp {
namespace {

TEST(AccessibilityWatch, TellsEachChangeOnceUntilItIsGone) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    ASSERT_FALSE(QAccessible::isActive()) << "the offscreen platform has no accessibility bus";
    std::vector<bool> told;
    auto watch = std::make_unique<AccessibilityWatch>([&told](bool on) { told.push_back(on); });
    EXPECT_TRUE(told.empty()) << "off from the start is no change";
    QAccessible::setActive(true);
    // Accessibility is already on here, so this repeat must add nothing: three calls leave two
    // entries, true then false.
    QAccessible::setActive(true);
    QAccessible::setActive(false);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    watch.reset();
    QAccessible::setActive(true);
    QAccessible::setActive(false);
    EXPECT_EQ(told, (std::vector<bool>{true, false})) << "nothing is told once the watch is gone";
}

}  // namespace
}  // namespace ToviApp
