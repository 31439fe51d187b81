#pragma once
// The composer and the confirmation card as the QML reads them: thin
// wrappers of ComposerModel and ConfirmCardModel, which hold every rule.
#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <memory>

#include "ToviUI/Settings/ModelServerStatusRow.h"
#include "ToviUI/ViewLogic/ComposerRules.h"
#include "ToviUI/ViewLogic/DockRules.h"

namespace ToviUI {

class ComposerBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    Q_PROPERTY(bool showsPlaceholder READ showsPlaceholder NOTIFY changed)
    Q_PROPERTY(bool showsSend READ showsSend NOTIFY changed)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY changed)
    Q_PROPERTY(bool sendAffirms READ sendAffirms NOTIFY changed)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY changed)
    Q_PROPERTY(QString sendHelp READ sendHelp NOTIFY changed)
    Q_PROPERTY(bool showsStop READ showsStop NOTIFY changed)
    Q_PROPERTY(bool stopShowsEscape READ stopShowsEscape NOTIFY changed)
    // Each new value asks the field to take the keyboard focus once.
    Q_PROPERTY(qint64 focusTick READ focusTick NOTIFY changed)

public:
    ComposerBridge(AppModel& model, ToviRouter& router, QObject* parent = nullptr);

    [[nodiscard]] QString text() const;
    [[nodiscard]] QString placeholder() const;
    [[nodiscard]] QString accessibleName() const;
    [[nodiscard]] bool showsPlaceholder() const { return composer_.showsPlaceholder(); }
    [[nodiscard]] bool showsSend() const { return composer_.showsSend(); }
    [[nodiscard]] bool sendEnabled() const { return composer_.sendEnabled(); }
    [[nodiscard]] bool sendAffirms() const { return composer_.sendAffirms(); }
    [[nodiscard]] QString sendLabel() const;
    [[nodiscard]] QString sendHelp() const;
    [[nodiscard]] bool showsStop() const { return composer_.showsStop(); }
    [[nodiscard]] bool stopShowsEscape() const { return composer_.stopShowsEscape(); }
    [[nodiscard]] qint64 focusTick() const { return composer_.focusTick(); }

    Q_INVOKABLE void edit(const QString& text);
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void stop();
    // Return in the field: whether the key is taken (submitted, or dropped
    // while an input method composes); false: the field makes a line break.
    Q_INVOKABLE bool returnPressed(bool shift, bool composing);

Q_SIGNALS:
    void changed();

private:
    AppModel& model_;
    ComposerModel composer_;
    std::vector<Observation> watches_;
};

class ConfirmBridge : public QObject {
    Q_OBJECT

public:
    ConfirmBridge(AppModel& model, std::shared_ptr<UIScheduler> scheduler, QObject* parent = nullptr);

    Q_INVOKABLE void yes() { card_.yes(); }
    Q_INVOKABLE void no() { card_.no(); }
    // Return anywhere on the card: taken, never an answer.
    Q_INVOKABLE bool returnPressed() { return card_.returnKey(); }
    Q_INVOKABLE void focusYes(bool yes) {
        card_.focus(yes ? ConfirmCardModel::Choice::yes : ConfirmCardModel::Choice::no);
    }

private:
    void follow();

    AppModel& model_;
    ConfirmCardModel card_;
    std::optional<std::string> shownId_;
    Observation watch_;
};

// The dock's model-server status row: the full row, with the start,
// cancel, skip and resume controls and the link to the Model settings.
class DockServerBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shows READ shows NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(QString indicator READ indicator NOTIFY changed)
    Q_PROPERTY(QVariantList controls READ controls NOTIFY changed)

public:
    // `wallNow` and the locale write the server hours' times.
    DockServerBridge(AppModel& model, ToviRouter& router, std::function<ToviPlatform::Date()> wallNow,
                     QObject* parent = nullptr);

    [[nodiscard]] bool shows() const { return row().has_value(); }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString detail() const;
    // "ok", "warning", "problem" or "busy".
    [[nodiscard]] QString indicator() const;
    // Each control as {index, title}.
    [[nodiscard]] QVariantList controls() const;
    Q_INVOKABLE void perform(int index);

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] std::optional<ModelServerPresentation> row() const;
    AppModel& model_;
    ToviRouter& router_;
    std::function<ToviPlatform::Date()> wallNow_;
    UICalendar calendar_{.zone = ToviPlatform::TimeZone::current()};
    std::string locale_;
    std::vector<Observation> watches_;
};

}  // namespace ToviUI
