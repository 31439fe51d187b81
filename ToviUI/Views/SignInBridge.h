#pragma once
// The sign-in screen's wait on its page as the QML reads it: copies of
// `signInScreen` over the model's busy flag and page, announced by one
// `changed` signal, Cancel into the model's action and the link put on the
// clipboard.
#include <QObject>
#include <QString>
#include <vector>

#include "ToviUI/State/AppModel.h"
#include "ToviUI/ViewLogic/SignInRules.h"

namespace ToviUI {

class SignInBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
    Q_PROPERTY(QString browserLine READ browserLine NOTIFY changed)
    Q_PROPERTY(bool browserFailed READ browserFailed NOTIFY changed)
    Q_PROPERTY(QString browserReason READ browserReason NOTIFY changed)
    Q_PROPERTY(QString linkHint READ linkHint NOTIFY changed)
    Q_PROPERTY(QString link READ link NOTIFY changed)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY changed)

public:
    explicit SignInBridge(AppModel& model, QObject* parent = nullptr);

    [[nodiscard]] bool waiting() const { return screen_.cancel; }
    [[nodiscard]] QString browserLine() const { return QString::fromStdString(screen_.browserLine); }
    [[nodiscard]] bool browserFailed() const { return screen_.browserFailed; }
    [[nodiscard]] QString browserReason() const { return QString::fromStdString(screen_.browserReason); }
    [[nodiscard]] QString linkHint() const { return QString::fromStdString(screen_.linkHint); }
    [[nodiscard]] QString link() const { return QString::fromStdString(screen_.link); }
    // "Copy Link", or "Copied" once this page's link is on the clipboard.
    [[nodiscard]] QString copyLabel() const;

    // Ends the attempt; nothing while none waits on its page.
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void copyLink();

Q_SIGNALS:
    void changed();

private:
    void follow();

    AppModel& model_;
    SignInScreen screen_;
    bool copied_ = false;
    std::vector<Observation> watches_;
};

}  // namespace ToviUI
