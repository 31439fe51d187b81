#pragma once
// Follows who holds a window's keyboard and, by `focusReturnsToComposer`,
// gives it back to the composer when the control that held it went away:
// destroyed, taken out of the window, hidden or disabled (a hidden control
// may keep the keyboard, and every key typed then goes nowhere). The check
// runs once the window has finished the change, so a page turned to the
// conversation counts its composer as shown.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <functional>

#include "ToviUI/ViewLogic/FocusReturn.h"

namespace ToviUI {

class FocusKeeper : public QObject {
    Q_OBJECT

public:
    // `composer` finds the composer's field, or none where the window has none.
    FocusKeeper(QQuickWindow& window, std::function<QQuickItem*()> composer);

    // What `item` is as a holder of this window's keyboard; one gone is nothing.
    [[nodiscard]] FocusHolder holder(const QQuickItem* item) const;

private:
    // The window's keyboard moved.
    void moved();
    void hold(QQuickItem* control);
    // Something that may have taken the holder away; settled once.
    void changed();
    void settle();

    QQuickWindow& window_;
    std::function<QQuickItem*()> composer_;
    // The last control that held the keyboard, watched for going away.
    QPointer<QQuickItem> control_;
    bool held_ = false;
    QMetaObject::Connection hidden_;
    QMetaObject::Connection disabled_;
    bool queued_ = false;
};

}  // namespace ToviUI
