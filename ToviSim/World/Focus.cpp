// Who holds the keyboard: the frontmost app, unless a window of another app
// took it without bringing its app forward (a launcher panel, a floating
// panel, the system's security dialog). Within an app, a panel holding its
// keys is its focused window while the document stays its main window.
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/World/World.h"

namespace ToviSim {

std::uint32_t World::keyWindowOf(const App& a) const {
    for (const Win& w : windows)
        if (w.number == a.keyWindow && w.open && !w.minimized) return w.number;
    return a.mainWindow;
}

pid_t32 World::keyHolder() const {
    auto it = apps.find(keyboardHolder);
    if (it == apps.end() || !running(it->second) || it->second.keyWindow == 0) return frontmost;
    return keyWindowOf(it->second) == it->second.keyWindow ? keyboardHolder : frontmost;
}

void World::holdKeyboard(Tx& tx, Win& w) {
    App* a = app(w.pid);
    if (!a || !w.node) return;
    const std::uint32_t number = w.number;
    const bool changed = a->keyWindow != number || keyHolder() != a->pid;
    a->keyWindow = number;
    keyboardHolder = a->pid;
    if (changed) notify(tx, a->pid, a->node, AXNotification::focusedWindowChanged);
    // The window's focused field takes the keys.
    keysFollowKeyWindow(tx, *a);
}

void World::releaseKeyboard(const Win& w) {
    App* a = app(w.pid);
    if (!a || a->keyWindow != w.number) return;
    a->keyWindow = 0;
    if (keyboardHolder == a->pid) keyboardHolder = 0;
}

void World::takeKeysBack(const Win& w) {
    if (w.layer != 0 || w.holdsKeyboard || w.pid != frontmost || !w.node) return;
    keyboardHolder = 0;
    if (App* a = app(w.pid)) a->keyWindow = 0;
}

}  // namespace ToviSim
