#pragma once
// The main window: the QML root view over the model's bridges, Escape
// handled by an event filter on the window (a confirmation declined, else
// the running work stopped, else the key passed on), the talk shortcut held
// down there talking as the global one does, and the page turned to
// the conversation whenever a confirmation or a question opens.
#include <QObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <functional>
#include <memory>
#include <optional>

#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/ToviRouter.h"
#include "ToviUI/Settings/ServerAnnouncements.h"
#include "ToviUI/Settings/TalkKey.h"
#include "ToviUI/Views/DockBridge.h"
#include "ToviUI/Views/FirstRunBridge.h"
#include "ToviUI/Views/MicBridge.h"
#include "ToviUI/Views/ModelBridge.h"
#include "ToviUI/Views/PagesBridge.h"
#include "ToviUI/Views/PresenceOrbBridge.h"
#include "ToviUI/Views/SignInBridge.h"
#include "ToviUI/Views/TaskViewsBridge.h"
#include "ToviUI/Views/WorkflowsBridge.h"

namespace ToviUI {

class MainView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString privacyAddress READ privacyAddress NOTIFY privacyAddressChanged)

public:
    // `wallNow` is the date the live times and day titles read.
    // `animated` false (tests): the presence orb stands still.
    MainView(AppModel& model, ToviRouter& router, std::shared_ptr<UIScheduler> scheduler,
             std::function<ToviPlatform::Date()> wallNow = ToviPlatform::systemNow, QObject* parent = nullptr,
             bool animated = true);
    ~MainView() override;

    // Loads the window and shows it where `setPlacement` says; none when
    // the QML did not load.
    QQuickWindow* load();
    // Where the window opens, asked once it is made and before it first
    // shows, so that it maps there; none: where the window system puts it.
    void setPlacement(std::function<std::optional<QRect>(const QQuickWindow&)> place) { place_ = std::move(place); }
    [[nodiscard]] QQuickWindow* window() const { return window_; }
    [[nodiscard]] TaskViewsBridge& taskViews() { return taskViews_; }
    [[nodiscard]] FirstRunBridge& firstRun() { return firstRunBridge_; }
    // Brings the window back, in front and focused.
    Q_INVOKABLE void raise();
    // Tells assistive technologies the text, from the window once it is
    // loaded, else from the application.
    void announce(const Announcement& announcement);
    // The maker's privacy page the sign-in screen links to, and what opens
    // it in the browser; without an address there is no link.
    void setPrivacyPage(std::string address, std::function<void(const std::string&)> open);
    [[nodiscard]] QString privacyAddress() const { return QString::fromStdString(privacyAddress_); }
    Q_INVOKABLE void openPrivacyPage();

Q_SIGNALS:
    void privacyAddressChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The talk shortcut the settings hold, held down while this window has
    // the keyboard, talks: whether the event was taken.
    bool takeTalkKey(const QEvent& event);
    // The model server is checked when the window shows and comes in front,
    // at most once in the shared throttle's interval.
    void refreshServerIfDue();
    TalkKeyHold talkKey_;
    AppModel& model_;
    ToviRouter& router_;
    std::function<ToviPlatform::Date()> wallNow_;
    ModelBridge modelBridge_;
    SignInBridge signInBridge_;
    ComposerBridge composerBridge_;
    MicBridge micBridge_;
    ConfirmBridge confirmBridge_;
    DockServerBridge dockServer_;
    // Whether some part of the window shows; none while it is not open.
    [[nodiscard]] std::optional<bool> windowShows() const;
    TaskViewsBridge taskViews_;
    ActivityBridge activity_;
    MemoryBridge memory_;
    WorkflowsBridge workflows_;
    FirstRunBridge firstRunBridge_;
    PresenceOrbBridge orb_;
    // The first run's orb: listening, at rest.
    PresenceOrbBridge welcomeOrb_;
    QQmlApplicationEngine engine_;
    QQuickWindow* window_ = nullptr;
    Observation confirmWatch_;
    Observation questionWatch_;
    ServerAnnouncements serverAnnouncements_;
    std::function<std::optional<QRect>(const QQuickWindow&)> place_;
    std::string privacyAddress_;
    std::function<void(const std::string&)> openPrivacy_;
};

}  // namespace ToviUI
