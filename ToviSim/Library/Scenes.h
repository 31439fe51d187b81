#pragma once
// Ready apps for scenes, with the bundle identifiers the system's own apps
// use. Each returns an AppSpec to add to a Scene; keys are given below so
// tests and behaviours can name the parts.
#include <string>

#include "ToviSim/World/Scene.h"

namespace ToviSim::Scenes {

// TextEdit ("editor"): window "editor.doc" titled `document` with the text
// area "editor.body" (focused) and a Save button "editor.save"; the save
// sheet "editor.saveSheet" with the name field "editor.saveName" and the
// buttons "editor.saveConfirm" and "editor.saveCancel"; File ▸ Save (⌘S)
// shows the sheet, File ▸ Close (⌘W) closes the window.
AppSpec textEditor(const std::string& document = "Untitled", const std::string& text = {});

// Safari ("browser"): window "browser.window" with the address field
// "browser.address" (Return navigates the web area), the web area
// "browser.web" at `url` with a link "browser.link" and a search field
// "browser.search" that ignores accessibility inserts, as web fields do.
AppSpec browser(const std::string& url = "https://example.com/");

// Terminal ("terminal"): window "terminal.window" with the text area
// "terminal.screen" holding a prompt; Return runs the typed command and
// appends `output`.
AppSpec terminal(const std::string& output = "done");

// Finder ("finder"): window "finder.window" with the outline
// "finder.outline" of three rows "finder.row.Documents" (disclosable),
// "finder.row.Downloads", "finder.row.Desktop".
AppSpec fileBrowser();

// System Settings ("settings"): a window with the switch "settings.wifi",
// the slider "settings.volume" and the secure field "settings.password".
AppSpec settings();

// A scene with the editor in front, the browser and terminal behind, the
// Dock listing them and Finder running.
Scene workday();

}  // namespace ToviSim::Scenes
