// The application's three global shortcuts: talk, stop and summon.
#include "ToviKit/Assembly/RunningSystem.h"
#include "ToviKit/Coordinator/Coordinator.h"
#include "ToviKit/LiveSystem/LiveSystem.h"
#include "ToviKit/VoicePipeline/VoiceSide.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

constexpr const char* unreadable = "@NAME@ could not read ";

}  // namespace

// Can run again whenever shortcuts change: each pass goes through the whole table and replaces
// both the problem map and the list of registered keys, so a corrected shortcut loses its message.
void Coordinator::registerHotkeys() {
    // A desktop without global hot keys (this host's own) registers none.
    const auto desktop = ToviPlatform::currentDesktop();
    if (!desktop || !desktop->hotKeysFacility || shutDown_) return;
    // Made once and kept, so a later pass can still ask it for the shortcut a name held before.
    if (!hotkeyCenter_) {
        hotkeyCenter_ = std::make_unique<ToviControl::HotkeyCenter>(*main_);
        // Told where the system reports it, before its release reaches the input monitor.
        if (const auto live = deps_.live) hotkeyCenter_->setPressWatcher([live] { live->hotkeyPressed(); });
    }
    auto& center = *hotkeyCenter_;
    std::weak_ptr<Coordinator> weak = weak_from_this();
    // Wraps an action so that the hot key center holds no strong reference to the coordinator, and
    // a press after shutdown does nothing.
    const auto on = [weak](auto act) {
        return [weak, act] {
            if (const auto self = weak.lock(); self && !self->shutDown_) act(*self);
        };
    };
    struct Key {
        const char* name;
        const std::string& text;
        std::function<void()> press;
        std::function<void()> release;
    };
    const Key keys[] = {
        // Push-to-talk: held down, the listener captures one request.
        {"talk", settings_.talkShortcut, on([](Coordinator& c) { c.voice_->listen().talkDown(); }),
         on([](Coordinator& c) { c.voice_->listen().talkUp(); })},
        {"stop",
         settings_.stopShortcut,
         on([](Coordinator& c) {
             // The request is put on the event line before the engine is told to stop.
             // stopEverything runs whether or not the engine was busy.
             if (const auto engine = c.engineBox_->get(); engine && engine->isRunning()) {
                 c.events_->line()->stopAsked(c.now());
                 engine->stop("stopped");
             }
             (void)c.stopEverything("stopped");
         }),
         {}},
        {"summon", settings_.summonShortcut, on([](Coordinator& c) { c.onSummon(); }), {}},
    };
    std::map<std::string, std::string> problems;
    std::vector<ToviControl::Shortcut> registered;
    for (const auto& key : keys) {
        // A line break is part of what was written.
        const std::string text = ToviPlatform::Text::trimmed(key.text, ToviPlatform::Text::CharSet::whitespaces);
        // An empty text means no shortcut is wanted: the name is released and no problem is filed.
        if (text.empty()) {
            center.unregister(key.name);
            continue;
        }
        const auto shortcut = ToviControl::Shortcut::parse(text);
        if (!shortcut) {
            problems[key.name] = ToviPlatform::AssistantName::named(unreadable) + text + " as a shortcut.";
        } else if (center.registerHotkey(key.name, *shortcut, key.press, key.release)) {
            registered.push_back(*shortcut);
            continue;
        } else {
            problems[key.name] = shortcut->display() + " is already used by macOS or another app.";
        }
        // Reached only after a failure. If the center still holds an earlier shortcut under this
        // name, that one is listed, so the list shows what is in force and not what was typed.
        if (const auto earlier = center.shortcut(key.name)) registered.push_back(*earlier);
    }
    if (deps_.live) deps_.live->setHotkeys(registered);
    hotkeyList_->set(std::move(registered));
    // Read before the map is moved from, after which its contents can't be relied on.
    const bool anyProblem = !problems.empty();
    model_->shortcutProblems.set(std::move(problems));
    if (anyProblem) model_->notice.set("A shortcut could not be set. See Settings › Shortcuts.");
}

}  // namespace ToviKit
