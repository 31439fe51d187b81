#pragma once
// The settings window's model as the QML reads it: the pane shown, the
// working copy of the settings (edited through one SettingsAutosave while
// the window is open, flushed when it closes), the model provider form,
// the three shortcut recorders fed the window's own key events, the
// practice board and the permission rows. Every property is a copy of a
// plain-C++ rule's answer, announced by `changed`; every invokable is one
// edit or one action.
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "ToviPlatform/Text/DesktopWords.h"
#include "ToviUI/Onboarding/PracticeBoard.h"
#include "ToviUI/Settings/ModelSettingsForm.h"
#include "ToviUI/Settings/ServerHoursEditor.h"
#include "ToviUI/Settings/SettingsAutosave.h"
#include "ToviUI/Settings/ShortcutRecorder.h"
#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/ToviRouter.h"

class QKeyEvent;

namespace ToviUI {

// The model provider form and the practice board, shared by the settings
// window and the first run's steps.
class ModelFormBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList providers READ providers CONSTANT)
    Q_PROPERTY(int provider READ provider NOTIFY changed)
    Q_PROPERTY(QString providerHelp READ providerHelp NOTIFY changed)
    Q_PROPERTY(bool accountModel READ accountModel NOTIFY changed)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY changed)
    Q_PROPERTY(QString accountDetail READ accountDetail NOTIFY changed)
    Q_PROPERTY(QString accountOffer READ accountOffer NOTIFY changed)
    Q_PROPERTY(bool canUseAccountModel READ canUseAccountModel NOTIFY changed)
    Q_PROPERTY(bool keyWanted READ keyWanted NOTIFY changed)
    Q_PROPERTY(bool showsAddress READ showsAddress NOTIFY changed)
    Q_PROPERTY(QString baseURL READ baseURL NOTIFY changed)
    Q_PROPERTY(QStringList presets READ presets CONSTANT)
    Q_PROPERTY(QString destinations READ destinations NOTIFY changed)
    Q_PROPERTY(bool showsModel READ showsModel NOTIFY changed)
    Q_PROPERTY(QString modelName READ modelName NOTIFY changed)
    Q_PROPERTY(QString modelPrompt READ modelPrompt NOTIFY changed)
    Q_PROPERTY(QStringList modelMenu READ modelMenu NOTIFY changed)
    Q_PROPERTY(QString refreshHelp READ refreshHelp NOTIFY changed)
    Q_PROPERTY(bool showsKey READ showsKey NOTIFY changed)
    Q_PROPERTY(QString keyDetail READ keyDetail NOTIFY changed)
    Q_PROPERTY(QString keyPrompt READ keyPrompt NOTIFY changed)
    Q_PROPERTY(bool hasTypedKey READ hasTypedKey NOTIFY changed)
    Q_PROPERTY(bool showsRemoveKey READ showsRemoveKey NOTIFY changed)
    Q_PROPERTY(bool showsTier READ showsTier NOTIFY changed)
    Q_PROPERTY(QString tier READ tier NOTIFY changed)
    Q_PROPERTY(bool dirty READ dirty NOTIFY changed)
    Q_PROPERTY(QString testTitle READ testTitle NOTIFY changed)
    Q_PROPERTY(bool testing READ testing NOTIFY changed)
    Q_PROPERTY(QString testText READ testText NOTIFY changed)
    // "note", "running", "passed", "failed".
    Q_PROPERTY(QString testLook READ testLook NOTIFY changed)
    Q_PROPERTY(bool showsServerHint READ showsServerHint NOTIFY changed)
    Q_PROPERTY(bool sharedServer READ sharedServer NOTIFY changed)
    Q_PROPERTY(QString serverCommand READ serverCommand NOTIFY changed)
    Q_PROPERTY(bool showsStatus READ showsStatus NOTIFY changed)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY changed)
    Q_PROPERTY(QString statusDetail READ statusDetail NOTIFY changed)
    // "ok", "warning", "problem", "busy".
    Q_PROPERTY(QString statusIndicator READ statusIndicator NOTIFY changed)
    Q_PROPERTY(QVariantList statusControls READ statusControls NOTIFY changed)
    Q_PROPERTY(bool showsHostPicker READ showsHostPicker NOTIFY changed)
    Q_PROPERTY(int serverHost READ serverHost NOTIFY changed)
    Q_PROPERTY(bool showsHours READ showsHours NOTIFY changed)
    // The server-hours section and its editor.
    Q_PROPERTY(QString hoursSummary READ hoursSummary NOTIFY changed)
    Q_PROPERTY(bool hoursOn READ hoursOn NOTIFY changed)
    Q_PROPERTY(bool canEditHours READ canEditHours NOTIFY changed)
    Q_PROPERTY(bool hoursExpanded READ hoursExpanded NOTIFY changed)
    Q_PROPERTY(QString hoursToggleTitle READ hoursToggleTitle NOTIFY changed)
    Q_PROPERTY(int hoursStart READ hoursStart NOTIFY changed)
    Q_PROPERTY(int hoursEnd READ hoursEnd NOTIFY changed)
    Q_PROPERTY(int hoursRepeats READ hoursRepeats NOTIFY changed)
    Q_PROPERTY(QString hoursNote READ hoursNote NOTIFY changed)
    Q_PROPERTY(bool hoursEmpty READ hoursEmpty NOTIFY changed)
    Q_PROPERTY(bool canRevertHours READ canRevertHours NOTIFY changed)
    Q_PROPERTY(bool canUpdateHours READ canUpdateHours NOTIFY changed)
    Q_PROPERTY(bool hoursConfirming READ hoursConfirming NOTIFY changed)
    Q_PROPERTY(QString hoursConfirmTitle READ hoursConfirmTitle NOTIFY changed)
    Q_PROPERTY(QString hoursConfirmButton READ hoursConfirmButton NOTIFY changed)
    Q_PROPERTY(QString hoursConfirmMessage READ hoursConfirmMessage NOTIFY changed)
    // The practice board.
    Q_PROPERTY(bool practiceWorking READ practiceWorking NOTIFY changed)
    Q_PROPERTY(bool practiceFailed READ practiceFailed NOTIFY changed)
    // "guide", "review", "declined", "inserted".
    Q_PROPERTY(QString practicePhase READ practicePhase NOTIFY changed)
    Q_PROPERTY(QString practiceDraft READ practiceDraft NOTIFY changed)
    Q_PROPERTY(QString practiceLine READ practiceLine NOTIFY changed)
    // The line's symbol: none, "hand.raised" or "checkmark.circle".
    Q_PROPERTY(QString practiceSymbol READ practiceSymbol NOTIFY changed)
    Q_PROPERTY(QString practiceIntro READ practiceIntro CONSTANT)
    Q_PROPERTY(QString practiceQuestion READ practiceQuestion CONSTANT)
    Q_PROPERTY(QString practiceFailure READ practiceFailure CONSTANT)
    Q_PROPERTY(bool practiceExpanded READ practiceExpanded NOTIFY changed)

public:
    ModelFormBridge(AppModel& model, QObject* parent = nullptr);
    ~ModelFormBridge() override;

    [[nodiscard]] QStringList providers() const;
    [[nodiscard]] int provider() const;
    [[nodiscard]] QString providerHelp() const;
    [[nodiscard]] bool accountModel() const;
    [[nodiscard]] QString accountEmail() const;
    [[nodiscard]] QString accountDetail() const { return QString::fromStdString(form_.accountDetail()); }
    [[nodiscard]] QString accountOffer() const { return QString::fromStdString(form_.accountOffer()); }
    [[nodiscard]] bool canUseAccountModel() const { return form_.canUseAccountModel(); }
    [[nodiscard]] bool keyWanted() const { return form_.keyWanted(); }
    // The key's field is wanted: the form says so and the view focuses it.
    void askForKey();
    [[nodiscard]] bool showsAddress() const { return form_.showsAddress(); }
    [[nodiscard]] QString baseURL() const;
    [[nodiscard]] QStringList presets() const;
    [[nodiscard]] QString destinations() const;
    [[nodiscard]] bool showsModel() const { return form_.showsModel(); }
    [[nodiscard]] QString modelName() const;
    [[nodiscard]] QString modelPrompt() const;
    [[nodiscard]] QStringList modelMenu() const;
    [[nodiscard]] QString refreshHelp() const;
    [[nodiscard]] bool showsKey() const { return form_.showsKey(); }
    [[nodiscard]] QString keyDetail() const;
    [[nodiscard]] QString keyPrompt() const;
    [[nodiscard]] bool hasTypedKey() const { return form_.hasTypedKey(); }
    [[nodiscard]] bool showsRemoveKey() const { return form_.showsRemoveKey(); }
    [[nodiscard]] bool showsTier() const { return form_.showsTier(condensed_); }
    [[nodiscard]] QString tier() const;
    [[nodiscard]] bool dirty() const { return form_.dirty(); }
    [[nodiscard]] QString testTitle() const;
    [[nodiscard]] bool testing() const;
    [[nodiscard]] QString testText() const;
    [[nodiscard]] QString testLook() const;
    [[nodiscard]] bool showsServerHint() const;
    [[nodiscard]] bool sharedServer() const { return model_.sharedServer.get(); }
    [[nodiscard]] QString serverCommand() const { return QString::fromStdString(model_.serverStartCommand.get()); }
    [[nodiscard]] bool showsStatus() const;
    [[nodiscard]] QString statusTitle() const;
    [[nodiscard]] QString statusDetail() const;
    [[nodiscard]] QString statusIndicator() const;
    [[nodiscard]] QVariantList statusControls() const;
    [[nodiscard]] bool showsHostPicker() const;
    [[nodiscard]] int serverHost() const;
    [[nodiscard]] bool showsHours() const;
    [[nodiscard]] QString hoursSummary() const;
    [[nodiscard]] bool hoursOn() const { return model_.settings.get().serverHours.enabled; }
    [[nodiscard]] bool canEditHours() const { return form_.canEditHours(); }
    [[nodiscard]] bool hoursExpanded() const { return hours_.expanded; }
    [[nodiscard]] QString hoursToggleTitle() const;
    [[nodiscard]] int hoursStart() const;
    [[nodiscard]] int hoursEnd() const;
    [[nodiscard]] int hoursRepeats() const;
    [[nodiscard]] QString hoursNote() const;
    [[nodiscard]] bool hoursEmpty() const { return hours_.editor && hours_.editor->isEmptyWindow(); }
    [[nodiscard]] bool canRevertHours() const { return hours_.editor && hours_.editor->canRevert(); }
    [[nodiscard]] bool canUpdateHours() const { return hours_.editor && hours_.editor->canUpdate(); }
    [[nodiscard]] bool hoursConfirming() const { return hours_.editor && hours_.editor->confirming.has_value(); }
    [[nodiscard]] QString hoursConfirmTitle() const;
    [[nodiscard]] QString hoursConfirmButton() const;
    [[nodiscard]] QString hoursConfirmMessage() const;
    // A time of day as the pickers show it ("9:00 AM").
    [[nodiscard]] Q_INVOKABLE QString timeText(int minutes) const;
    // The hour alone, for the hour picker.
    [[nodiscard]] Q_INVOKABLE QString hourText(int hour) const;
    // The clock the section reads; the system's unless a test sets one.
    std::function<ToviPlatform::Date()> now = [] { return ToviPlatform::systemNow(); };
    [[nodiscard]] bool practiceWorking() const { return board_.working(); }
    [[nodiscard]] bool practiceFailed() const { return board_.failed(); }
    [[nodiscard]] QString practicePhase() const;
    [[nodiscard]] QString practiceDraft() const;
    [[nodiscard]] QString practiceLine() const;
    [[nodiscard]] QString practiceSymbol() const;
    [[nodiscard]] static QString practiceIntro();
    [[nodiscard]] static QString practiceQuestion();
    [[nodiscard]] static QString practiceFailure();
    [[nodiscard]] bool practiceExpanded() const { return board_.expanded; }

    // The form shown without its tier row and server sections (first run).
    void setCondensed(bool condensed);
    // The form came on screen: the stored choice becomes the working copy.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void setProvider(int index);
    Q_INVOKABLE void setBaseURL(const QString& address);
    Q_INVOKABLE void usePreset(int index);
    Q_INVOKABLE void setModelName(const QString& name);
    Q_INVOKABLE void setTier(const QString& tier);
    // The typed key stays in the form until Save; it is never read back.
    Q_INVOKABLE void setKey(const QString& key);
    Q_INVOKABLE void removeKey();
    Q_INVOKABLE void useAccountModel();
    Q_INVOKABLE void useOtherProviders();
    Q_INVOKABLE bool save();
    Q_INVOKABLE void test();
    Q_INVOKABLE void refreshModels();
    Q_INVOKABLE void statusControl(const QString& control);
    Q_INVOKABLE void setServerHost(int index);
    Q_INVOKABLE void toggleHours();
    Q_INVOKABLE void setHoursStart(int minutes);
    Q_INVOKABLE void setHoursEnd(int minutes);
    Q_INVOKABLE void setHoursRepeats(int index);
    Q_INVOKABLE void requestHoursOn();
    Q_INVOKABLE void requestHoursUpdate();
    Q_INVOKABLE void confirmHours();
    Q_INVOKABLE void dismissHours();
    Q_INVOKABLE void revertHours();
    Q_INVOKABLE void turnOffHours();
    Q_INVOKABLE void copyServerCommand();
    Q_INVOKABLE void setPracticeExpanded(bool expanded);
    Q_INVOKABLE void rehearse();
    Q_INVOKABLE void answerPractice(bool yes);
    Q_INVOKABLE void startOverPractice();
    // Escape answers the board's question No while the board shows it.
    [[nodiscard]] bool escapePractice(bool boardShown);

Q_SIGNALS:
    void changed();
    void keyFieldWanted();

private:
    AppModel& model_;
    ModelSettingsForm form_;
    PracticeBoard board_;
    ServerHoursSection hours_;
    UIServerHours shownHours_;
    UICalendar calendar_{.zone = ToviPlatform::TimeZone::current()};
    // Server-hours times are written in the person's own locale.
    std::string hoursLocale_ = QLocale().name().toStdString();
    bool condensed_ = false;
    std::vector<Observation> watches_;
};

class SettingsBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(int pane READ pane NOTIFY changed)
    Q_PROPERTY(QStringList paneTitles READ paneTitles CONSTANT)
    Q_PROPERTY(QStringList paneSymbols READ paneSymbols CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    // Every field of the working copy by name; choices as their raw values.
    Q_PROPERTY(QVariantMap draft READ draft NOTIFY changed)
    Q_PROPERTY(QString listenDetail READ listenDetail NOTIFY changed)
    Q_PROPERTY(bool offersDesktopChoice READ offersDesktopChoice NOTIFY changed)
    Q_PROPERTY(QString desktopChoice READ desktopChoice NOTIFY changed)
    Q_PROPERTY(QVariantList desktopChoices READ desktopChoices CONSTANT)
    Q_PROPERTY(QString desktopQuestion READ desktopQuestion CONSTANT)
    Q_PROPERTY(bool offersLoginStart READ offersLoginStart NOTIFY changed)
    Q_PROPERTY(bool startsAtLogin READ startsAtLogin NOTIFY changed)
    Q_PROPERTY(QString pauseDisplay READ pauseDisplay NOTIFY changed)
    Q_PROPERTY(QString pixelsDisplay READ pixelsDisplay NOTIFY changed)
    Q_PROPERTY(QString countDisplay READ countDisplay NOTIFY changed)
    Q_PROPERTY(QVariantList autonomyChoices READ autonomyChoices CONSTANT)
    Q_PROPERTY(QVariantList inputChoices READ inputChoices CONSTANT)
    Q_PROPERTY(QVariantList minuteOptions READ minuteOptions NOTIFY changed)
    Q_PROPERTY(QVariantList roundOptions READ roundOptions NOTIFY changed)
    Q_PROPERTY(QString takeoverDetail READ takeoverDetail NOTIFY changed)
    Q_PROPERTY(QString hiddenAppsTitle READ hiddenAppsTitle NOTIFY changed)
    Q_PROPERTY(QString hiddenAppsDetail READ hiddenAppsDetail CONSTANT)
    Q_PROPERTY(QVariantList hiddenApps READ hiddenApps NOTIFY changed)
    Q_PROPERTY(QVariantList requiredPermissions READ requiredPermissions NOTIFY changed)
    Q_PROPERTY(QVariantList voicePermissions READ voicePermissions NOTIFY changed)
    // One entry per recorder (Talk, Stop, Summon): button, note, flags.
    Q_PROPERTY(QVariantList shortcuts READ shortcuts NOTIFY changed)

public:
    SettingsBridge(AppModel& model, ToviRouter& router, std::shared_ptr<UIScheduler> scheduler,
                   QObject* parent = nullptr);
    ~SettingsBridge() override;

    [[nodiscard]] bool isOpen() const { return autosave_ != nullptr; }
    [[nodiscard]] int pane() const;
    [[nodiscard]] QStringList paneTitles() const;
    [[nodiscard]] QStringList paneSymbols() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QVariantMap draft() const;
    [[nodiscard]] QString listenDetail() const;
    // The desktop the app works on ("practice" or "this"), the picker's
    // rows and the first run's sentence that asks it (DesktopChoice).
    [[nodiscard]] bool offersDesktopChoice() const { return model_.offersDesktopChoice.get(); }
    [[nodiscard]] QString desktopChoice() const;
    [[nodiscard]] QVariantList desktopChoices() const;
    [[nodiscard]] QString desktopQuestion() const;
    [[nodiscard]] static QString desktopChoiceOf(const AppModel& model);
    [[nodiscard]] static QVariantList desktopChoiceRows();
    // The person's choice of desktop, for the app to start again on.
    static void chooseDesktopOf(AppModel& model, const QString& value);
    // "Start Lanternfly when you log in": offered where the app can, and whether it does.
    [[nodiscard]] bool offersLoginStart() const { return model_.startsAtLogin.get().has_value(); }
    [[nodiscard]] bool startsAtLogin() const { return model_.startsAtLogin.get().value_or(false); }
    [[nodiscard]] QString pauseDisplay() const;
    [[nodiscard]] QString pixelsDisplay() const;
    [[nodiscard]] QString countDisplay() const;
    [[nodiscard]] QVariantList autonomyChoices() const;
    [[nodiscard]] QVariantList inputChoices() const;
    [[nodiscard]] QVariantList minuteOptions() const;
    [[nodiscard]] QVariantList roundOptions() const;
    [[nodiscard]] QString takeoverDetail() const;
    [[nodiscard]] QString hiddenAppsTitle() const;
    [[nodiscard]] QString hiddenAppsDetail() const;
    [[nodiscard]] QVariantList hiddenApps() const;
    [[nodiscard]] QVariantList requiredPermissions() const;
    [[nodiscard]] QVariantList voicePermissions() const;
    [[nodiscard]] QVariantList shortcuts() const;

    // One permission row as the QML draws it.
    // A permission's row, its sentences naming the computer as `desktop` does.
    [[nodiscard]] static QVariantMap permissionMap(const UIPermission& permission, ToviPlatform::DesktopKind desktop);
    // The system's own sentence as this desktop names the computer (DesktopWords).
    [[nodiscard]] Q_INVOKABLE QString worded(const QString& text) const;

    [[nodiscard]] ModelFormBridge& form() { return form_; }
    [[nodiscard]] const SettingsAutosave* autosave() const { return autosave_.get(); }

    // The window opened: a working copy of the settings as they stand.
    void opened();
    // The window closed, or the app quits: pending edits are saved now.
    Q_INVOKABLE void closed();
    // Saves pending edits now; the window stays open.
    void flush();

    Q_INVOKABLE void showPane(int pane);
    // A control's write of one field of the working copy.
    Q_INVOKABLE void setField(const QString& name, const QVariant& value);
    Q_INVOKABLE void removeHiddenApp(const QString& bundleID);
    // The picker: the installed apps not hidden yet (asked afresh each time
    // it opens), and the ones chosen in it appended in order.
    Q_INVOKABLE QVariantList appsToHide();
    Q_INVOKABLE void hideApps(const QStringList& bundleIDs);
    Q_INVOKABLE void requestPermission(const QString& kind);
    Q_INVOKABLE void openPermissionSettings(const QString& kind);
    Q_INVOKABLE void revealAuditLog();
    // The recorder's button (0 Talk, 1 Stop, 2 Summon) and its clear button.
    Q_INVOKABLE void pressRecorder(int index);
    Q_INVOKABLE void removeShortcut(int index);
    Q_INVOKABLE void chooseDesktop(const QString& value);
    Q_INVOKABLE void setStartsAtLogin(bool on);

    // A key event of the settings window; true when a recording took it.
    bool handleKey(const QKeyEvent& event);
    // A click in the window; `insideRecorder` when it fell on a recorder's
    // button (which then presses it). A click elsewhere ends a recording.
    void clicked(bool insideRecorder);
    // The window lost the keyboard.
    void windowDeactivated();

Q_SIGNALS:
    void changed();

private:
    void makeRecorders();
    void storeShortcut(int index, const std::string& text);

    AppModel& model_;
    ToviRouter& router_;
    std::shared_ptr<UIScheduler> scheduler_;
    ModelFormBridge form_;
    std::unique_ptr<SettingsAutosave> autosave_;
    std::array<std::unique_ptr<RecorderSession>, 3> sessions_;
    std::array<std::unique_ptr<ShortcutRecorder>, 3> recorders_;
    std::vector<Observation> watches_;
    // The installed apps as last listed, for the hidden rows' names.
    std::vector<UIInstalledApp> installed_;
};

}  // namespace ToviUI
