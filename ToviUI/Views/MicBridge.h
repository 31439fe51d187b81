#pragma once
// The push-to-talk button as the QML reads it: the look of the listening
// mode and the listener, the level ring's arc, and the press, whose hold
// timer runs on the window's scheduler.
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "ToviUI/State/AppModel.h"
#include "ToviUI/ViewLogic/MicButtonRules.h"

namespace ToviUI {

class MicBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
    Q_PROPERTY(bool hearing READ hearing NOTIFY changed)
    // The symbol of the app's icons: "mic", "mic.fill", "mic.slash" or "ear".
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString help READ help NOTIFY changed)
    Q_PROPERTY(QString modeName READ modeName NOTIFY changed)
    Q_PROPERTY(int modeIndex READ modeIndex NOTIFY changed)
    Q_PROPERTY(QStringList modeNames READ modeNames CONSTANT)
    Q_PROPERTY(bool arcVisible READ arcVisible NOTIFY levelChanged)
    Q_PROPERTY(double arcEnd READ arcEnd NOTIFY levelChanged)
    Q_PROPERTY(bool pressing READ pressing NOTIFY pressingChanged)

public:
    MicBridge(AppModel& model, std::shared_ptr<UIScheduler> scheduler, QObject* parent = nullptr);

    [[nodiscard]] bool expanded() const { return micLook(model_).expanded; }
    [[nodiscard]] bool hearing() const { return micLook(model_).hearing; }
    [[nodiscard]] QString symbol() const;
    [[nodiscard]] QString label() const;
    [[nodiscard]] QString help() const;
    [[nodiscard]] QString modeName() const;
    [[nodiscard]] int modeIndex() const;
    [[nodiscard]] QStringList modeNames() const;
    [[nodiscard]] bool arcVisible() const { return levelArcVisible(micLook(model_).level); }
    [[nodiscard]] double arcEnd() const { return levelArcEnd(micLook(model_).level); }
    [[nodiscard]] bool pressing() const { return press_.pressing(); }

    // The pointer on the button: down, moved by (dx, dy) from where it went
    // down, up.
    Q_INVOKABLE void down();
    Q_INVOKABLE void moved(double dx, double dy);
    Q_INVOKABLE void up();
    // The window stopped being key or the app stopped being active.
    Q_INVOKABLE void focusLost();
    Q_INVOKABLE void disappeared();
    // The accessibility action: the next mode after the one shown.
    Q_INVOKABLE void stepMode();
    // A pick in the context menu, by its index in `modeNames`.
    Q_INVOKABLE void pickMode(int index);

Q_SIGNALS:
    void changed();
    void levelChanged();
    void pressingChanged();

private:
    template <typename Act>
    void pressed(Act act);

    AppModel& model_;
    MicPress press_;
    std::vector<Observation> watches_;
};

}  // namespace ToviUI
