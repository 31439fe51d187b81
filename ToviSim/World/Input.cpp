// Input routing: taps first, then hot keys, then the window stack (mouse),
// the focused element of the app holding the keyboard (keys) and scroll areas.
#include <algorithm>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/World/World.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviSim {
namespace {

// Matches the whole trigger name exactly and looks only at this node's own behaviours, not at
// those of its parents.
bool hasBehaviour(const Node& n, const std::string& trigger) {
    return std::any_of(n.spec.behaviours.begin(), n.spec.behaviours.end(),
                       [&](const Behaviour& b) { return b.on == trigger; });
}

}  // namespace

// Routing works on the stamped copy that recordEvent returns, so taps and handlers see the
// filled-in time, place and deltas. repeatHeldKey records its own event and calls routeEvent
// directly, which keeps the repeat's planned time instead of the present one.
void World::takeEvent(Tx& tx, const Event& given, std::optional<pid_t32> pid, bool byPerson) {
    routeEvent(tx, recordEvent(given, pid, byPerson), pid, byPerson);
}

void World::routeEvent(Tx& tx, const Event& event, std::optional<pid_t32> pid, bool byPerson) {
    // Listen-only taps see what reaches the session: events at the HID tap
    // and the person's input (events posted to one process skip them).
    if (!pid) showToTaps(tx, event);
    // Runs before a hot key can take the event, so the session's flags and keys down stay right
    // for chords that no app sees.
    if (!pid) sessionKey(event);
    // Also ahead of the hot keys, so the release of a chord's key still ends its repeating.
    // Repeats coming back through here are marked as such and personKey passes them over, so they
    // don't restart the initial delay.
    if (byPerson) personKey(event);  // a held key repeats until it is let go
    if (byPerson && takeHotKey(tx, event)) return;
    // Either permission is enough. By this point the event is already in the record, shown to taps
    // and counted in the session's key state; only its effect on apps is withheld.
    if (!byPerson && !permissions.postEvents && !permissions.accessibility) return;  // dropped, as the system does
    if (pid && event.isMouse())
        if (const App* a = app(*pid); a && a->faults.ignoresPostedMouse) return;  // it reads the session's stream only
    // Comes after the returns above, so a hot key or a dropped event leaves the display asleep.
    // The waking event is not used up: it goes on to be routed.
    if (displayAsleep) {  // any input that arrives wakes the display
        displayAsleep = false;
        sessionNotice(tx, SessionNotice::screensDidWake);
    }
    // Stands before the lock test, so volume keys work while the screen is locked.
    if (takeMediaKey(tx, event)) return;
    // A locked screen keeps every other key and click from the apps.
    if (takeLockChord(tx, event) || system.screenLocked) return;

    switch (event.type) {
        case EventType::leftMouseDown:
        case EventType::rightMouseDown:
        case EventType::otherMouseDown:
            mouseDown(tx, event, pid);
            return;
        case EventType::leftMouseUp:
        case EventType::rightMouseUp:
        case EventType::otherMouseUp:
            mouseUp(tx, event, pid);
            return;
        case EventType::scrollWheel:
            scrollWheel(tx, event, pid);
            return;
        case EventType::mouseMoved:
            if (!pid) hoverAt(tx, event.location);
            return;
        case EventType::leftMouseDragged:
        case EventType::rightMouseDragged:
        case EventType::otherMouseDragged:
            if (!pid) hoverAt(tx, event.location);
            mouseDragged(tx, event, pid);
            return;
        case EventType::keyDown:
            typeKeys(tx, event, pid);
            return;
        // Key releases end here: their work was done by sessionKey, personKey and takeHotKey.
        default:
            return;
    }
}

// Stamps the event in nanoseconds (2.5 seconds on the clock becomes 2,500,000,000) and appends it
// to the record. A mouse event for the session moves the cursor; one posted to a single process
// leaves it where it was.
Event World::recordEvent(const Event& given, std::optional<pid_t32> pid, bool byPerson) {
    Event event = given;
    event.timestamp = static_cast<std::uint64_t>(clock.now() * 1e9);
    if (event.isMouse() && !pid) {
        Point from = cursor;
        cursor = event.location;
        // The X delta alone decides: an event that carries one keeps both of its own. Otherwise a
        // move from x 100 to x 130 gives 30, and the cast drops fractions, so a move of 0.6 gives
        // 0.
        if (byPerson && event.integerFields.count(EventField::mouseEventDeltaX) == 0) {
            event.setIntegerField(EventField::mouseEventDeltaX, static_cast<std::int64_t>(event.location.x - from.x));
            event.setIntegerField(EventField::mouseEventDeltaY, static_cast<std::int64_t>(event.location.y - from.y));
        }
    }
    // Other events happen at the pointer; a wheel event posted to an app keeps its own place.
    const bool placed = event.type == EventType::systemDefined || (pid && event.type == EventType::scrollWheel);
    if (!event.isMouse() && !placed) event.location = cursor;
    events.push_back(PostedEvent{event, pid, byPerson, clock.now()});
    return event;
}

// Callbacks run later, through the transaction and then the tap's run loop, so the tap is checked
// again at each stage: it may be disabled or invalidated in between. The callback's result is not
// used, so a tap here can't change or stop the event.
void World::showToTaps(Tx& tx, const Event& event) {
    for (auto& [id, tap] : taps) {
        if (!tap->valid || !tap->enabled || !tap->runLoop) continue;
        if (!(tap->mask & eventMaskBit(event.type))) continue;
        auto record = tap;
        tx.later([record, event] {
            if (!record->valid || !record->runLoop) return;
            record->runLoop([record, event] {
                if (record->valid && record->enabled) record->callback(event.type, event);
            });
        });
    }
}

// True means the event is used up, for the release as well as the press, and whether or not a
// handler answers it.
bool World::takeHotKey(Tx& tx, const Event& event) {
    // The person's hot-key chords go to the hot-key handlers, not the app.
    if (event.type != EventType::keyDown && event.type != EventType::keyUp) return false;
    const std::uint32_t mods = carbonModifiers(event.flags);
    for (const auto& hk : hotKeys) {
        // Modifiers must be equal, not merely included: a hot key on Command alone does not answer
        // Command-Shift.
        if (hk.keyCode != event.keyCode() || hk.modifiers != mods) continue;
        // Repeats of a held chord are swallowed without a second pressed notice.
        if (event.integerField(EventField::keyboardEventAutorepeat) != 0) return true;
        const std::uint32_t kind = event.type == EventType::keyDown ? kEventHotKeyPressed : kEventHotKeyReleased;
        // A copy, so the deferred call runs the handlers installed when the key went down or up,
        // whatever is added or removed meanwhile.
        auto handlers = hotKeyHandlers;
        const HotKeyID id = hk.id;
        tx.later([handlers, kind, id] {
            // Goes from the last entry back and stops at the first handler that returns noErr; any
            // other status passes the key on.
            for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
                if (it->second(kind, id) == HotKeyStatus::noErr) return;
        });
        return true;
    }
    return false;
}

bool World::takeMediaKey(Tx& tx, const Event& event) {
    if (event.type != EventType::systemDefined || !event.systemDefined || event.systemDefined->subtype != 8)
        return false;
    // The key sits in the high 16 bits of data1 and its state in the byte below: 0x00070A00 gives
    // key 7, going down.
    const auto key = static_cast<int>((event.systemDefined->data1 >> 16) & 0xFFFF);
    const bool down = ((event.systemDefined->data1 >> 8) & 0xFF) == 0xA;
    // The release is used up without effect, so one press and release changes a setting once.
    if (!down) return true;
    if (key == 0 || key == 1) {
        // One step is a sixteenth of the range, held within 0 and 1: 0.97 going up becomes 1.0,
        // not 1.0325. Raising the volume also unmutes, while lowering it leaves mute as it is.
        audio.volume = std::clamp(audio.volume + (key == 0 ? 0.0625 : -0.0625), 0.0, 1.0);
        if (key == 0) audio.muted = false;
    } else if (key == 7) {
        audio.muted = !audio.muted;
    } else {
        takeSystemMediaKey(system, key);  // the brightness and what is playing
    }
    settingsChanged(tx);
    return true;
}

void World::mouseDown(Tx& tx, const Event& event, std::optional<pid_t32> pid) {
    if (!pid) hoverAt(tx, event.location);
    const auto preferred =
        static_cast<std::uint32_t>(event.integerField(EventField::mouseEventWindowUnderMousePointer));
    NodeId hit = hitTest(event.location, pid, preferred);
    const auto button = static_cast<MouseButton>(event.integerField(EventField::mouseEventButtonNumber));
    // Looks for an open menu among the hit element and its parents. A click inside one must not
    // close the menus, bring an app forward or raise a window.
    const bool inMenu = hit && std::any_of(openMenus.begin(), openMenus.end(), [&](NodeId m) {
                            for (Node* n = node(hit); n; n = node(n->parent))
                                if (n->id == m) return true;
                            return false;
                        });
    if (!inMenu && !openMenus.empty()) {
        Node* h = node(hit);
        // A click on nothing closes the menus too. On a menu bar item they stay open for now,
        // since that item's own press comes only with the release.
        if (!h || h->spec.role != AXRoles::menuBarItem) closeMenus(tx);
    }
    // Cleared before the hit is tested, so a press on empty space can't leave an older target for
    // the next release to click.
    pressed.reset();
    beginPress(event, hit);
    if (!hit) return;
    Node* n = node(hit);
    // A click brings the app to the front and its window to the top.
    if (!pid && n->pid != frontmost && !inMenu) {
        App* a = app(n->pid);
        // Only regular apps come forward on a click; for other policies the frontmost app stays.
        // Events posted to one process never get here.
        if (a && a->policy == ActivationPolicy::regular) activateLocked(tx, n->pid, true);
    }
    if (Win* w = windowOfNode(hit); w && w->layer == 0 && !inMenu) raiseWindow(tx, *w);
    // Must precede the caret step, which acts only if the clicked input now holds its app's focus.
    focusForClick(tx, hit);
    // A click in a text input puts the caret under the pointer (more clicks select words and lines).
    if (Node* input = node(hit); input && isTextInput(input->spec.role) && button == MouseButton::left &&
                                 event.integerField(EventField::mouseEventClickState) <= 1)
        if (const App* a = app(input->pid); a && a->focused == hit)
            selectText(tx, *input, TextRange{textIndexAt(*input, event.location), 0});
    // Keeps the id, not the node pointer, because the tree may change before the release; mouseUp
    // looks it up again.
    pressed = std::make_pair(hit, button);
}

void World::mouseUp(Tx& tx, const Event& event, std::optional<pid_t32> pid) {
    // When endPress takes the release, no click follows, and the pressed element is forgotten.
    if (endPress(tx, event, pid)) {
        pressed.reset();
        return;
    }
    if (!pressed) return;
    auto [downOn, button] = *pressed;
    pressed.reset();
    NodeId hit = hitTest(event.location, pid);
    // Released over the pressed element (or inside it): a click.
    bool inside = false;
    // Walks up from the release point: pressing a button and releasing over a label inside it is a
    // click, but pressing the label and releasing on the button beside it is not.
    for (Node* n = node(hit); n; n = node(n->parent))
        if (n->id == downOn) inside = true;
    // From here on downOn is known to exist, since the walk has just met its node; the lookups
    // below rely on that.
    if (!inside) return;
    const auto clicks = event.integerField(EventField::mouseEventClickState);
    if (button == MouseButton::right) {
        showContextMenu(tx, downOn, event.location);
    } else if (clicks >= 2 && isTextInput(node(downOn)->spec.role) && !hasBehaviour(*node(downOn), "doubleClick")) {
        clickText(tx, *node(downOn), event.location, clicks);
    } else if (clicks == 2 && answers(downOn, "doubleClick")) {
        fire(tx, downOn, "doubleClick");
    } else if (clicks <= 1 || clicks == 2) {
        // A second click that nothing answers as a double click counts as another press, so two
        // quick clicks on a button press it twice. A third click outside a text input does
        // nothing.
        press(tx, downOn);
    }
}

void World::typeKeys(Tx& tx, const Event& event, std::optional<pid_t32> pid) {
    // A line break in typed text is the Return key: each piece goes where the keyboard is by then.
    const std::string typed = event.unicodeText();
    const bool chord = carbonModifiers(event.flags) & (CarbonModifier::cmdKey | CarbonModifier::controlKey);
    if (chord || typed.find_first_of("\r\n") == std::string::npos) {
        keyDown(tx, event, pid.value_or(keyHolder()));
        return;
    }
    for (std::size_t at = 0;;) {
        // With no break left, min turns npos into the text's length, so the last piece ends there.
        // "ab\r\ncd" gives "ab", one Return, then "cd".
        const std::size_t lineBreak = std::min(typed.find_first_of("\r\n", at), typed.size());
        if (lineBreak > at) {
            Event piece = event;
            setUnicodeString(piece, std::string_view(typed).substr(at, lineBreak - at));
            keyDown(tx, piece, pid.value_or(keyHolder()));
        }
        if (lineBreak == typed.size()) return;
        Event returnKey = event;
        // The text must go, or textInputKey would insert it instead of acting on the key code.
        returnKey.unicode.clear();
        returnKey.setIntegerField(EventField::keyboardEventKeycode, 36);
        keyDown(tx, returnKey, pid.value_or(keyHolder()));
        // "\r\n" is one Return, while "\n\n" is two.
        at = lineBreak + (typed.compare(lineBreak, 2, "\r\n") == 0 ? 2 : 1);
    }
}

void World::keyDown(Tx& tx, const Event& event, pid_t32 target) {
    // Menu shortcuts first, then the front window's controls, then the focused element.
    App* a = app(target);
    if (!a || a->terminated) return;
    const std::uint32_t mods = carbonModifiers(event.flags);
    if (mods & (CarbonModifier::cmdKey | CarbonModifier::controlKey)) {
        // No menu takes it: the text system's own bindings (⌘←, ⌃A …).
        Node* f = node(a->focused);
        if (!menuShortcut(tx, *a, event) && f && isTextInput(f->spec.role) && f->spec.enabled)
            editKey(tx, *f, event.keyCode(), mods);
        // A chord ends here whether or not anything took it, so its character is never typed.
        return;
    }
    const std::uint16_t code = event.keyCode();
    Node* f = node(a->focused);
    if (code == 53 && !openMenus.empty()) {
        closeMenus(tx);
        return;
    }
    // With no text input in focus, the front window's controls may answer
    // typed characters ("key:7", "key:return"), as Calculator's keypad does.
    if ((!f || !isTextInput(f->spec.role)) && windowControlKey(tx, *a, event)) return;
    if (!f) return;
    if (!isTextInput(f->spec.role) && collectionKey(tx, *f, code)) return;
    // Tested before the enabled check below, so a disabled text input still gets its cancel.
    if (code == 53) {
        fire(tx, f->id, "cancel");
        return;
    }
    if (!isTextInput(f->spec.role)) {
        if ((code == 49 || code == 36) && f->spec.enabled) fire(tx, f->id, "press");
        return;
    }
    if (!f->spec.enabled) return;
    textInputKey(tx, *f, event);
}

bool World::menuShortcut(Tx& tx, const App& a, const Event& event) {
    const std::uint32_t mods = carbonModifiers(event.flags);
    // The key's own character first (as a Mac matches ⌥⇧⌘S), then what Option makes of it.
    NodeId match = 0;
    // Without Option both passes use state 0 and give the same answer. Caps Lock is masked out of
    // the comparison below, so shortcuts work with it on.
    for (std::uint32_t state : {0u, modifierState(event.flags) & ModifierState::option}) {
        auto typed = layout().translate(event.keyCode(), state);
        const std::string character = typed ? Text::lowercased(*typed) : std::string();
        std::function<void(NodeId)> search = [&](NodeId id) {
            Node* n = node(id);
            if (!n || match) return;
            if (n->spec.role == AXRoles::menuItem && n->spec.shortcut && n->spec.shortcut->character == character &&
                n->spec.shortcut->modifiers == (mods & ~CarbonModifier::alphaLock))
                match = id;
            for (NodeId c : n->children) search(c);
        };
        if (!character.empty()) search(a.menuBar);
        if (match) break;
    }
    if (!match) return false;
    // A disabled item fires nothing but still takes the chord, which keeps it from the text
    // bindings in keyDown.
    if (node(match)->spec.enabled) fire(tx, match, "press");
    closeMenus(tx);
    return true;
}

bool World::windowControlKey(Tx& tx, const App& a, const Event& event) {
    const std::uint16_t code = event.keyCode();
    std::string typed = code == 36 || code == 76 ? "return" : code == 53 ? "escape" : event.unicodeText();
    if (typed.empty()) typed = layout().translate(code, modifierState(event.flags)).value_or("");
    const std::string trigger = "key:" + typed;
    NodeId answer = 0;
    std::function<void(NodeId)> search = [&](NodeId id) {
        Node* n = node(id);
        // A hidden element hides everything under it from the search, and the first answer in tree
        // order wins.
        if (!n || answer || n->spec.hidden) return;
        for (const Behaviour& b : n->spec.behaviours)
            if (b.on == trigger) answer = id;
        for (NodeId c : n->children) search(c);
    };
    for (const Win& w : windows) {
        if (w.pid != a.pid || !w.open || w.minimized || !w.node) continue;
        if (!typed.empty()) search(w.node);
        // Only the app's first open, unminimized window in the list is searched; a control in a
        // window behind it doesn't answer.
        break;
    }
    if (!answer) return false;
    if (node(answer)->spec.enabled) fire(tx, answer, trigger);
    return true;
}

void World::textInputKey(Tx& tx, Node& f, const Event& event) {
    // Text carried by the event wins over its key code, so it is inserted whatever key it names.
    if (!event.unicode.empty()) {
        insertText(tx, f, event.unicodeText());
        return;
    }
    const std::uint16_t code = event.keyCode();
    if (editKey(tx, f, code, carbonModifiers(event.flags))) return;
    switch (code) {
        case 36:
        case 76:
            // Only a text area with no confirm behaviour takes a line break; other inputs confirm.
            if (hasBehaviour(f, "confirm") || f.spec.role != AXRoles::textArea) {
                fire(tx, f.id, "confirm");
            } else {
                insertText(tx, f, "\n");
            }
            return;
        case 48:
            focusNextInput(tx, f);
            return;
        default:
            break;
    }
    auto typed = layout().translate(code, modifierState(event.flags));
    if (!typed || typed->empty()) return;
    auto first = static_cast<unsigned char>((*typed)[0]);
    // Drops lone control characters that the layout gives for keys without a printable one. An
    // accented letter is several bytes in UTF-8 and passes.
    if (typed->size() == 1 && (first < 0x20 || first == 0x7F)) return;
    insertText(tx, f, *typed);
}

void World::focusNextInput(Tx& tx, const Node& f) {
    // Tab: the next text input of the window.
    Win* w = windowOfNode(f.id);
    if (!w || !w->node) return;
    std::vector<NodeId> inputs;
    std::function<void(NodeId)> walk = [&](NodeId id) {
        Node* n = node(id);
        if (!n || n->spec.hidden) return;
        if (isTextInput(n->spec.role) && n->spec.enabled) inputs.push_back(id);
        for (NodeId c : n->children) walk(c);
    };
    walk(w->node);
    auto it = std::find(inputs.begin(), inputs.end(), f.id);
    // Wraps around: with inputs A, B and C, Tab in C goes to A. A lone input keeps the focus.
    if (it != inputs.end() && inputs.size() > 1) focusNode(tx, ++it == inputs.end() ? inputs.front() : *it);
}

}  // namespace ToviSim
