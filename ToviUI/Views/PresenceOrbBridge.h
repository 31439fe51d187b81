#pragma once
// The presence orb as the QML reads it: the look of the model's mood
// (PresenceOrb.h), the level's scales while the person is heard, and the
// pointer tick that pulses it; or one mood shown for itself (the first
// run's orb), at level 0 and never pulsed. It stands still while the person
// asks for reduced motion.
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

#include "ToviUI/State/AppModel.h"
#include "ToviUI/ViewLogic/PresenceOrb.h"

namespace ToviUI {

class PresenceOrbBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(double ringAlpha READ ringAlpha NOTIFY changed)
    Q_PROPERTY(bool halo READ halo NOTIFY changed)
    Q_PROPERTY(double core READ core NOTIFY changed)
    Q_PROPERTY(bool comet READ comet NOTIFY changed)
    // "none", "breathe" or "spin".
    Q_PROPERTY(QString motion READ motion NOTIFY changed)
    Q_PROPERTY(double breatheScale READ breatheScale NOTIFY changed)
    Q_PROPERTY(int motionMS READ motionMS NOTIFY changed)
    Q_PROPERTY(QString value READ value NOTIFY changed)
    Q_PROPERTY(double ringScale READ ringScale NOTIFY levelChanged)
    Q_PROPERTY(double coreScale READ coreScale NOTIFY levelChanged)
    Q_PROPERTY(int tick READ tick NOTIFY tickChanged)
    // The halo's alpha in the theme's appearance; how far a pulse grows.
    Q_PROPERTY(double haloAlpha READ haloAlpha NOTIFY changed)
    Q_PROPERTY(double pulseScale READ pulseScale NOTIFY changed)
    // False in tests: no motion runs.
    Q_PROPERTY(bool animated READ animated CONSTANT)

public:
    PresenceOrbBridge(AppModel& model, bool still, bool animated, std::optional<PresenceMood> shown = std::nullopt,
                      QObject* parent = nullptr);

    [[nodiscard]] double ringAlpha() const { return look().ringAlpha; }
    [[nodiscard]] bool halo() const { return look().halo; }
    [[nodiscard]] double core() const { return look().coreIntensity; }
    [[nodiscard]] bool comet() const { return look().comet; }
    [[nodiscard]] QString motion() const;
    [[nodiscard]] double breatheScale() const { return look().breatheScale; }
    [[nodiscard]] int motionMS() const { return static_cast<int>(look().seconds * 1000); }
    [[nodiscard]] QString value() const;
    [[nodiscard]] double ringScale() const;
    [[nodiscard]] double coreScale() const;
    [[nodiscard]] double haloAlpha() const;
    [[nodiscard]] double pulseScale() const;
    [[nodiscard]] int tick() const { return shown_ ? 0 : static_cast<int>(model_.pointerTick.get()); }
    [[nodiscard]] bool animated() const { return animated_; }
    // Whether the orb's breath or turn plays in an item so drawn (visible and
    // not wholly transparent), in a window of that visibility (a
    // QWindow::Visibility); a binding reads `motion` too, to follow the look.
    Q_INVOKABLE bool moves(bool drawn, int windowVisibility) const;

Q_SIGNALS:
    void changed();
    void levelChanged();
    void tickChanged();

private:
    [[nodiscard]] PresenceMood mood() const { return shown_ ? *shown_ : model_.presenceMood(); }
    [[nodiscard]] OrbLook look() const;
    [[nodiscard]] bool still() const;
    // The microphone's level only while the person is heard.
    [[nodiscard]] double level() const;

    AppModel& model_;
    bool still_;
    bool animated_;
    std::optional<PresenceMood> shown_;
    std::vector<Observation> watches_;
};

}  // namespace ToviUI
