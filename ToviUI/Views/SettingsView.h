#pragma once
// The settings window: a window of its own over the settings bridge, shown
// whenever the router's destination is a settings pane (the menu's
// Settings…, Ctrl+,), raised on the pane asked for. Closing it saves the
// pending edits at once and returns the main window to the conversation;
// the app flushes it too before the coordinator shuts down. Its key events
// go to the shortcut recorders first.
#include <QObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <functional>
#include <memory>

#include "ToviUI/State/AppModel.h"
#include "ToviUI/State/ToviRouter.h"
#include "ToviUI/Views/SettingsBridge.h"

namespace ToviUI {

class SettingsView : public QObject {
    Q_OBJECT

public:
    SettingsView(AppModel& model, ToviRouter& router, std::shared_ptr<UIScheduler> scheduler,
                 QObject* parent = nullptr);
    ~SettingsView() override;

    // Shown at once when the router already points at settings.
    [[nodiscard]] bool load();
    [[nodiscard]] QQuickWindow* window() const { return window_; }
    [[nodiscard]] SettingsBridge& bridge() { return bridge_; }
    // Saves pending edits now (the app quitting).
    void flush() { bridge_.flush(); }
    // Closes the window as the person would.
    void close();
    // The window closed, its edits saved.
    std::function<void()> onClosed = [] {};
    // The window shown is active and a control of it has the keyboard: once
    // per showing.
    std::function<void()> onReady = [] {};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followRouter();
    void show();
    void hidden();
    void checkReady();

    AppModel& model_;
    ToviRouter& router_;
    SettingsBridge bridge_;
    QQmlApplicationEngine engine_;
    QQuickWindow* window_ = nullptr;
    bool readyTold_ = false;  // for this showing
    Observation destinationWatch_;
};

}  // namespace ToviUI
