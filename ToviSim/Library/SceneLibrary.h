#pragma once
// Ready-made apps for scenes: each adds one running app, with its windows,
// menus and behaviours, to a scene, under the bundle identifiers the agent's
// rules know. Frames fit the standard 1440 × 900 display.
//
//   Scene scene = Scene::standard();
//   Library::addTextEditor(scene);
//   Library::addWebBrowser(scene, Library::WebPage::checkout);
//
// `named` gives whole scenes by name, for tools and tests.
#include <string>
#include <vector>

#include "ToviSim/World/Scene.h"

namespace ToviSim::Library {

// Finder's window on Documents: a sidebar and an outline of folders and files.
AppSpec& addFileBrowser(Scene& scene);
enum class TextDocument {
    report,   // a short report that fits the window
    minutes,  // 150 numbered lines on a page wider than the window, in a scroll area
};
// TextEdit with a document, its save sheet and the unsaved-changes dialog.
AppSpec& addTextEditor(Scene& scene, TextDocument document = TextDocument::report);

enum class WebPage {
    store,     // a shop's front page: links and a sign-up form
    checkout,  // its checkout page with the card form and a Pay button
    chart,     // a patient chart in an electronic health record
    guide,     // a long guide to brewing tea, in a scroll area, a Subscribe button at its end
};
// Safari showing one page: address field, toolbar, web area.
AppSpec& addWebBrowser(Scene& scene, WebPage page = WebPage::store);
// Mail with a new message: To, Cc, Subject, body, Send. A file dropped on the
// body "mail.body" becomes an attachment there ("mail.body.attachment.<name>").
// Send (the button "mail.send" or Message ▸ Send, ⇧⌘D) puts the message, as
// it stands, in the outbox (SimDesktop::outbox) and closes the window.
AppSpec& addMailComposer(Scene& scene);
// Freeform's board in front: the canvas "freeform.canvas" keeps every stroke
// drawn on it (SimDesktop::strokes) (DragScenes.cpp).
AppSpec& addSketchBoard(Scene& scene);
// Finder's window "finder.folder.<folder>" on a folder of the scene's home
// (`folder` relative to it): its AXDocument the folder, and an outline with a
// row "finder.folder.<folder>.row.<name>" per entry on disk, by name, whose
// AXURL is the entry's. A file dropped on a folder's row moves into it,
// dropped elsewhere in the window into this folder (DragScenes.cpp).
AppSpec& addFolderWindow(Scene& scene, const std::string& folder, Rect frame);
// Messages: contacts, a conversation, the message field, and a Call button.
AppSpec& addMessages(Scene& scene);
// Terminal: a prompt and scrollback; a command typed after the prompt runs
// in the real shell when Return is pressed (see SimDesktop).
AppSpec& addTerminal(Scene& scene);
// System Settings on its Sound pane.
AppSpec& addSystemSettings(Scene& scene);
// Preview, installed and not running: a picture opened (png, jpeg) starts it, in a window titled by
// the file that shows the picture as an AXImage described by its name, as large as the picture.
AppSpec& addPictureViewer(Scene& scene);
// Calculator: its display and keypad.
AppSpec& addCalculator(Scene& scene);
// Spotlight's search panel, holding the keyboard whichever app is in front:
// the search field "spotlight.query" takes what is typed.
AppSpec& addLauncher(Scene& scene);

// The whole scenes by name: "files", "editor", "save-sheet", "unsaved",
// "browser", "checkout", "chart" with its variants "chart-two-sources" (a
// second "Lab trends" button), "chart-altering-draft" (the addendum area
// keeps "Reviewed." whatever is typed), "chart-two-mrns" (a second MRN
// that differs), "chart-portal" (a discharge call, its "Transition call"
// button and a "Portal draft" area), "chart-research" (a "Visit history"
// button and a "Handoff draft" area) and "chart-unsigned-plan" (the plan's
// status "Draft"), "mail", "messages", "terminal",
// "settings", "calculator", "desktop" (several apps at once), the long
// ones that scroll: "minutes" (TextEdit) and "guide" (Safari), and
// "canvas" (Freeform's board).
[[nodiscard]] std::vector<std::string> sceneNames();
// Throws std::invalid_argument for an unknown name. With a `home`, the
// documents are files in it (see Scene::home).
[[nodiscard]] Scene named(const std::string& name, const std::string& home = {});

}  // namespace ToviSim::Library
