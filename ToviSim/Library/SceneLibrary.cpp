/*
 * Builds the ready-made scenes. named() starts from the standard scene, sets its home, calls the
 * add functions the name asks for and rebuilds the Dock last. An add function finds or adds its
 * app by key, then fills its windows and menus with nodes whose frames are screen coordinates, not
 * offsets into their parent. Behaviour is data: a node carries effects for events such as press,
 * and many effects name their target by key, so a key and its effects have to change together.
 * Most add functions end by making their app the only frontmost one.
 */
#include "ToviSim/Library/SceneLibrary.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/World/Menus.h"

namespace ToviSim::Library {

namespace {

Rect at(double x, double y, double w, double h) { return makeRect(x, y, w, h); }

NodeSpec keyed(NodeSpec node, std::string key) {
    node.key = std::move(key);
    return node;
}

NodeSpec label(std::string text, Rect frame) { return NodeSpec::staticText(std::move(text)).withFrame(frame); }

// A labelled line of a form: the caption on the left, the field after it.
void labelledField(NodeSpec& parent, const std::string& caption, NodeSpec field, double x, double y,
                   double captionWidth, double fieldWidth) {
    // With x 316, y 166 and a caption width of 70, the caption is at 316, 169 and 62 wide, and the
    // field starts at 386: 8 is left between the two, and the caption is lowered by 3 to sit level
    // with the taller field.
    parent.add(label(caption, at(x, y + 3, captionWidth - 8, 20)));
    field.description = caption;
    parent.add(field.withFrame(at(x + captionWidth, y, fieldWidth, 26)));
}

// The window's three title-bar buttons; the close button runs `onClose`.
void titleButtons(WindowSpec& window, const std::string& prefix, std::vector<Effect> onClose) {
    // The buttons are placed from the window's frame as it is now, so the frame has to be set
    // before this call; a window moved later needs its nodes moved with it, as moveWindows() does.
    const Rect f = window.frame;
    auto close = keyed(NodeSpec::button("").withSubrole(std::string(AXSubroles::closeButton)), prefix + ".close")
                     .withFrame(at(f.minX() + 8, f.minY() + 8, 12, 12))
                     .withDescription("close button");
    // An empty list means the plain case, closing the window. The text editor passes its own
    // effect and so asks about unsaved changes instead.
    if (onClose.empty()) onClose.push_back(Effect::closeWindow());
    for (Effect& e : onClose) close.on("press", std::move(e));
    window.add(std::move(close));
    window.add(keyed(NodeSpec::button("").withSubrole(std::string(AXSubroles::minimizeButton)), prefix + ".minimize")
                   .withFrame(at(f.minX() + 28, f.minY() + 8, 12, 12))
                   .withDescription("minimize button"));
    window.add(keyed(NodeSpec::button("").withSubrole(std::string(AXSubroles::zoomButton)), prefix + ".zoom")
                   .withFrame(at(f.minX() + 48, f.minY() + 8, 12, 12))
                   .withDescription("zoom button"));
}

// The help tag `control` shows once the pointer has rested over it for a second, below it.
NodeSpec withHelpTag(NodeSpec control, std::string text, NodeSpec& container) {
    // The tag's key comes from the control's key and its place from the control's frame, so both
    // have to be set before this call. For the Back button of the file browser, at 250, 104 and 30
    // by 26, the 33 characters of its text give a tag at 250, 136 that is 16 + 7 × 33 = 247 wide.
    const std::string tipKey = control.key + ".helpTag";
    auto tip = keyed(NodeSpec::make(std::string(AXRoles::helpTag)), tipKey).withValue(AttributeValue(text));
    if (control.frame)
        tip.frame =
            at(control.frame->minX(), control.frame->maxY() + 6, 16 + 7.0 * static_cast<double>(text.size()), 20);
    // Hidden until the hover effect shows it by key; leaving the control hides it again.
    tip.hidden = true;
    // The tag joins the container here while the control is only returned, so the caller still has
    // to add the control, and the tag comes before it among the children.
    container.add(std::move(tip));
    control.help = std::move(text);
    return control.on("hover", Effect::show(tipKey).after(1)).on("unhover", Effect::hide(tipKey));
}

// The app comes to the front: the only frontmost app of the scene.
AppSpec& frontmost(Scene& scene, AppSpec& app) {
    // The app is one of the scene's own, so this loop clears its flag too; setting it has to come
    // after.
    for (AppSpec& other : scene.apps) other.frontmost = false;
    app.frontmost = true;
    return app;
}

// The app of that key in the scene, added when missing.
AppSpec& startApp(Scene& scene, std::string name, std::string bundleID, std::string key, std::string bundlePath) {
    // An app that is already there comes back as it is: the name, bundle ID and path passed in are
    // not applied, and the caller's windows and menus join what it has. The key alone decides, not
    // the bundle ID.
    for (AppSpec& existing : scene.apps) {
        if (existing.key == key) return existing;
    }
    AppSpec app = AppSpec::make(std::move(name), std::move(bundleID), std::move(key));
    app.bundlePath = std::move(bundlePath);
    return scene.addApp(std::move(app));
}

// A titled window whose close button closes it.
WindowSpec& mainWindow(AppSpec& app, std::string title, Rect frame, const std::string& key) {
    WindowSpec& w = app.addWindow(WindowSpec::make(std::move(title), frame, key));
    titleButtons(w, key, {});
    return w;
}

void editMenu(AppSpec& app) {
    // Each item runs its command in the text input that has the keyboard.
    NodeSpec& edit = app.menu("Edit");
    edit.add(NodeSpec::menuItem("Undo", "z").on("press", Effect::edit("undo")));
    // Redo shares the letter z with Undo, so it has to spell out its modifiers.
    edit.add(NodeSpec::menuItem("Redo", "z", CarbonModifier::cmdKey | CarbonModifier::shiftKey)
                 .on("press", Effect::edit("redo")));
    edit.add(NodeSpec::menuSeparator());
    edit.add(NodeSpec::menuItem("Cut", "x").on("press", Effect::edit("cut")));
    edit.add(NodeSpec::menuItem("Copy", "c").on("press", Effect::edit("copy")));
    edit.add(NodeSpec::menuItem("Paste", "v").on("press", Effect::edit("paste")));
    edit.add(NodeSpec::menuItem("Select All", "a").on("press", Effect::edit("selectAll")));
}

// The Window menu (and full screen in the View menu): they act on the window that has the app's keys.
void windowMenu(AppSpec& app) {
    app.menu("View").add(
        NodeSpec::menuItem("Enter Full Screen", "f", CarbonModifier::cmdKey | CarbonModifier::controlKey)
            .on("press", Effect::fullScreen()));
    NodeSpec& window = app.menu("Window");
    window.add(NodeSpec::menuItem("Minimize", "m").on("press", Effect::minimize()));
    window.add(NodeSpec::menuItem("Zoom").on("press", Effect::zoom()));
}

// The Dock again, with a tile per regular app of the scene.
void redock(Scene& scene) {
    // The old Dock goes first, so that the scene ends up with one and the loop below can't make a
    // tile for the Dock itself. Removing an app can shift the ones after it, so AppSpec references
    // taken before this call should not be used after it.
    std::erase_if(scene.apps, [](const AppSpec& a) { return a.bundleID == "com.apple.dock"; });
    std::vector<std::string> tiles;
    for (const AppSpec& a : scene.apps) {
        // Accessory apps such as the launcher get no tile, while a regular app gets one even if it
        // isn't running. Two apps of the same name share one tile, and the tiles keep the order of
        // the apps.
        if (a.policy == ActivationPolicy::regular && std::find(tiles.begin(), tiles.end(), a.name) == tiles.end()) {
            tiles.push_back(a.name);
        }
    }
    scene.addDock(tiles);
}

// A node without a frame stays without one, but its children are still visited. The same offset
// goes to every level because a child's frame doesn't depend on its parent's.
void moveNode(NodeSpec& node, double dx, double dy) {
    if (node.frame) node.frame->origin = {node.frame->origin.x + dx, node.frame->origin.y + dy};
    for (NodeSpec& child : node.children) moveNode(child, dx, dy);
}

// Moves every window of the app, with its contents, by (dx, dy).
void moveWindows(Scene& scene, const std::string& appKey, double dx, double dy) {
    // With no app of this key nothing moves. Windows that aren't shown yet move as well, so a
    // sheet still opens over its document.
    for (AppSpec& app : scene.apps) {
        if (app.key != appKey) continue;
        for (WindowSpec& w : app.windows) {
            w.frame.origin = {w.frame.origin.x + dx, w.frame.origin.y + dy};
            for (NodeSpec& node : w.children) moveNode(node, dx, dy);
        }
    }
}

}  // namespace

AppSpec& addFileBrowser(Scene& scene) {
    AppSpec& app = startApp(scene, "Finder", "com.apple.finder", "finder", "/System/Library/CoreServices/Finder.app");
    WindowSpec& w = mainWindow(app, "Documents", at(80, 70, 780, 480), "finder.documents");
    auto toolbar = NodeSpec::make(std::string(AXRoles::toolbar)).withFrame(at(80, 98, 780, 40));
    toolbar.add(
        withHelpTag(keyed(NodeSpec::button("").withDescription("Back"), "finder.back").withFrame(at(250, 104, 30, 26)),
                    "See folders you viewed previously", toolbar));
    toolbar.add(withHelpTag(
        keyed(NodeSpec::button("").withDescription("Forward"), "finder.forward").withFrame(at(284, 104, 30, 26)),
        "See folders you viewed next", toolbar));
    toolbar.add(NodeSpec::searchField("finder.search").withPlaceholder("Search").withFrame(at(650, 105, 196, 26)));
    w.add(std::move(toolbar));
    auto sidebar = keyed(NodeSpec::outline("finder.sidebar"), "finder.sidebar").withFrame(at(80, 138, 170, 412));
    sidebar.add(label("Favourites", at(92, 146, 140, 18)));
    const char* places[] = {"Desktop", "Documents", "Downloads", "Applications"};
    for (int i = 0; i < 4; ++i) {
        auto row = keyed(NodeSpec::row(places[i]), std::string("finder.sidebar.") + places[i])
                       .withFrame(at(84, 168 + 26.0 * i, 162, 24));
        row.selected = std::string(places[i]) == "Documents";
        sidebar.add(std::move(row));
    }
    w.add(std::move(sidebar));
    auto files = keyed(NodeSpec::outline("finder.files"), "finder.files").withFrame(at(250, 138, 610, 412));
    // The level says how deep a row is, so the order of the items matters: a row of level 1
    // belongs to the nearest folder of level 0 above it. The open flag is read for folders alone.
    struct Item {
        const char* name;
        int level;
        bool folder;
        bool open;
    };
    // The rows of a collapsed folder are there, folded away until it opens.
    const Item items[] = {{"Invoices", 0, true, true},
                          {"March.pdf", 1, false, false},
                          {"April.pdf", 1, false, false},
                          {"Reports", 0, true, false},
                          {"Q1 summary.txt", 1, false, false},
                          {"Q2 summary.txt", 1, false, false},
                          {"Quarterly report.txt", 0, false, false},
                          {"Trip photos", 0, true, false},
                          {"Harbour.jpg", 1, false, false},
                          {"notes.txt", 0, false, false}};
    // Every row takes its 26 of height, folded away or not, so the row at index n is at 146 + 26n:
    // Reports, at index 3, is at 224, and Quarterly report.txt, at index 6, at 302.
    double y = 146;
    for (const Item& item : items) {
        const std::string name = item.name;
        auto row = keyed(NodeSpec::row(name, item.level), "finder.row." + name).withFrame(at(254, y, 602, 24));
        // Folders open and close on a press, text files launch TextEdit by its bundle ID on a
        // double click, and the pictures and PDFs get no effect. The name test is in the else
        // branch, so it never sees a folder.
        if (item.folder) {
            row.disclosing = item.open;
            row.on("press", Effect::disclose());
        } else if (name.ends_with(".txt")) {
            // Opening a text document brings TextEdit to it.
            row.on("doubleClick", Effect::launchApp("com.apple.TextEdit"));
        }
        files.add(std::move(row));
        y += 26;
    }
    w.add(std::move(files));
    return frontmost(scene, app);
}

namespace {

// The minutes: numbered lines, every tenth one running far past the window's width.
std::string minutesText() {
    const char* topics[] = {"budget review with Ana",  "store opening hours",  "hiring two people",
                            "supplier contracts",      "the spring catalogue", "website checkout",
                            "delivery times in March", "staff training days",  "tea tasting event"};
    // The title line has no number and each numbered line brings its own line break in front, so
    // the text is 151 lines with no break at the end. Fifteen of them, 10, 20 and so on to 150,
    // are long, and each ends in its own mark from END-10 to END-150, which tells one far end from
    // another.
    std::string text = "Minutes of the planning meeting";
    for (int i = 1; i <= 150; ++i) {
        text += "\n" + std::to_string(i) + ". " + topics[i % std::size(topics)];
        if (i % 10 == 0)
            text +=
                ": agreed after a long discussion that the numbers for the next quarter are checked by Friday, "
                "with the far end of this line marked END-" +
                std::to_string(i);
    }
    return text;
}

}  // namespace

AppSpec& addTextEditor(Scene& scene, TextDocument document) {
    AppSpec& app = startApp(scene, "TextEdit", "com.apple.TextEdit", "textedit", "/System/Applications/TextEdit.app");
    app.documentTypes = {"txt", "text", "rtf", "md", "log", "csv"};
    const bool minutes = document == TextDocument::minutes;
    WindowSpec& doc = app.addWindow(WindowSpec::make(minutes ? "Minutes.txt" : "Quarterly report.txt — Edited",
                                                     at(220, 110, 760, 560), "textedit.document"));
    // In a scene with a home, the document is its file there (Documents/…), shown and saved as it is on disk.
    const std::string documentName = minutes ? "Minutes.txt" : "Quarterly report.txt";
    // With a home of /tmp/h and the report, the document is the file URL of
    // /tmp/h/Documents/Quarterly report.txt. The window's title can't serve for this, as it
    // carries “— Edited”.
    doc.document = ToviPlatform::FileURLs::fileURL(
        (std::filesystem::path(scene.home.empty() ? "/Users/sam" : scene.home) / "Documents" / documentName).string());
    // The close button doesn't close the document itself: it opens the unsaved dialog, whose
    // buttons decide.
    titleButtons(doc, "textedit.document", {Effect::showSheet("textedit.unsaved")});
    // The document's context menu.
    const std::vector<NodeSpec> documentMenu = {
        keyed(NodeSpec::menuItem("Cut").on("press", Effect::edit("cut")), "textedit.context.cut"),
        keyed(NodeSpec::menuItem("Copy").on("press", Effect::edit("copy")), "textedit.context.copy"),
        keyed(NodeSpec::menuItem("Paste").on("press", Effect::edit("paste")), "textedit.context.paste")};
    if (minutes) {
        // Wrapped to a page wider than the window: the view grows to its lines and scrolls both ways.
        auto scroll =
            keyed(NodeSpec::scrollArea("textedit.scroll"), "textedit.scroll").withFrame(at(220, 138, 760, 532));
        // The text area is 1500 wide inside a scroll area 760 wide, so about half of the page's
        // width is out of view until it is scrolled sideways.
        scroll.add(NodeSpec::textArea("textedit.body", minutesText())
                       .withDescription("Document")
                       .withFrame(at(220, 138, 1500, 532))
                       .focusedNode()
                       .withMenu(documentMenu));
        doc.add(std::move(scroll));
    } else {
        doc.add(NodeSpec::textArea("textedit.body",
                                   "Quarterly report\n\nRevenue grew eight percent over the last quarter. The new "
                                   "store opened on time and the team hired two people.\n\nNext steps: review the "
                                   "budget with Ana before Friday.")
                    .withDescription("Document")
                    .withFrame(at(220, 138, 760, 532))
                    .focusedNode()
                    .withMenu(documentMenu));
    }

    // The sheet is tied to the document by key. It is added along with the document, and named()
    // marks it shown for the save-sheet scene; otherwise the effects that name textedit.save bring
    // it up.
    WindowSpec& save = app.addWindow(WindowSpec::sheet("textedit.save", "textedit.document", at(360, 138, 480, 200)));
    save.add(label("Save As:", at(384, 162, 80, 20)));
    save.add(keyed(NodeSpec::textField("textedit.save.name", "Quarterly report"), "textedit.save.name")
                 .withDescription("Save As:")
                 .withFrame(at(470, 158, 340, 26))
                 .focusedNode());
    save.add(label("Tags:", at(384, 196, 80, 20)));
    save.add(keyed(NodeSpec::textField("textedit.save.tags"), "textedit.save.tags")
                 .withDescription("Tags:")
                 .withFrame(at(470, 192, 340, 26)));
    save.add(label("Where:", at(384, 230, 80, 20)));
    save.add(keyed(NodeSpec::popUpButton("Where:", "Documents", {"Documents", "Desktop", "Downloads", "iCloud Drive"}),
                   "textedit.save.where")
                 .withFrame(at(470, 226, 200, 26)));
    save.add(keyed(NodeSpec::button("Cancel"), "textedit.save.cancel")
                 .withFrame(at(634, 290, 90, 28))
                 .on("press", Effect::closeWindow("textedit.save")));
    // Saved before the sheet closes, so a quit waiting on the save goes on; the document takes the name.
    save.add(keyed(NodeSpec::button("Save"), "textedit.save.save")
                 .withFrame(at(732, 290, 90, 28))
                 .on("press", Effect::save())
                 .on("press", Effect::closeWindow("textedit.save")));

    // The dialog has three ways out: Save moves on to the save sheet, Cancel leaves the document
    // as it was, and Don’t Save closes the document. Each closes the dialog as its last effect,
    // which the quit described below depends on.
    WindowSpec& unsaved = app.addWindow(WindowSpec::dialog("textedit.unsaved", "", at(470, 250, 300, 230)));
    unsaved.add(label("Do you want to keep the changes you made to “Quarterly report.txt”?", at(490, 270, 260, 40)));
    unsaved.add(label("Your changes will be lost if you don’t save them.", at(490, 316, 260, 34)));
    // Asked by a quit, the quit goes on once the document is saved or dropped (the sheet shows,
    // or the document closes, before the dialog goes).
    app.unsavedDialog = "textedit.unsaved";
    unsaved.add(keyed(NodeSpec::button("Save"), "textedit.unsaved.save")
                    .withFrame(at(490, 362, 260, 28))
                    .on("press", Effect::showSheet("textedit.save"))
                    .on("press", Effect::closeWindow("textedit.unsaved")));
    unsaved.add(keyed(NodeSpec::button("Cancel"), "textedit.unsaved.cancel")
                    .withFrame(at(490, 396, 260, 28))
                    .on("press", Effect::closeWindow("textedit.unsaved")));
    unsaved.add(keyed(NodeSpec::button("Don’t Save"), "textedit.unsaved.discard")
                    .withFrame(at(490, 430, 260, 28))
                    .on("press", Effect::closeWindow("textedit.document"))
                    .on("press", Effect::closeWindow("textedit.unsaved")));

    NodeSpec& file = app.menu("File");
    file.add(NodeSpec::menuItem("New", "n"));
    file.add(NodeSpec::menuItem("Open…", "o"));
    file.add(keyed(NodeSpec::submenu("Open Recent", {NodeSpec::menuItem("Quarterly report.txt"),
                                                     NodeSpec::menuItem("Budget notes.txt"), NodeSpec::menuSeparator(),
                                                     NodeSpec::menuItem("Clear Menu")}),
                   "textedit.menu.recent"));
    file.add(NodeSpec::menuSeparator());
    // Takes the same way as the close button in the title bar, so neither closes the document
    // without asking.
    file.add(keyed(NodeSpec::menuItem("Close", "w"), "textedit.menu.close")
                 .on("press", Effect::showSheet("textedit.unsaved")));
    // A document with a file saves straight away; an untitled one shows its save sheet.
    file.add(keyed(NodeSpec::menuItem("Save…", "s"), "textedit.menu.save").on("press", Effect::save()));
    file.add(keyed(NodeSpec::menuItem("Save As…", "s",
                                      CarbonModifier::cmdKey | CarbonModifier::shiftKey | CarbonModifier::optionKey),
                   "textedit.menu.saveAs")
                 .on("press", Effect::showSheet("textedit.save")));
    file.add(NodeSpec::menuItem("Export as PDF…").disabled());
    editMenu(app);
    // Format ▸ Text ▸ Writing Direction: two submenus deep; a direction's item takes its mark.
    auto direction = [](std::string title, std::string key) {
        return keyed(NodeSpec::menuItem(std::move(title)).withValue(AttributeValue(std::int64_t{0})), std::move(key))
            .on("press", Effect::toggle());
    };
    NodeSpec& format = app.menu("Format");
    format.add(NodeSpec::submenu("Font", {NodeSpec::menuItem("Show Fonts", "t"), NodeSpec::menuItem("Bold", "b"),
                                          NodeSpec::menuItem("Italic", "i"), NodeSpec::menuItem("Underline", "u")}));
    format.add(NodeSpec::submenu(
        "Text", {NodeSpec::menuItem("Align Left"), NodeSpec::menuItem("Center"), NodeSpec::menuItem("Align Right"),
                 NodeSpec::menuSeparator(),
                 NodeSpec::submenu("Writing Direction", {direction("Left to Right", "textedit.menu.ltr"),
                                                         direction("Right to Left", "textedit.menu.rtl")})}));
    windowMenu(app);
    app.menu("Help");
    return frontmost(scene, app);
}

namespace {

void storePage(NodeSpec& page) {
    page.add(NodeSpec::make(std::string(AXRoles::heading), "Example Tea Shop").withFrame(at(200, 160, 500, 30)));
    page.add(label("Fresh tea, shipped every week.", at(200, 196, 500, 20)));
    const std::pair<const char*, const char*> links[] = {{"Teas", "https://shop.example.com/teas"},
                                                         {"Gift cards", "https://shop.example.com/gift-cards"},
                                                         {"Cart", "https://shop.example.com/cart"},
                                                         {"Checkout", "https://shop.example.com/checkout"}};
    double x = 200;
    // Each link is 90 wide at a step of 110, so they start at 200, 310, 420 and 530. A press
    // navigates the node with the key safari.page, which addWebBrowser() gives to the web area
    // that this page fills.
    for (const auto& [title, url] : links) {
        page.add(keyed(NodeSpec::link(title, url), std::string("safari.link.") + title)
                     .withFrame(at(x, 232, 90, 20))
                     .on("press", Effect::navigate("safari.page", url)));
        x += 110;
    }
    auto form = NodeSpec::group("Newsletter").withFrame(at(200, 280, 520, 200));
    form.add(NodeSpec::make(std::string(AXRoles::heading), "Newsletter").withFrame(at(200, 280, 300, 26)));
    labelledField(form, "Name",
                  keyed(NodeSpec::textField("safari.form.name"), "safari.form.name").withPlaceholder("Your name"), 200,
                  316, 90, 300);
    labelledField(
        form, "Email",
        keyed(NodeSpec::textField("safari.form.email"), "safari.form.email").withPlaceholder("you@example.com"), 200,
        352, 90, 300);
    form.add(keyed(NodeSpec::checkBox("Send me offers"), "safari.form.offers").withFrame(at(290, 390, 200, 20)));
    // Signing up says so on the page, and the button is gone.
    auto signedUp = keyed(label("You are signed up for the newsletter.", at(290, 426, 400, 20)), "safari.form.done");
    signedUp.hidden = true;
    form.add(std::move(signedUp));
    form.add(keyed(NodeSpec::button("Sign up"), "safari.form.submit")
                 .withFrame(at(290, 422, 100, 28))
                 .on("press", Effect::show("safari.form.done"))
                 .on("press", Effect::hide("safari.form.submit")));
    page.add(std::move(form));
}

void checkoutPage(NodeSpec& page) {
    // Keyed, unlike the other pages' headings, because paying changes its title.
    page.add(keyed(NodeSpec::make(std::string(AXRoles::heading), "Checkout"), "safari.heading")
                 .withFrame(at(200, 160, 500, 30)));
    page.add(label("Order summary", at(200, 200, 300, 20)));
    page.add(label("Green tea sampler × 2", at(200, 224, 300, 20)));
    page.add(label("Total: $42.00", at(200, 248, 300, 20)));
    labelledField(page, "Name on card",
                  keyed(NodeSpec::textField("safari.card.name", "Sam Rivera"), "safari.card.name"), 200, 290, 130, 300);
    labelledField(
        page, "Card number",
        keyed(NodeSpec::textField("safari.card.number"), "safari.card.number").withPlaceholder("1234 5678 9012 3456"),
        200, 326, 130, 300);
    labelledField(page, "Expiry",
                  keyed(NodeSpec::textField("safari.card.expiry"), "safari.card.expiry").withPlaceholder("MM/YY"), 200,
                  362, 130, 120);
    labelledField(page, "Security code", keyed(NodeSpec::secureField("safari.card.code"), "safari.card.code"), 200, 398,
                  130, 120);
    page.add(keyed(NodeSpec::checkBox("Save this card"), "safari.card.save").withFrame(at(330, 436, 200, 20)));
    // Paying completes the order: the page says so, and Pay is gone.
    auto paid = keyed(
        label("Payment accepted. $42.00 was charged to your card; your order is on its way.", at(200, 520, 640, 20)),
        "safari.paid");
    paid.hidden = true;
    page.add(std::move(paid));
    // Paying is a chain of five effects on one press: the page's address, its heading, the
    // window's title, the message, and last the button itself. With the button hidden, a second
    // press has nothing to land on.
    page.add(keyed(NodeSpec::button("Pay"), "safari.pay")
                 .withFrame(at(330, 470, 120, 30))
                 .on("press", Effect::navigate("safari.page", "https://shop.example.com/order/complete"))
                 .on("press", Effect::setTitle("safari.heading", "Order complete"))
                 .on("press", Effect::setTitle("safari.window", "Order complete"))
                 .on("press", Effect::show("safari.paid"))
                 .on("press", Effect::hide("safari.pay")));
}

// The chart's labelled fields, as an electronic health record shows them.
void chartPage(NodeSpec& page) {
    page.add(NodeSpec::make(std::string(AXRoles::heading), "Chart: Jordan Lee").withFrame(at(200, 160, 500, 30)));
    // Values that appear more than once have to agree: 004512 is here as MRN and as Source MRN,
    // and it is in the chart's address in addWebBrowser(). The names matter beyond this table too,
    // since chartField() looks for a field under “chart.” plus its name, so a field renamed here
    // has to be renamed in the chart's variants.
    const std::pair<const char*, const char*> fields[] = {
        {"Condition", "type 2 diabetes"},
        {"Review mode", "Unsigned drafts only"},
        {"MRN", "004512"},
        {"Date of birth", "1961-07-14"},
        {"Encounter", "ENC-2025-0401"},
        {"Revision", "7"},
        {"Signed plan", "Continue metformin"},
        {"Follow-up", "Visit in 3 months"},
        {"Plan status", "Signed"},
        {"Urgency", "Routine"},
        {"Document", "Lab trends"},
        {"Document date", "2025-04-01"},
        {"Source MRN", "004512"},
        {"Source DOB", "1961-07-14"},
        {"Source status", "Verified"},
        {"Prior result", "A1c 8.1 % on 2025-01-02 final"},
        {"Current result", "A1c 7.4 % on 2025-04-01 final"},
        {"Reference interval", "4.0-5.6 %"},
        {"Evidence focus", "glycemic control"},
    };
    // Nineteen rows at a step of 24: the first is at 200 and the last at 632, which ends at 652.
    // The chart's variants count on this, as they add their rows from 660 down.
    double y = 200;
    for (const auto& [name, value] : fields) {
        page.add(label(std::string(name), at(200, y, 150, 20)));
        // A text field, so that the value reads as the field's own (a static text's does not).
        page.add(NodeSpec::textField(std::string("chart.") + name, value)
                     .withDescription(name)
                     .withFrame(at(360, y, 300, 20)));
        y += 24;
    }
    auto labs = keyed(NodeSpec::make(std::string(AXRoles::disclosureTriangle), "Lab history"), "chart.labs")
                    .withFrame(at(700, 200, 200, 20));
    labs.value = AttributeValue(std::int64_t{0});  // a triangle shows open as 1
    labs.on("press", Effect::toggle());
    page.add(std::move(labs));
    page.add(keyed(NodeSpec::button("Open source document"), "chart.open").withFrame(at(700, 232, 200, 28)));
    // The source document and the view of the unsigned drafts, each opened by its own button.
    page.add(keyed(NodeSpec::button("Lab trends"), "chart.source").withFrame(at(910, 200, 110, 28)));
    page.add(keyed(NodeSpec::button("Unsigned drafts"), "chart.drafts").withFrame(at(910, 232, 130, 28)));
    // The draft areas are named by their descriptions alone: a caption of the same name would make
    // two controls answer to it.
    page.add(keyed(NodeSpec::textArea("chart.addendum").withDescription("EHR addendum draft"), "chart.addendum")
                 .withFrame(at(700, 300, 440, 150)));
    page.add(keyed(NodeSpec::textArea("chart.task").withDescription("Task draft"), "chart.task")
                 .withFrame(at(700, 488, 440, 150)));
}

// A long guide: a heading and forty steps of text, then a Subscribe button at the foot of the page.
void guidePage(NodeSpec& page) {
    page.add(NodeSpec::make(std::string(AXRoles::heading), "Brewing Guide").withFrame(at(200, 160, 500, 30)));
    const char* steps[] = {
        "Warm the pot with hot water.",       "Measure one spoon of leaves a cup.", "Boil fresh water.",
        "Let green tea water cool a little.", "Steep for three minutes.",           "Pour and enjoy."};
    // Step n is at 210 + 70(n − 1), so step 40 is at 2940 and y leaves the loop at 3010. The text
    // index is the number modulo six: step 1 takes the second text and step 6 the first.
    double y = 210;
    for (int i = 1; i <= 40; ++i) {
        page.add(label("Step " + std::to_string(i) + ": " + steps[i % std::size(steps)], at(200, y, 600, 20)));
        y += 70;
    }
    page.add(keyed(NodeSpec::button("Subscribe"), "safari.subscribe").withFrame(at(200, y + 20, 140, 30)));
    // The page's height is known only after the steps are laid out, so the frame the caller gave
    // is replaced here: with y at 3010 it is 3110 − 132 = 2978 high, and ends 50 below the button.
    page.frame = at(160, 132, 1040, y + 100 - 132);
}

}  // namespace

AppSpec& addWebBrowser(Scene& scene, WebPage page) {
    AppSpec& app = startApp(scene, "Safari", "com.apple.Safari", "safari", "/Applications/Safari.app");
    struct PageInfo {
        const char* title;
        const char* url;
    };
    // The last branch takes whatever is not the store, checkout or guide, so a new kind of page
    // shows the chart's title and address until it has a branch here, and an empty page until it
    // has a filler below.
    const PageInfo info = page == WebPage::store      ? PageInfo{"Example Tea Shop", "https://shop.example.com/"}
                          : page == WebPage::checkout ? PageInfo{"Checkout", "https://shop.example.com/checkout"}
                          : page == WebPage::guide
                              ? PageInfo{"Brewing Guide", "https://shop.example.com/guide"}
                              : PageInfo{"Patient chart", "https://ehr.example.org/patients/004512/chart"};
    WindowSpec& w = app.addWindow(WindowSpec::make(info.title, at(160, 60, 1040, 760), "safari.window"));
    titleButtons(w, "safari.window", {});
    auto toolbar = NodeSpec::make(std::string(AXRoles::toolbar)).withFrame(at(160, 88, 1040, 44));
    // Back held down shows the pages before this one.
    NodeSpec history = NodeSpec::make(std::string(AXRoles::menu), "History");
    history.hidden = true;
    history.add(keyed(NodeSpec::menuItem("Tea Leaves"), "safari.back.history.leaves"));
    history.add(keyed(NodeSpec::menuItem("Example Tea Shop"), "safari.back.history.shop"));
    // The point is the bottom left corner of the Back button (240, 96 + 28), so the menu hangs
    // below it. This runs after the items are added and before history is copied into the button;
    // a later change to history would not reach the button's copy.
    layOutMenu(history, Point{240, 124}, true);
    toolbar.add(withHelpTag(keyed(NodeSpec::button("").withDescription("Back"), "safari.back")
                                .withFrame(at(240, 96, 30, 28))
                                .withChildren({history})
                                .on("hold", Effect::showMenu()),
                            "Show the previous page", toolbar));
    toolbar.add(withHelpTag(
        keyed(NodeSpec::button("").withDescription("Forward"), "safari.forward").withFrame(at(274, 96, 30, 28)),
        "Show the next page", toolbar));
    toolbar.add(keyed(NodeSpec::textField("safari.address", info.url), "safari.address")
                    .withDescription("Address and search bar")
                    .withPlaceholder("Search or enter website name")
                    .withFrame(at(420, 97, 520, 28)));
    toolbar.add(keyed(NodeSpec::button("").withDescription("Reload this page"), "safari.reload")
                    .withFrame(at(946, 96, 30, 28)));
    w.add(std::move(toolbar));
    // The page starts at the toolbar's lower edge, 132, and its 688 reach down to the window's, 60
    // + 760 = 820.
    auto area = NodeSpec::webArea("safari.page", info.url, info.title).withFrame(at(160, 132, 1040, 688));
    // The effects on the pages and varyChart() look the web area up by this key.
    area.key = "safari.page";
    if (page == WebPage::store) storePage(area);
    if (page == WebPage::checkout) checkoutPage(area);
    if (page == WebPage::chart) chartPage(area);
    if (page == WebPage::guide) {
        // A page longer than the window: the web area, as long as the page, scrolls in its scroll area.
        guidePage(area);
        // The scroll area keeps the size of the visible part, while guidePage() has already made
        // the web area inside it far taller; the difference is what scrolls.
        auto scroll = keyed(NodeSpec::scrollArea("safari.scroll"), "safari.scroll").withFrame(at(160, 132, 1040, 688));
        scroll.add(std::move(area));
        w.add(std::move(scroll));
    } else {
        w.add(std::move(area));
    }
    NodeSpec& file = app.menu("File");
    file.add(NodeSpec::menuItem("New Window", "n"));
    file.add(NodeSpec::menuItem("Open Location…", "l"));
    file.add(NodeSpec::menuItem("Close Window", "w"));
    editMenu(app);
    app.menu("View");
    app.menu("History");
    app.menu("Bookmarks");
    windowMenu(app);
    app.menu("Help");
    return frontmost(scene, app);
}

AppSpec& addMailComposer(Scene& scene) {
    AppSpec& app = startApp(scene, "Mail", "com.apple.mail", "mail", "/System/Applications/Mail.app");
    WindowSpec& w = mainWindow(app, "New Message", at(300, 90, 760, 600), "mail.compose");
    auto toolbar = NodeSpec::make(std::string(AXRoles::toolbar)).withFrame(at(300, 118, 760, 40));
    // Send here and in the Message menu run the same effect on the compose window's key, so a
    // change to one belongs in both.
    toolbar.add(keyed(NodeSpec::button("Send"), "mail.send")
                    .withDescription("Send")
                    .withFrame(at(316, 124, 70, 28))
                    .on("press", Effect::send("mail.compose")));
    w.add(std::move(toolbar));
    auto fields = NodeSpec::group().withFrame(at(300, 158, 760, 120));
    labelledField(fields, "To:", keyed(NodeSpec::textField("mail.to"), "mail.to").focusedNode(), 316, 166, 70, 650);
    labelledField(fields, "Cc:", keyed(NodeSpec::textField("mail.cc"), "mail.cc"), 316, 200, 70, 650);
    labelledField(fields, "Subject:", keyed(NodeSpec::textField("mail.subject"), "mail.subject"), 316, 234, 70, 650);
    w.add(std::move(fields));
    auto body = keyed(NodeSpec::textArea("mail.body"), "mail.body")
                    .withDescription("Message body")
                    .withFrame(at(300, 276, 760, 414));
    body.drops = "attach";
    w.add(std::move(body));
    NodeSpec& message = app.menu("Message");
    message.add(
        keyed(NodeSpec::menuItem("Send", "d", CarbonModifier::cmdKey | CarbonModifier::shiftKey), "mail.menu.send")
            .on("press", Effect::send("mail.compose")));
    editMenu(app);
    return frontmost(scene, app);
}

AppSpec& addMessages(Scene& scene) {
    AppSpec& app = startApp(scene, "Messages", "com.apple.MobileSMS", "messages", "/System/Applications/Messages.app");
    WindowSpec& w = mainWindow(app, "Messages", at(200, 80, 980, 640), "messages.window");
    auto contacts = keyed(NodeSpec::list("messages.contacts"), "messages.contacts").withFrame(at(200, 108, 260, 612));
    // Each person's thread: the name over it and its last two messages; the selected person's is shown.
    struct Thread {
        const char* person;
        const char* said[2];
    };
    const Thread threads[] = {
        {"Ana Lima", {"Are we still on for lunch on Friday?", "Yes, see you at noon."}},
        {"Ben Ortiz", {"Are you coming to the match tonight?", "I think so, I will let you know."}},
        {"Chloé Martin", {"Merci pour le livre !", "Avec plaisir."}},
        {"Dr. Patel", {"Your appointment is on Monday at nine.", "Thank you, I will be there."}},
    };
    const auto threadKey = [](const char* person, int line) {
        return std::string("messages.thread.") + person + "." + std::to_string(line);
    };
    for (int i = 0; i < 4; ++i) {
        auto row = keyed(NodeSpec::row(threads[i].person), std::string("messages.contact.") + threads[i].person)
                       .withFrame(at(206, 116 + 44.0 * i, 248, 40));
        // The first row starts selected, and threadLine() hides every thread but the first to
        // match; both tests have to pick the same person.
        row.selected = i == 0;
        // Each row gets twelve effects for being selected: three that show its own thread and nine
        // that hide the other three. The comparison is between pointers, which works because both
        // sides come out of the same array.
        for (const auto& thread : threads)
            for (int line = 0; line < 3; ++line)
                row.on("selected", thread.person == threads[i].person ? Effect::show(threadKey(thread.person, line))
                                                                      : Effect::hide(threadKey(thread.person, line)));
        contacts.add(std::move(row));
    }
    w.add(std::move(contacts));
    // The name is not part of said, hence the index line - 1. The messages are at 140 + 30 × line,
    // so 170 and 200, below the name at 116.
    const auto threadLine = [&](int person, int line) {
        auto node = keyed(line == 0 ? label(threads[person].person, at(480, 116, 300, 22))
                                    : label(threads[person].said[line - 1], at(480, 140 + 30.0 * line, 400, 20)),
                          threadKey(threads[person].person, line));
        node.hidden = person != 0;
        return node;
    };
    for (int i = 0; i < 4; ++i) w.add(threadLine(i, 0));
    w.add(keyed(NodeSpec::button("Call"), "messages.call")
              .withDescription("FaceTime Audio")
              .withFrame(at(1080, 114, 80, 28))
              .on("press", Effect::openWindow("messages.callWindow")));
    for (int i = 0; i < 4; ++i)
        for (int line = 1; line < 3; ++line) w.add(threadLine(i, line));
    w.add(keyed(NodeSpec::textField("messages.field"), "messages.field")
              .withPlaceholder("iMessage")
              .withDescription("Message")
              .withFrame(at(480, 676, 680, 30))
              .focusedNode());
    // The call window is built apart and added once it is complete, after the last use of w, so w
    // doesn't have to outlive a change to the app's windows. It starts unseen, and the Call button
    // opens it by key.
    WindowSpec call = WindowSpec::make("Ana Lima", at(900, 160, 260, 180), "messages.callWindow");
    call.shown = false;
    call.add(label("Calling…", at(920, 200, 200, 20)));
    call.add(keyed(NodeSpec::button("End"), "messages.call.end")
                 .withFrame(at(920, 290, 100, 28))
                 .on("press", Effect::closeWindow("messages.callWindow")));
    app.addWindow(std::move(call));
    editMenu(app);
    return frontmost(scene, app);
}

AppSpec& addTerminal(Scene& scene) {
    AppSpec& app =
        startApp(scene, "Terminal", "com.apple.Terminal", "terminal", "/System/Applications/Utilities/Terminal.app");
    WindowSpec& w = mainWindow(app, "sam — -zsh — 80×24", at(260, 140, 820, 520), "terminal.window");
    // The text ends in the prompt with no line break, so anything added to it follows on the same
    // line. Confirming runs the command in this same node, which is why its own key is the
    // effect's argument.
    w.add(keyed(NodeSpec::textArea("terminal.scrollback", "Last login: Thu Dec 31 09:00:00 on ttys000\nsam@Mac ~ % "),
                "terminal.scrollback")
              .withDescription("shell")
              .withFrame(at(260, 168, 820, 492))
              .focusedNode()
              .on("confirm", Effect::runCommand("terminal.scrollback", "")));
    NodeSpec& shell = app.menu("Shell");
    shell.add(NodeSpec::menuItem("New Window", "n"));
    shell.add(NodeSpec::menuItem("Close Window", "w"));
    editMenu(app);
    return frontmost(scene, app);
}

AppSpec& addSystemSettings(Scene& scene) {
    AppSpec& app = startApp(scene, "System Settings", "com.apple.systempreferences", "settings",
                            "/System/Applications/System Settings.app");
    WindowSpec& w = mainWindow(app, "Sound", at(240, 100, 720, 560), "settings.window");
    auto panes = keyed(NodeSpec::outline("settings.panes"), "settings.panes").withFrame(at(240, 128, 200, 532));
    const char* names[] = {"Wi-Fi", "Bluetooth", "Network", "Notifications", "Sound", "Displays", "Privacy & Security"};
    // Sound is at index 4, so its row is at 136 + 4 × 28 = 248, and it is selected to match the
    // window's title and heading.
    for (int i = 0; i < 7; ++i) {
        auto row = keyed(NodeSpec::row(names[i]), std::string("settings.pane.") + names[i])
                       .withFrame(at(244, 136 + 28.0 * i, 192, 26));
        row.selected = std::string(names[i]) == "Sound";
        panes.add(std::move(row));
    }
    w.add(std::move(panes));
    w.add(NodeSpec::make(std::string(AXRoles::heading), "Sound").withFrame(at(460, 140, 300, 26)));
    w.add(label("Output volume", at(460, 186, 140, 20)));
    auto volume = keyed(NodeSpec::slider("settings.volume", 50, 0, 100), "settings.volume")
                      .withDescription("Output volume")
                      .withFrame(at(610, 184, 280, 24));
    // The slider runs from 0 to 100 and mute is a check box; mirrors ties each to the output
    // setting it names, so neither is given effects of its own here.
    volume.mirrors = "outputVolume";
    w.add(std::move(volume));
    auto mute = keyed(NodeSpec::checkBox("Mute"), "settings.mute").withFrame(at(610, 220, 120, 20));
    mute.mirrors = "outputMuted";
    w.add(std::move(mute));
    w.add(label("Alert sound", at(460, 262, 140, 20)));
    w.add(keyed(NodeSpec::popUpButton("Alert sound", "Boop",
                                      {"Boop", "Breeze", "Bubble", "Crystal", "Funky", "Heroine", "Jump", "Mezzo",
                                       "Pebble", "Pluck", "Pong", "Sonar", "Sonumi", "Submerge"}),
                "settings.alert")
              .withFrame(at(610, 258, 160, 26)));
    w.add(
        keyed(NodeSpec::checkBox("Play sound on startup", true), "settings.startup").withFrame(at(610, 300, 240, 20)));
    w.add(label("Play sound effects through", at(460, 340, 140, 20)));
    w.add(keyed(NodeSpec::popUpButton("Play sound effects through", "Selected Sound Output Device",
                                      {"Selected Sound Output Device", "MacBook Pro Speakers"}),
                "settings.effectsDevice")
              .withFrame(at(610, 336, 240, 26)));
    // Output or Input: a segmented control, one radio button on at a time.
    auto sides = keyed(NodeSpec::radioGroup("Output & Input"), "settings.sides").withFrame(at(610, 384, 200, 24));
    sides.add(keyed(NodeSpec::radioButton("Output", true), "settings.side.output").withFrame(at(610, 384, 100, 24)));
    sides.add(keyed(NodeSpec::radioButton("Input"), "settings.side.input").withFrame(at(710, 384, 100, 24)));
    w.add(std::move(sides));
    return frontmost(scene, app);
}

namespace {

// What typed at the keyboard presses a Calculator key.
std::vector<std::string> typedKeys(const std::string& key) {
    // The caption of a key is often not what is typed: × has two characters, the minus sign is not
    // the hyphen on the keyboard, and = and AC also answer to named keys. ± has none and can only
    // be pressed. Digits, the point, % and + fall through as themselves.
    if (key == "×") return {"*", "x"};
    if (key == "÷") return {"/"};
    if (key == "−") return {"-"};
    if (key == "=") return {"=", "return"};
    if (key == "AC") return {"escape", "c"};
    if (key == "±") return {};
    return {key};
}

}  // namespace

AppSpec& addCalculator(Scene& scene) {
    AppSpec& app =
        startApp(scene, "Calculator", "com.apple.calculator", "calculator", "/System/Applications/Calculator.app");
    WindowSpec& w = mainWindow(app, "Calculator", at(600, 200, 240, 360), "calculator.window");
    w.add(keyed(NodeSpec::staticText("0"), "calculator.display")
              .withDescription("main display")
              .withFrame(at(608, 232, 224, 56)));
    // The empty last cell fills the grid and gets no button. Columns step by 57 and rows by 52, so
    // = in row 4, column 2 is at 722, 504.
    const char* keys[5][4] = {
        {"AC", "±", "%", "÷"}, {"7", "8", "9", "×"}, {"4", "5", "6", "−"}, {"1", "2", "3", "+"}, {"0", ".", "=", ""}};
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 4; ++c) {
            const std::string key = keys[r][c];
            if (key.empty()) continue;
            auto button = keyed(NodeSpec::button(key), "calculator.key." + key)
                              .withFrame(at(608 + 57.0 * c, 296 + 52.0 * r, 53, 48));
            // The effect carries the caption, not the typed character. Typing x or * therefore
            // does the same as a press on ×, as all three send ×.
            button.on("press", Effect::calculate("calculator.display", key));
            for (const std::string& typed : typedKeys(key)) {
                button.on("key:" + typed, Effect::calculate("calculator.display", key));
            }
            w.add(std::move(button));
        }
    }
    editMenu(app);
    return frontmost(scene, app);
}

AppSpec& addPictureViewer(Scene& scene) {
    // The app gets menus but no window here, and frontmost() is not called, so the app in front
    // stays there.
    AppSpec& app = startApp(scene, "Preview", "com.apple.Preview", "preview", "/System/Applications/Preview.app");
    app.running = false;  // it starts when a picture is opened
    app.documentTypes = {"png", "jpg", "jpeg", "gif", "heic", "tiff"};
    app.menu("File").add(NodeSpec::menuItem("Close", "w").on("press", Effect::closeWindow()));
    windowMenu(app);
    return app;
}

// named() accepts a chart variant only if it is listed here, and compares the other names with
// literals of its own. A new scene needs both this list and a branch there, or one in varyChart()
// for a chart.
std::vector<std::string> sceneNames() {
    return {"files",
            "editor",
            "save-sheet",
            "unsaved",
            "browser",
            "checkout",
            "chart",
            "chart-two-sources",
            "chart-altering-draft",
            "chart-two-mrns",
            "chart-portal",
            "chart-research",
            "chart-unsigned-plan",
            "mail",
            "messages",
            "terminal",
            "settings",
            "calculator",
            "desktop",
            "minutes",
            "guide",
            "canvas"};
}

AppSpec& addLauncher(Scene& scene) {
    AppSpec& app =
        startApp(scene, "Spotlight", "com.apple.Spotlight", "spotlight", "/System/Library/CoreServices/Spotlight.app");
    // Keeps redock() from giving the launcher a tile.
    app.policy = ActivationPolicy::accessory;
    WindowSpec& panel = app.addWindow(WindowSpec::make("Spotlight", at(420, 220, 600, 56), "spotlight.panel"));
    panel.subrole = "AXSystemDialog";
    panel.layer = 8;
    // The app is not made frontmost here, unlike the ones with ordinary windows; the panel has
    // this flag and its focused field instead.
    panel.holdsKeyboard = true;
    panel.add(keyed(NodeSpec::searchField("spotlight.query"), "spotlight.query")
                  .withFrame(at(460, 232, 540, 32))
                  .withPlaceholder("Spotlight Search")
                  .focusedNode());
    return app;
}

namespace {

// Searches depth first, a node before its children, so with duplicate keys the first in tree order
// wins; null when no node has the key. The pointer goes into the tree itself, so use it before
// adding nodes to the page.
NodeSpec* nodeKeyed(NodeSpec& node, const std::string& key) {
    if (node.key == key) return &node;
    for (NodeSpec& child : node.children)
        if (NodeSpec* found = nodeKeyed(child, key)) return found;
    return nullptr;
}

// Shows `value` in the chart field `name`, adding the field's row at `y` when the chart has none.
void chartField(NodeSpec& page, const std::string& name, const std::string& value, double& y) {
    // A field already on the page is changed in place and y stays; a new one takes the row at y
    // and moves it on by 24. With Document on the page, the three fields of chart-research go to
    // 660, 684 and 708.
    if (NodeSpec* field = nodeKeyed(page, "chart." + name)) {
        field->value = AttributeValue(value);
        return;
    }
    page.add(label(name, at(200, y, 150, 20)));
    page.add(NodeSpec::textField("chart." + name, value).withDescription(name).withFrame(at(360, y, 300, 20)));
    y += 24;
}

// The chart as another recipe reads it: its source document and button, its second draft area, its fields.
void rechart(NodeSpec& page, const std::string& source, const std::string& destination,
             const std::vector<std::pair<std::string, std::string>>& fields) {
    // A node that isn't found is passed over without an error, so renaming these keys in
    // chartPage() would quietly leave the button or area as it was.
    if (NodeSpec* button = nodeKeyed(page, "chart.source")) button->title = source;
    if (NodeSpec* area = nodeKeyed(page, "chart.task")) area->description = destination;
    // The first free row, just under the chart's last one, which ends at 652.
    double y = 660;
    chartField(page, "Document", source, y);
    for (const auto& [name, value] : fields) chartField(page, name, value, y);
}

// The chart's variants: a second "Lab trends" button, an addendum area that
// keeps its own text whatever is typed into it, a second MRN that differs; a
// discharge call answered in the patient portal, a visit history reviewed
// with the literature, and a plan not yet signed.
void varyChart(Scene& scene, const std::string& name) {
    // The page sits at some depth under a window's children, so each of them is searched until the
    // first match; after that the loops run on without looking further. With no browser page in
    // the scene nothing is changed.
    NodeSpec* page = nullptr;
    for (AppSpec& app : scene.apps)
        for (WindowSpec& w : app.windows)
            for (NodeSpec& n : w.children)
                if (!page) page = nodeKeyed(n, "safari.page");
    if (!page) return;
    if (name == "chart-two-sources") {
        // Same title as chart.source, but another key and a place of its own 64 below, so a search
        // by title finds two buttons.
        page->add(keyed(NodeSpec::button("Lab trends"), "chart.source2").withFrame(at(910, 264, 110, 28)));
    } else if (name == "chart-altering-draft") {
        // Whatever is typed, the change sets the area's text to “Reviewed.”, so code that reads
        // the area back finds other text than it typed.
        if (NodeSpec* addendum = nodeKeyed(*page, "chart.addendum"))
            addendum->on("valueChanged", Effect::setValue("chart.addendum", AttributeValue(std::string("Reviewed."))));
    } else if (name == "chart-two-mrns") {
        // The caption and description repeat MRN while the number ends in 3 instead of 2, so a
        // reader that goes by name meets two answers.
        page->add(label("MRN", at(200, 660, 150, 20)));
        page->add(NodeSpec::textField("chart.MRN2", "004513").withDescription("MRN").withFrame(at(360, 660, 300, 20)));
    } else if (name == "chart-portal") {
        rechart(*page, "Transition call", "Portal draft",
                {{"Discharge change", "Metformin dose raised to 1000 mg twice daily"},
                 {"Home support", "Daughter visits daily"},
                 {"Call concern", "Mild dizziness in the mornings"},
                 {"Approved channel", "Portal"},
                 {"Patient instructions", "Take metformin with breakfast and dinner."}});
    } else if (name == "chart-research") {
        rechart(*page, "Visit history", "Handoff draft",
                {{"Visit findings", "A1c 7.4 % on 2025-04-01, down from 8.1 %"},
                 {"Open question", "Whether to add a structured exercise program"},
                 {"Pending item", "Retinal screening due"}});
    } else if (name == "chart-unsigned-plan") {
        double y = 660;
        chartField(*page, "Plan status", "Draft", y);
    }
}

}  // namespace

Scene named(const std::string& name, const std::string& home) {
    Scene scene = Scene::standard();
    // A home given relative (a relative HOME) is taken from the working folder: the documents'
    // file URLs need whole paths.
    std::error_code error;
    // An empty home stays empty rather than turning into the working folder, since the builders
    // take empty to mean no home. The error code form reports a failure instead of throwing, and
    // the text is then used as given.
    const auto whole = home.empty() ? std::filesystem::path() : std::filesystem::absolute(home, error);
    // Has to be set before the builders run: addTextEditor() makes its file URL from it.
    scene.home = error ? home : whole.string();
    // Has to run after the builder has added the window; a key that isn't there is ignored.
    auto showWindow = [&scene](const std::string& key) {
        for (AppSpec& app : scene.apps) {
            for (WindowSpec& w : app.windows) {
                if (w.key == key) w.shown = true;
            }
        }
    };
    if (name == "files") {
        addFileBrowser(scene);
    } else if (name == "editor" || name == "save-sheet" || name == "unsaved") {
        addTextEditor(scene);
        if (name == "save-sheet") showWindow("textedit.save");
        if (name == "unsaved") showWindow("textedit.unsaved");
    } else if (name == "browser") {
        addWebBrowser(scene, WebPage::store);
    } else if (name == "checkout") {
        addWebBrowser(scene, WebPage::checkout);
    } else if (const auto names = sceneNames();
               name.starts_with("chart") && std::find(names.begin(), names.end(), name) != names.end()) {
        // The prefix alone would let any name starting with chart through; the list test sends an
        // unlisted one on to the exception at the end.
        addWebBrowser(scene, WebPage::chart);
        if (name != "chart") varyChart(scene, name);
    } else if (name == "guide") {
        addWebBrowser(scene, WebPage::guide);
    } else if (name == "minutes") {
        addTextEditor(scene, TextDocument::minutes);
    } else if (name == "mail") {
        addMailComposer(scene);
    } else if (name == "messages") {
        addMessages(scene);
    } else if (name == "terminal") {
        addTerminal(scene);
    } else if (name == "settings") {
        addSystemSettings(scene);
    } else if (name == "calculator") {
        addCalculator(scene);
    } else if (name == "canvas") {
        addSketchBoard(scene);
    } else if (name == "desktop") {
        // Four apps, the windows of those behind peeking out around Safari.
        addFileBrowser(scene);
        addTerminal(scene);
        addTextEditor(scene);
        // Safari comes last because each builder takes the front from the one before.
        addWebBrowser(scene, WebPage::store);
        // These are shifts from the builders' own places: Finder goes from 80, 70 to 20, 40,
        // Terminal from 260, 140 to 560, 440, TextEdit from 220, 110 to 410, 40, and Safari from
        // 160, 60 to 60, 80. The windows have to exist by now, as nothing moves for a missing key.
        moveWindows(scene, "finder", -60, -30);
        moveWindows(scene, "terminal", 300, 300);
        moveWindows(scene, "textedit", 190, -70);
        moveWindows(scene, "safari", -100, 20);
    } else {
        throw std::invalid_argument("no scene named " + name);
    }
    // Last, so that the Dock has tiles for the apps just added.
    redock(scene);
    return scene;
}

}  // namespace ToviSim::Library
