/*
 * Builds sample apps as plain values: nodes go into a window, the finished window is moved into
 * its AppSpec, and the AppSpec is returned. workday() then gathers four of these apps and a Mail
 * that is not running into one Scene. Effects name their target windows and nodes by key string,
 * so a key and the effects that use it must change together. Child frames use the same global
 * coordinates as the window's, so shifting a window means shifting its parts too.
 */
#include "ToviSim/Library/Scenes.h"

#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviSim::Scenes {

// The name in `document` goes to three places: "Notes" becomes the window title, the file path
// ending in Notes.txt and the text in the save sheet's name field.
AppSpec textEditor(const std::string& document, const std::string& text) {
    auto app = AppSpec::make("TextEdit", "com.apple.TextEdit", "editor");
    app.bundlePath = "/System/Applications/TextEdit.app";
    const Rect frame = makeRect(200, 120, 800, 600);
    auto doc = WindowSpec::make(document, frame, "editor.doc");
    doc.document = "file:///Users/person/Documents/" + document + ".txt";
    doc.add(NodeSpec::button("Save")
                .withKey("editor.save")
                .withFrame(makeRect(210, 150, 70, 24))
                .on("press", Effect::showSheet("editor.saveSheet")));
    auto scroll = NodeSpec::scrollArea("editor.scroll").withFrame(makeRect(200, 180, 800, 540));
    // The body is 1600 points tall in a 540-point scroll area, so 1060 points lie outside the
    // visible part.
    scroll.add(NodeSpec::textArea("editor.body", text).withFrame(makeRect(200, 180, 800, 1600)).focusedNode());
    doc.add(std::move(scroll));
    app.addWindow(std::move(doc));
    auto sheet = WindowSpec::sheet("editor.saveSheet", "editor.doc", makeRect(350, 142, 500, 200));
    sheet.add(NodeSpec::textField("editor.saveName", document).withFrame(makeRect(420, 180, 300, 24)).focusedNode());
    // Save and Cancel carry the same effect, closing the sheet; only their titles, keys and frames
    // differ.
    sheet.add(NodeSpec::button("Save")
                  .withKey("editor.saveConfirm")
                  .withFrame(makeRect(760, 300, 70, 24))
                  .on("press", Effect::closeWindow("editor.saveSheet")));
    sheet.add(NodeSpec::button("Cancel")
                  .withKey("editor.saveCancel")
                  .withFrame(makeRect(680, 300, 70, 24))
                  .on("press", Effect::closeWindow("editor.saveSheet")));
    app.addWindow(std::move(sheet));
    app.menu("File").add(NodeSpec::menuItem("Save…", "s")
                             .withKey("editor.menu.save")
                             .on("press", Effect::showSheet("editor.saveSheet")));
    app.menu("File").add(
        NodeSpec::menuItem("Close", "w").withKey("editor.menu.close").on("press", Effect::closeWindow("editor.doc")));
    app.menu("Edit").add(
        NodeSpec::menuItem("Paste", "v").withKey("editor.menu.paste").on("press", Effect::edit("paste")));
    return app;
}

// The window and page titles are fixed; only the address field and the web area follow `url`.
AppSpec browser(const std::string& url) {
    auto app = AppSpec::make("Safari", "com.apple.Safari", "browser");
    auto win = WindowSpec::make("Example Domain", makeRect(120, 60, 1100, 760), "browser.window");
    win.add(NodeSpec::textField("browser.address", url)
                .withDescription("Address and search bar")
                .withFrame(makeRect(400, 72, 540, 28))
                .on("confirm", Effect::navigate("browser.web", "")));
    auto web = NodeSpec::webArea("browser.web", url, "Example Domain").withFrame(makeRect(120, 110, 1100, 710));
    web.add(NodeSpec::staticText("Example Domain").withFrame(makeRect(300, 160, 400, 40)));
    // The address is given twice, as the link's target and in its press effect; keep the two
    // equal.
    web.add(NodeSpec::link("More information...", "https://www.iana.org/domains/example")
                .withKey("browser.link")
                .withFrame(makeRect(300, 260, 160, 20))
                .on("press", Effect::navigate("browser.web", "https://www.iana.org/domains/example")));
    auto search =
        NodeSpec::searchField("browser.search").withPlaceholder("Search").withFrame(makeRect(300, 320, 300, 28));
    search.ignoresInserts = true;
    web.add(std::move(search));
    win.add(std::move(web));
    app.addWindow(std::move(win));
    app.menu("File").add(NodeSpec::menuItem("New Tab", "t"));
    return app;
}

AppSpec terminal(const std::string& output) {
    auto app = AppSpec::make("Terminal", "com.apple.Terminal", "terminal");
    app.bundlePath = "/System/Applications/Utilities/Terminal.app";
    auto win = WindowSpec::make("person — -zsh — 80×24", makeRect(300, 300, 720, 460), "terminal.window");
    // The output and the next prompt are joined here, when the app is built, not when Return is
    // pressed: "done" gives "done", a line break and the prompt again.
    win.add(NodeSpec::textArea("terminal.screen", "person@mac ~ % ")
                .withFrame(makeRect(300, 328, 720, 432))
                .focusedNode()
                .on("confirm", Effect::runCommand("terminal.screen", output + "\nperson@mac ~ % ")));
    app.addWindow(std::move(win));
    return app;
}

AppSpec fileBrowser() {
    auto app = AppSpec::make("Finder", "com.apple.finder", "finder");
    app.bundlePath = "/System/Library/CoreServices/Finder.app";
    auto win = WindowSpec::make("Recents", makeRect(160, 140, 900, 520), "finder.window");
    auto outline = NodeSpec::outline("finder.outline").withFrame(makeRect(360, 180, 700, 480));
    // Rows are 22 high and 24 apart, so they start at 184, 208 and 232.
    double y = 184;
    for (const char* name : {"Documents", "Downloads", "Desktop"}) {
        auto row = NodeSpec::row(name).withKey(std::string("finder.row.") + name).withFrame(makeRect(360, y, 700, 22));
        // Relies on NodeSpec::row giving the row a child that itself has a child, since front() on
        // an empty list is undefined. The outer one fills the row; the inner one is inset by 20
        // and 2.
        row.children.front().frame = makeRect(360, y, 700, 22);
        row.children.front().children.front().frame = makeRect(380, y + 2, 200, 18);
        if (std::string(name) == "Documents") {
            row.disclosing = false;
            row.on("doubleClick", Effect::disclose());
        }
        outline.add(std::move(row));
        y += 24;
    }
    win.add(std::move(outline));
    app.addWindow(std::move(win));
    return app;
}

AppSpec settings() {
    auto app = AppSpec::make("System Settings", "com.apple.systempreferences", "settings");
    app.bundlePath = "/System/Applications/System Settings.app";
    // This title and the switch's label use a non-breaking hyphen, so text typed with a plain
    // hyphen does not equal them.
    auto win = WindowSpec::make("Wi‑Fi", makeRect(260, 160, 700, 560), "settings.window");
    auto wifi = NodeSpec::checkBox("Wi‑Fi", true).withKey("settings.wifi").withFrame(makeRect(880, 220, 40, 22));
    wifi.subrole = std::string(AXSubroles::switchButton);
    win.add(std::move(wifi));
    win.add(NodeSpec::slider("settings.volume", 50).withFrame(makeRect(500, 300, 300, 22)));
    win.add(NodeSpec::secureField("settings.password", "hunter2").withFrame(makeRect(500, 360, 300, 24)));
    app.addWindow(std::move(win));
    return app;
}

Scene workday() {
    Scene scene;
    scene.addApp(fileBrowser());
    scene.addApp(terminal());
    scene.addApp(browser());
    // The reference is last used before the next addApp, so it need not stay valid once the scene
    // grows.
    auto& editor = scene.addApp(textEditor("Notes", "Hello"));
    editor.frontmost = true;
    auto mail = AppSpec::make("Mail", "com.apple.mail", "mail");
    // Gives the Dock an app that is listed but not running.
    mail.running = false;
    scene.addApp(std::move(mail));
    scene.addDock({"Finder", "Safari", "TextEdit", "Terminal", "Mail"});
    return scene;
}

}  // namespace ToviSim::Scenes
