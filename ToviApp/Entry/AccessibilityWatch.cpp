#include "ToviApp/Entry/AccessibilityWatch.h"

#include <utility>

namespace ToviApp {

AccessibilityWatch::AccessibilityWatch(std::function<void(bool on)> told) : told_(std::move(told)) {
    QAccessible::installActivationObserver(this);
    if (QAccessible::isActive()) accessibilityActiveChanged(true);
}

AccessibilityWatch::~AccessibilityWatch() { QAccessible::removeActivationObserver(this); }

void AccessibilityWatch::accessibilityActiveChanged(bool active) {
    if (last_ == active) return;
    last_ = active;
    told_(active);
}

}  // namespace ToviApp
