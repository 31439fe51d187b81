/*
 * Keeps named hot keys registered with the desktop and routes their events to the callbacks stored
 * for them. Each registration gets a number that travels in the event's id; dispatch goes from
 * number to name to entry, so entries_ and byNumber_ change together under lock_. The lock is
 * released before calls into the desktop's hot keys and before callbacks run. One event handler,
 * installed on first registration, serves all names.
 */
#include "ToviControl/Hotkeys/HotkeyCenter.h"

#include <utility>
#include <vector>

#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviControl {

namespace {

namespace P = ToviPlatform;

P::HotKeys& hotKeys() { return P::desktop().hotKeys(); }

}  // namespace

HotkeyCenter::HotkeyCenter(ToviPlatform::MainExecutor& main)
    : main_(main), self_(std::make_shared<std::atomic<HotkeyCenter*>>(this)) {}

HotkeyCenter::~HotkeyCenter() {
    // Keys go first, then the pointer the event handler reads is cleared, and last the handler
    // itself is removed outside the lock.
    unregisterAll();
    std::optional<P::EventHandlerRef> handler;
    {
        std::lock_guard<std::mutex> guard(lock_);
        handler = handler_;
        handler_.reset();
        *self_ = nullptr;
    }
    if (handler) (void)hotKeys().removeHandler(*handler);
}

bool HotkeyCenter::registerHotkey(const std::string& name, Shortcut shortcut, std::function<void()> onPress,
                                  std::function<void()> onRelease) {
    installHandlerIfNeeded();
    std::uint32_t number = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The same shortcut under the same name only swaps the callbacks: the system registration
        // and its number stay, and the system is not asked again.
        if (auto found = entries_.find(name); found != entries_.end() && found->second.shortcut == shortcut) {
            found->second.onPress = std::move(onPress);
            found->second.onRelease = std::move(onRelease);
            return true;
        }
        // A changed shortcut gets a fresh number, so old and new registrations can exist side by
        // side. If the old was 1 and the new is 2, byNumber_ drops 1 and a late event carrying 1
        // is reported as not handled.
        number = nextNumber_++;  // wraps at the 32-bit limit; a refused key spends its number too
    }
    auto registration = hotKeys().registerHotKey(shortcut.keyCode, shortcut.modifiers, P::HotKeyID{signature, number});
    // Returning before the maps are touched is what leaves the name's earlier entry working after
    // a refusal.
    if (registration.status != P::HotKeyStatus::noErr || !registration.ref) return false;
    std::optional<P::HotKeyRef> replaced;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (auto found = entries_.find(name); found != entries_.end()) {
            byNumber_.erase(found->second.numericID);
            replaced = found->second.ref;
        }
        entries_[name] = Entry{number, shortcut, registration.ref, std::move(onPress), std::move(onRelease)};
        byNumber_[number] = name;
    }
    // The new key is in force before the old one goes.
    if (replaced) (void)hotKeys().unregisterHotKey(*replaced);
    return true;
}

void HotkeyCenter::unregister(const std::string& name) {
    std::optional<P::HotKeyRef> ref;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = entries_.find(name);
        if (found == entries_.end()) return;
        byNumber_.erase(found->second.numericID);
        ref = found->second.ref;
        entries_.erase(found);
    }
    if (ref) (void)hotKeys().unregisterHotKey(*ref);
}

void HotkeyCenter::unregisterAll() {
    std::map<std::string, Entry> taken;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Emptying both maps in one locked step means events find no entry from here on, while the
        // system calls below run without the lock.
        taken.swap(entries_);
        byNumber_.clear();
    }
    for (auto& [name, entry] : taken)
        if (entry.ref) (void)hotKeys().unregisterHotKey(*entry.ref);
}

std::optional<Shortcut> HotkeyCenter::shortcut(const std::string& name) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = entries_.find(name);
    if (found == entries_.end()) return std::nullopt;
    return found->second.shortcut;
}

P::OSStatus HotkeyCenter::handleEvent(std::uint32_t kind, P::HotKeyID id) {
    if (id.signature != signature) return P::HotKeyStatus::eventNotHandledErr;
    // Any kind other than pressed is treated as a release.
    return dispatch(id.id, kind == P::kEventHotKeyPressed) ? P::HotKeyStatus::noErr
                                                           : P::HotKeyStatus::eventNotHandledErr;
}

void HotkeyCenter::setPressWatcher(std::function<void()> watcher) {
    std::lock_guard<std::mutex> guard(lock_);
    pressWatcher_ = std::move(watcher);
}

bool HotkeyCenter::dispatch(std::uint32_t number, bool pressed) {
    std::function<void()> callback;
    std::function<void()> watcher;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto name = byNumber_.find(number);
        if (name == byNumber_.end()) return false;
        auto entry = entries_.find(name->second);
        if (entry == entries_.end()) return false;
        // Copied under the lock, so a handler may register or unregister hot keys itself without
        // deadlocking on lock_, and the copy outlives its entry.
        callback = pressed ? entry->second.onPress : entry->second.onRelease;
        if (pressed) watcher = pressWatcher_;
    }
    if (watcher) watcher();
    if (!callback) return true;  // a release without a handler is consumed
    // On the main thread the handler runs before this returns; from another thread it is queued,
    // and may run after its key has been unregistered.
    if (main_.isMainThread()) {
        callback();
    } else {
        main_.post(std::move(callback));
    }
    return true;
}

void HotkeyCenter::installHandlerIfNeeded() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (handler_) return;
    }
    // The handler holds only a weak reference to the shared pointer cell. Once the destructor has
    // nulled or released it, events are answered as not handled.
    std::weak_ptr<std::atomic<HotkeyCenter*>> weak = self_;
    auto installed = hotKeys().installHandler([weak](std::uint32_t kind, P::HotKeyID id) -> P::OSStatus {
        auto self = weak.lock();
        HotkeyCenter* center = self ? self->load() : nullptr;
        if (!center) return P::HotKeyStatus::eventNotHandledErr;
        return center->handleEvent(kind, id);
    });
    // Two threads can both pass the check above and install. The first to store its handler keeps
    // it and the other removes its own, so one press is not delivered twice. A failed install
    // leaves handler_ empty, and the next registration tries again.
    bool keep = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (installed && !handler_) {
            handler_ = installed;
            keep = true;
        }
    }
    if (installed && !keep) (void)hotKeys().removeHandler(*installed);
}

}  // namespace ToviControl
