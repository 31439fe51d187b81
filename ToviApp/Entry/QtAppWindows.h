#pragma once
// The app's own windows as the app itself knows them, on this machine's
// desktop, where they are the display's own windows: every top-level
// QWindow the app has made, numbered by its window-system id (the number
// the display's window list gives it), with its frame, what it lets
// through and its role (the overlay panels' window properties). Ordering
// out hides a window; ordering back lowers it. Each change is told through
// an event filter of the application, as the window notification it
// stands for; an overlay panel shown is handed to `onOverlayShown` first
// (where the display's window manager marks it).
//
// Read and changed on the Qt main thread; a read from elsewhere gets the
// windows as last read there.
#include <QObject>
#include <QWindow>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ToviPlatform/Desktop/AppWindows.h"
#include "ToviPlatform/Desktop/Watchers.h"

namespace ToviApp {

class QtAppWindows final : public QObject, public ToviPlatform::AppWindows {
public:
    struct Hooks {
        // A floating panel (a stay-on-top tool window) about to be mapped.
        std::function<void(QWindow&)> onOverlayShown;
    };
    // Watches the application's windows from now on; made on the main thread.
    explicit QtAppWindows(Hooks hooks = {});
    ~QtAppWindows() override;
    QtAppWindows(const QtAppWindows&) = delete;
    QtAppWindows& operator=(const QtAppWindows&) = delete;

    [[nodiscard]] std::vector<ToviPlatform::AppWindow> windows() override;
    [[nodiscard]] bool isHidden() override { return false; }
    bool orderOut(std::uint32_t number) override;
    bool orderBack(std::uint32_t number) override;
    [[nodiscard]] std::shared_ptr<ToviPlatform::Watch> watch(
        ToviPlatform::RunLoop runLoop, std::function<void(const ToviPlatform::AppWindowsChange&)> handler) override;

    // What one window is to the list (its frame in global points).
    [[nodiscard]] static ToviPlatform::AppWindow describe(const QWindow& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool onMainThread() const;
    [[nodiscard]] QWindow* find(std::uint32_t number) const;
    std::vector<ToviPlatform::AppWindow> read();

    Hooks hooks_;
    std::mutex lock_;
    std::vector<ToviPlatform::AppWindow> last_;
    ToviPlatform::Watchers<ToviPlatform::AppWindowsChange> changes_;
};

}  // namespace ToviApp
