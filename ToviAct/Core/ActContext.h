#pragma once
// The context of one performed action: its token, the companion scope at
// its start, the process it acted on, notes for the result, and the window
// list, the running apps and the focused app read once for the action. Made by perform and passed
// to everything that works for the action (the verbs' helpers on other
// threads too); nothing outside an action sees it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviPlatform/Desktop/Workspace.h"

namespace ToviAct {

namespace Desktop {

// One on-screen window as the window server lists it, front to back.
struct WindowRow {
    std::int32_t pid = 0;
    std::uint32_t id = 0;
    std::int64_t layer = 0;  // 0 for ordinary windows
    ToviCore::Rect bounds;   // global points
    double alpha = 1;
    std::string owner;

    bool operator==(const WindowRow&) const = default;
};

}  // namespace Desktop

class ActContext {
public:
    ActContext(std::shared_ptr<ToviCore::CancelToken> cancel, std::optional<std::int32_t> companionPID);
    ActContext(const ActContext&) = delete;
    ActContext& operator=(const ActContext&) = delete;

    const std::shared_ptr<ToviCore::CancelToken> cancel;  // never null
    const std::optional<std::int32_t> companionPID;       // the settings' value when the action began

    void addNote(std::string text);
    [[nodiscard]] std::vector<std::string> notes() const;
    [[nodiscard]] bool pasteItem() const;
    void setPasteItem(bool on);
    // The process acted on.
    [[nodiscard]] std::optional<std::int32_t> pid() const;
    void setPID(std::int32_t pid);
    [[nodiscard]] bool clickedAsIs() const;
    void setClickedAsIs(bool on);

    // The caches of the window model (absent until first read; the focused
    // app may be cached as "no app has focus").
    [[nodiscard]] std::optional<std::vector<Desktop::WindowRow>> windows() const;
    void setWindows(std::vector<Desktop::WindowRow> rows);
    [[nodiscard]] std::optional<std::vector<ToviPlatform::RunningApplication>> apps() const;
    void setApps(std::vector<ToviPlatform::RunningApplication> apps);
    [[nodiscard]] std::optional<std::optional<std::int32_t>> focused() const;
    void setFocused(std::optional<std::int32_t> pid);
    void invalidateCaches();

private:
    mutable std::mutex lock_;
    bool pasteItem_ = false;
    std::optional<std::int32_t> pid_;
    std::vector<std::string> notes_;
    std::optional<std::vector<Desktop::WindowRow>> windows_;
    std::optional<std::vector<ToviPlatform::RunningApplication>> apps_;
    std::optional<std::optional<std::int32_t>> focused_;
    bool clickedAsIs_ = false;
};

}  // namespace ToviAct
