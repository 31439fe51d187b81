#pragma once
// System-wide hot keys under names: a press handler, optionally a release
// handler, run on the main executor whichever application is in front.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ToviControl/Shortcut/Shortcut.h"
#include "ToviPlatform/Desktop/HotKeys.h"
#include "ToviPlatform/System/Dispatch.h"

namespace ToviControl {

class HotkeyCenter {
public:
    // The application's hot-key signature.
    static constexpr std::uint32_t signature = ToviPlatform::fourCharCode("Tovi");

    // Callbacks run on `main`, which must outlive the center.
    explicit HotkeyCenter(ToviPlatform::MainExecutor& main);
    ~HotkeyCenter();
    HotkeyCenter(const HotkeyCenter&) = delete;
    HotkeyCenter& operator=(const HotkeyCenter&) = delete;

    // Registers or replaces the hot key of `name`. False when the system
    // refused the shortcut; the name's earlier hot key then stays in force.
    [[nodiscard]] bool registerHotkey(const std::string& name, Shortcut shortcut, std::function<void()> onPress,
                                      std::function<void()> onRelease = {});
    void unregister(const std::string& name);
    void unregisterAll();
    [[nodiscard]] std::optional<Shortcut> shortcut(const std::string& name) const;
    // Called for every press of one of these hot keys, on the thread that
    // reports it, before its handler is posted.
    void setPressWatcher(std::function<void()> watcher);

    // One hot-key event as the system hands it over: noErr when it was one
    // of ours, eventNotHandledErr when the next handler should have it.
    ToviPlatform::OSStatus handleEvent(std::uint32_t kind, ToviPlatform::HotKeyID id);

private:
    struct Entry {
        std::uint32_t numericID = 0;
        Shortcut shortcut;
        std::optional<ToviPlatform::HotKeyRef> ref;
        std::function<void()> onPress;
        std::function<void()> onRelease;
    };

    bool dispatch(std::uint32_t number, bool pressed);
    void installHandlerIfNeeded();

    ToviPlatform::MainExecutor& main_;
    mutable std::mutex lock_;
    std::map<std::string, Entry> entries_;
    std::map<std::uint32_t, std::string> byNumber_;
    std::uint32_t nextNumber_ = 1;
    std::function<void()> pressWatcher_;
    std::optional<ToviPlatform::EventHandlerRef> handler_;
    // Keeps the event handler from reaching a destroyed center.
    std::shared_ptr<std::atomic<HotkeyCenter*>> self_;
};

}  // namespace ToviControl
