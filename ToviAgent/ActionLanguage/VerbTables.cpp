// The verb words the action reader accepts, in the order they are added.
#include <initializer_list>
#include <string_view>

#include "ToviAgent/ActionLanguage/Verbs.h"

namespace ToviAgent::ActionCodec {

using ToviCore::AppVerb;
using ToviCore::MouseButton;
using ToviCore::WindowVerb;

namespace {

struct Row {
    std::initializer_list<std::string_view> words;
    Verb verb;
};

Verb plain(Canon c) { return Verb{.canon = c}; }
Verb withCount(std::int64_t n) { return Verb{.canon = Canon::click, .count = n}; }
Verb withButton(MouseButton b) { return Verb{.canon = Canon::click, .button = b}; }
Verb withDir(const char* d) { return Verb{.canon = Canon::scroll, .dir = std::string(d)}; }
Verb withApp(AppVerb v) { return Verb{.canon = Canon::app, .appVerb = v}; }
Verb withWindow(WindowVerb v) { return Verb{.canon = Canon::window, .windowVerb = v}; }
Verb withKey(const char* k, bool submits = false) {
    return Verb{.canon = Canon::key, .keys = std::string(k), .submitsText = submits};
}

}  // namespace

const std::unordered_map<std::string, Verb>& verbs() {
    static const std::unordered_map<std::string, Verb> table = [] {
        const Row rows[] = {
            {{"click", "left_click", "leftclick", "tap", "click_element", "mouse_click", "single_click"},
             plain(Canon::click)},
            {{"double_click", "doubleclick", "dblclick", "double"}, withCount(2)},
            {{"triple_click", "tripleclick"}, withCount(3)},
            {{"right_click", "rightclick", "context_click", "secondary_click", "context_menu"},
             withButton(MouseButton::right)},
            {{"middle_click", "middleclick"}, withButton(MouseButton::middle)},
            {{"hover", "move", "mouse_move", "move_mouse", "move_to", "mousemove", "point"}, plain(Canon::hover)},
            {{"type", "type_text", "input", "enter_text", "fill", "typewrite", "input_text", "text", "insert_text"},
             plain(Canon::type)},
            {{"key", "keys", "hotkey", "keypress", "key_press", "shortcut", "key_combo", "keyboard", "keystroke",
              "send_keys"},
             plain(Canon::key)},
            {{"press"}, plain(Canon::press)},
            {{"enter", "return", "submit"}, withKey("return", true)},
            {{"tab"}, withKey("tab")},
            {{"escape", "esc"}, withKey("escape")},
            {{"scroll", "scroll_page", "mouse_scroll", "wheel"}, plain(Canon::scroll)},
            {{"scroll_down"}, withDir("down")},
            {{"scroll_up"}, withDir("up")},
            {{"scroll_left"}, withDir("left")},
            {{"scroll_right"}, withDir("right")},
            {{"drag", "drag_and_drop", "draganddrop", "left_click_drag", "drag_to"}, plain(Canon::drag)},
            {{"stroke", "draw_path", "trace", "freehand", "polyline", "lasso", "drag_path"}, plain(Canon::stroke)},
            {{"hold", "hold_key", "key_hold", "long_press", "longpress", "press_and_hold", "press_hold", "hold_down"},
             plain(Canon::hold)},
            {{"set_value", "setvalue", "set", "set_field", "set_text"}, plain(Canon::setValue)},
            {{"menu", "menu_select", "click_menu", "menubar", "menu_item", "select_menu", "choose_menu"},
             plain(Canon::menu)},
            {{"open", "launch", "open_app", "open_url", "goto", "go_to", "navigate", "visit", "launch_app", "open_file",
              "start"},
             plain(Canon::open)},
            {{"app"}, plain(Canon::app)},
            {{"quit", "quit_app", "close_app"}, withApp(AppVerb::quit)},
            {{"activate", "switch_to", "switch_app", "focus_app", "bring_to_front", "switch"},
             withApp(AppVerb::activate)},
            {{"force_quit", "kill", "kill_app"}, withApp(AppVerb::forceQuit)},
            {{"hide_app"}, withApp(AppVerb::hide)},
            {{"relaunch", "restart_app"}, withApp(AppVerb::relaunch)},
            {{"window"}, plain(Canon::window)},
            {{"switch_window", "focus_window", "raise_window", "window_switch", "go_to_window", "switch_to_window",
              "activate_window", "bring_window"},
             plain(Canon::switchWindow)},
            {{"minimize", "minimise"}, withWindow(WindowVerb::minimize)},
            {{"maximize", "maximise"}, withWindow(WindowVerb::maximize)},
            {{"fullscreen", "full_screen"}, withWindow(WindowVerb::fullscreen)},
            {{"close_window"}, withWindow(WindowVerb::close)},
            {{"system", "system_control", "sys"}, plain(Canon::system)},
            {{"read", "get_text", "read_text", "read_element", "extract", "get_value"}, plain(Canon::read)},
            {{"shell", "bash", "sh", "run", "terminal", "exec", "run_shell", "command", "zsh"}, plain(Canon::shell)},
            {{"applescript", "apple_script", "osascript", "run_applescript"}, plain(Canon::applescript)},
            {{"wait", "sleep", "pause", "delay"}, plain(Canon::wait)},
            {{"look", "observe", "refresh", "screenshot", "see", "take_screenshot"}, plain(Canon::look)},
            {{"say", "speak", "tell", "notify", "announce"}, plain(Canon::say)},
            {{"ask", "ask_user", "question", "ask_person", "clarify"}, plain(Canon::ask)},
            {{"remember", "note", "save_note", "memorize", "memorise", "save_memory"}, plain(Canon::remember)},
            {{"camera", "webcam", "take_photo", "photo", "camera_picture", "look_camera", "use_camera"},
             plain(Canon::camera)},
            {{"capture", "screen_capture", "capture_screen", "clip", "snip", "save_screenshot", "screenshot_file"},
             plain(Canon::capture)},
            {{"record", "screen_record", "record_screen", "screen_recording", "recording", "record_video"},
             plain(Canon::record)},
            {{"rule", "standing_rule", "set_rule", "on_sound", "when_sound"}, plain(Canon::rule)},
            {{"write", "write_document", "write_file", "replace_document"}, plain(Canon::write)},
            {{"done", "finish", "finished", "complete", "answer", "end", "stop", "final", "reply", "respond"},
             plain(Canon::done)},
            {{"watch", "watch_screen"}, plain(Canon::watch)},
        };
        std::unordered_map<std::string, Verb> map;
        for (const auto& row : rows) {
            for (auto word : row.words) map[normVerb(word)] = row.verb;
        }
        return map;
    }();
    return table;
}

const std::string& verbListText() {
    static const std::string text =
        "click, hover, type, key, scroll, drag, stroke, hold, set_value, menu, open, app, window, switch_window, "
        "system, read, shell, applescript, wait, say, ask, remember, camera, capture, record, rule, write, done";
    return text;
}

}  // namespace ToviAgent::ActionCodec
