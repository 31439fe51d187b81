#pragma once
// The first run as the QML reads it: the step held in the router, the
// dots, Back, Continue and the two ways out (the onboarding flow), the
// welcome step's permission rows, the model step's condensed provider form
// and the talk step's tips, autonomy choice and "Try it" field. Every
// property is a plain-C++ rule's answer, announced by `changed`.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <vector>

#include "ToviUI/Onboarding/OnboardingFlow.h"
#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/ToviRouter.h"
#include "ToviUI/Views/SettingsBridge.h"

namespace ToviUI {

class FirstRunBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(bool showsBack READ showsBack NOTIFY changed)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY changed)
    Q_PROPERTY(QString dotsLabel READ dotsLabel NOTIFY changed)
    Q_PROPERTY(QVariantList permissions READ permissions NOTIFY changed)
    Q_PROPERTY(bool showsServerStatus READ showsServerStatus NOTIFY changed)
    Q_PROPERTY(QString modelCaption READ modelCaption NOTIFY changed)
    Q_PROPERTY(QVariantList tips READ tips NOTIFY changed)
    Q_PROPERTY(QString autonomy READ autonomy NOTIFY changed)
    Q_PROPERTY(QString autonomyDetail READ autonomyDetail NOTIFY changed)
    Q_PROPERTY(QVariantList autonomyChoices READ autonomyChoices CONSTANT)
    Q_PROPERTY(QStringList examples READ examples CONSTANT)
    Q_PROPERTY(bool offersDesktopChoice READ offersDesktopChoice NOTIFY changed)
    Q_PROPERTY(QString desktopChoice READ desktopChoice NOTIFY changed)
    Q_PROPERTY(QVariantList desktopChoices READ desktopChoices CONSTANT)
    Q_PROPERTY(QString desktopQuestion READ desktopQuestion CONSTANT)

public:
    FirstRunBridge(AppModel& model, ToviRouter& router, QObject* parent = nullptr);

    [[nodiscard]] int step() const { return static_cast<int>(flow_.step()); }
    [[nodiscard]] bool showsBack() const { return flow_.showsBack(); }
    [[nodiscard]] QString primaryTitle() const;
    [[nodiscard]] QString dotsLabel() const;
    // The width of dot `index` while step `current` shows.
    Q_INVOKABLE double dotWidth(int index, int current) const;
    [[nodiscard]] QVariantList permissions() const;
    [[nodiscard]] bool showsServerStatus() const;
    // The model step's sentence on the model in effect.
    [[nodiscard]] QString modelCaption() const;
    [[nodiscard]] QVariantList tips() const;
    [[nodiscard]] QString autonomy() const;
    [[nodiscard]] QString autonomyDetail() const;
    [[nodiscard]] QVariantList autonomyChoices() const;
    [[nodiscard]] QStringList examples() const;
    [[nodiscard]] ModelFormBridge& form() { return form_; }
    // The welcome step's question of where the app works (DesktopChoice).
    [[nodiscard]] bool offersDesktopChoice() const { return model_.offersDesktopChoice.get(); }
    [[nodiscard]] QString desktopChoice() const;
    [[nodiscard]] QVariantList desktopChoices() const;
    [[nodiscard]] QString desktopQuestion() const;
    Q_INVOKABLE void chooseDesktop(const QString& value);

    Q_INVOKABLE void appeared();
    Q_INVOKABLE void back();
    Q_INVOKABLE void primary();
    Q_INVOKABLE void skip();
    Q_INVOKABLE void requestPermission(const QString& kind);
    Q_INVOKABLE void openPermissionSettings(const QString& kind);
    Q_INVOKABLE void chooseAutonomy(const QString& level);
    [[nodiscard]] Q_INVOKABLE bool canSend(const QString& text) const;
    // True when the request went out (the field is then emptied).
    Q_INVOKABLE bool tryIt(const QString& text);
    // Escape on the first run: the practice board's question, on the
    // welcome step, is declined. Whether the key was taken.
    [[nodiscard]] bool escapePressed();

Q_SIGNALS:
    void changed();

private:
    AppModel& model_;
    OnboardingFlow flow_;
    ModelFormBridge form_;
    std::vector<Observation> watches_;
};

}  // namespace ToviUI
