#pragma once
// The app model and the router as the QML reads them: every property is a
// plain copy of a model field (or of a ViewLogic rule over it), announced by
// one `changed` signal whenever any field it follows changes; every
// invokable is one call into the model's action table or the router.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <vector>

#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/ToviRouter.h"
#include "ToviUI/ViewLogic/BannerRules.h"

namespace ToviUI {

class ModelBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signInRequired READ signInRequired NOTIFY changed)
    Q_PROPERTY(bool signInBusy READ signInBusy NOTIFY changed)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY changed)
    Q_PROPERTY(bool hasAccountMessage READ hasAccountMessage NOTIFY changed)
    Q_PROPERTY(QString accountMessage READ accountMessage NOTIFY changed)
    Q_PROPERTY(bool onboardingDone READ onboardingDone NOTIFY changed)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY changed)
    Q_PROPERTY(bool companionOpen READ companionOpen NOTIFY changed)
    Q_PROPERTY(bool listening READ listening NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString headerIndicator READ headerIndicator NOTIFY changed)
    Q_PROPERTY(QString modelLabel READ modelLabel NOTIFY changed)
    Q_PROPERTY(QString requestCount READ requestCount NOTIFY changed)
    Q_PROPERTY(bool hasConfirm READ hasConfirm NOTIFY changed)
    Q_PROPERTY(QString confirmQuestion READ confirmQuestion NOTIFY changed)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY changed)
    Q_PROPERTY(QString confirmReason READ confirmReason NOTIFY changed)
    Q_PROPERTY(bool hasQuestion READ hasQuestion NOTIFY changed)
    Q_PROPERTY(QString question READ question NOTIFY changed)
    Q_PROPERTY(QString partial READ partial NOTIFY changed)
    Q_PROPERTY(bool showsPartial READ showsPartial NOTIFY changed)
    Q_PROPERTY(QString partialLabel READ partialLabel NOTIFY changed)
    Q_PROPERTY(QString modeNote READ modeNote NOTIFY changed)
    Q_PROPERTY(bool showsMessage READ showsMessage NOTIFY changed)
    Q_PROPERTY(QString messageText READ messageText NOTIFY changed)
    Q_PROPERTY(bool messageIsFailure READ messageIsFailure NOTIFY changed)
    // The message kind's symbol, of the app's icons.
    Q_PROPERTY(QString messageSymbol READ messageSymbol NOTIFY changed)
    Q_PROPERTY(bool showsCard READ showsCard NOTIFY changed)
    Q_PROPERTY(QString cardText READ cardText NOTIFY changed)
    Q_PROPERTY(QVariantList cardLines READ cardLines NOTIFY changed)
    Q_PROPERTY(bool showsPendingAnswer READ showsPendingAnswer NOTIFY changed)
    Q_PROPERTY(QVariantList tasks READ tasks NOTIFY changed)
    Q_PROPERTY(QString invitation READ invitation NOTIFY changed)
    Q_PROPERTY(QStringList examples READ examples CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY changed)
    // The assistant's name, for every sentence the window writes around it.
    Q_PROPERTY(QString assistantName READ assistantName CONSTANT)
    Q_PROPERTY(bool permissionsNeedAttention READ permissionsNeedAttention NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    // 0 conversation, 1 activity, 2 memory, 3 workflows, 4 settings.
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(int settingsPane READ settingsPane NOTIFY changed)
    Q_PROPERTY(QStringList settingsPanes READ settingsPanes CONSTANT)
    Q_PROPERTY(QStringList settingsPaneSymbols READ settingsPaneSymbols CONSTANT)

public:
    ModelBridge(AppModel& model, ToviRouter& router, QObject* parent = nullptr);

    [[nodiscard]] bool signInRequired() const { return model_.signInRequired.get(); }
    [[nodiscard]] bool signInBusy() const { return model_.signInBusy.get(); }
    [[nodiscard]] QString accountEmail() const;
    [[nodiscard]] bool hasAccountMessage() const { return model_.accountMessage.get().has_value(); }
    [[nodiscard]] QString accountMessage() const;
    [[nodiscard]] bool onboardingDone() const { return model_.onboardingDone.get(); }
    [[nodiscard]] bool isRunning() const { return model_.isRunning.get(); }
    [[nodiscard]] bool companionOpen() const { return model_.companionOpen.get(); }
    [[nodiscard]] bool listening() const;
    [[nodiscard]] QString status() const;
    // The status header's indicator: "presence", "spinner", "problem" or "warning".
    [[nodiscard]] QString headerIndicator() const;
    [[nodiscard]] QString modelLabel() const;
    // "1 request", "3 requests".
    [[nodiscard]] QString requestCount() const;
    [[nodiscard]] bool hasConfirm() const { return model_.confirm.get().has_value(); }
    [[nodiscard]] QString confirmQuestion() const;
    // The card's name for accessibility.
    [[nodiscard]] QString confirmLabel() const;
    [[nodiscard]] QString confirmReason() const;
    [[nodiscard]] bool hasQuestion() const;
    [[nodiscard]] QString question() const;
    [[nodiscard]] QString partial() const;
    [[nodiscard]] bool showsPartial() const;
    // The heard words' name for accessibility.
    [[nodiscard]] QString partialLabel() const;
    [[nodiscard]] QString modeNote() const;
    [[nodiscard]] bool showsMessage() const;
    [[nodiscard]] QString messageText() const;
    [[nodiscard]] bool messageIsFailure() const;
    // The message kind's own symbol.
    [[nodiscard]] QString messageSymbol() const;
    [[nodiscard]] bool showsCard() const;
    [[nodiscard]] QString cardText() const;
    [[nodiscard]] QVariantList cardLines() const;
    [[nodiscard]] bool showsPendingAnswer() const;
    [[nodiscard]] QVariantList tasks() const;
    [[nodiscard]] QString invitation() const;
    [[nodiscard]] QStringList examples() const;
    [[nodiscard]] QString appVersion() const;
    [[nodiscard]] static QString assistantName();
    [[nodiscard]] bool permissionsNeedAttention() const { return !model_.allRequiredPermissionsGranted(); }
    [[nodiscard]] bool recording() const { return model_.workflowDraft.get().has_value(); }
    // The destination's page; while the settings are open in their own
    // window, the page shown before them, so the main window stays whole.
    [[nodiscard]] int page() const;
    [[nodiscard]] int settingsPane() const;
    [[nodiscard]] QStringList settingsPanes() const;
    [[nodiscard]] QStringList settingsPaneSymbols() const;

    // The system's own sentence as this desktop names the computer (DesktopWords).
    [[nodiscard]] Q_INVOKABLE QString worded(const QString& text) const;
    Q_INVOKABLE void signIn(bool google);
    Q_INVOKABLE void signOut();
    // The menu's commands; each leaves the window to be raised by the view.
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void newConversation();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void toggleCompanion();
    Q_INVOKABLE void toggleListening();
    // A page of the sidebar or the menu (0 to 3), or a settings pane.
    Q_INVOKABLE void showPage(int page);
    Q_INVOKABLE void showSettingsPane(int pane);
    Q_INVOKABLE void chooseExample(const QString& text);
    Q_INVOKABLE void dismissMessage();
    Q_INVOKABLE void dismissCard();
    Q_INVOKABLE void answerPending();
    Q_INVOKABLE void completeOnboarding();
    Q_INVOKABLE void quit();

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] static int pageOf(const ToviDestination& destination);
    // The pending-answer banner is counted in the router while it shows.
    void followPendingBanner();

    AppModel& model_;
    ToviRouter& router_;
    std::unique_ptr<PendingAnswerPresence> pendingBanner_;
    std::vector<Observation> watches_;
    ShownPage shown_;
};

}  // namespace ToviUI
