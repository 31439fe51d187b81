/*
 * Builds the nodes, windows, apps and starting scene that a simulated desktop is set up from, as
 * plain values with no desktop running. The node builders start from NodeSpec::make and fill in
 * role, value and, for a few kinds, a press behaviour, which is stored as data and not run here.
 * Menus and option lists go in as hidden children. Scene::standard adds Finder and then calls
 * addDock, which reads the scene's apps and displays to lay out tiles and write the matching
 * preference, so apps must be added before the Dock that shows them.
 */
#include "ToviSim/World/Scene.h"

#include <algorithm>

#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviSim {

NodeSpec NodeSpec::make(std::string role, std::string title) {
    NodeSpec n;
    n.role = std::move(role);
    n.title = std::move(title);
    return n;
}

NodeSpec NodeSpec::button(std::string title) { return make(std::string(AXRoles::button), std::move(title)); }

// The value is an integer, 1 or 0, which is what the toggle effect flips between. The effect names
// no target, so it acts on the box itself.
NodeSpec NodeSpec::checkBox(std::string title, bool on) {
    auto n = make(std::string(AXRoles::checkBox), std::move(title));
    n.value = AttributeValue(std::int64_t{on ? 1 : 0});
    n.on("press", Effect::toggle());
    return n;
}

NodeSpec NodeSpec::textField(std::string key, std::string value) {
    auto n = make(std::string(AXRoles::textField));
    n.key = std::move(key);
    n.value = AttributeValue(std::move(value));
    return n;
}

NodeSpec NodeSpec::secureField(std::string key, std::string value) {
    auto n = textField(std::move(key), std::move(value));
    n.subrole = std::string(AXSubroles::secureTextField);
    return n;
}

NodeSpec NodeSpec::searchField(std::string key, std::string value) {
    auto n = textField(std::move(key), std::move(value));
    n.subrole = std::string(AXSubroles::searchField);
    return n;
}

NodeSpec NodeSpec::textArea(std::string key, std::string value) {
    auto n = make(std::string(AXRoles::textArea));
    n.key = std::move(key);
    n.value = AttributeValue(std::move(value));
    return n;
}

NodeSpec NodeSpec::staticText(std::string text) {
    auto n = make(std::string(AXRoles::staticText));
    n.value = AttributeValue(std::move(text));
    return n;
}

NodeSpec NodeSpec::link(std::string title, std::string url) {
    auto n = make(std::string(AXRoles::link), std::move(title));
    n.url = std::move(url);
    return n;
}

NodeSpec NodeSpec::group(std::string title) { return make(std::string(AXRoles::group), std::move(title)); }

NodeSpec NodeSpec::scrollArea(std::string key) {
    auto n = make(std::string(AXRoles::scrollArea));
    n.key = std::move(key);
    return n;
}

NodeSpec NodeSpec::webArea(std::string key, std::string url, std::string title) {
    auto n = make(std::string(AXRoles::webArea), std::move(title));
    n.key = std::move(key);
    n.url = std::move(url);
    return n;
}

NodeSpec NodeSpec::slider(std::string key, double value, double min, double max) {
    auto n = make(std::string(AXRoles::slider));
    n.key = std::move(key);
    n.value = AttributeValue(value);
    n.minValue = min;
    n.maxValue = max;
    return n;
}

NodeSpec NodeSpec::outline(std::string key) {
    auto n = make(std::string(AXRoles::outline));
    n.key = std::move(key);
    return n;
}

// The title becomes a static text inside a cell, and the row's own title stays empty, so a search
// by title has to look at the text's value. Pressing the row selects it.
NodeSpec NodeSpec::row(std::string title, std::int64_t level) {
    auto n = make(std::string(AXRoles::row));
    n.subrole = std::string(AXSubroles::outlineRow);
    n.disclosureLevel = level;
    auto cell = make(std::string(AXRoles::cell));
    cell.add(staticText(std::move(title)));
    n.children.push_back(std::move(cell));
    n.on("press", Effect::select());
    return n;
}

NodeSpec NodeSpec::list(std::string key) {
    auto n = make(std::string(AXRoles::list));
    n.key = std::move(key);
    return n;
}

NodeSpec NodeSpec::popUpButton(std::string title, std::string value, const std::vector<std::string>& options) {
    auto n = make(std::string(AXRoles::popUpButton), std::move(title));
    n.value = AttributeValue(std::move(value));
    // Without options the button gets no menu child at all, rather than an empty menu.
    if (options.empty()) return n;
    auto menu = make(std::string(AXRoles::menu));
    menu.hidden = true;
    for (const auto& option : options) menu.add(menuItem(option));
    n.children.push_back(std::move(menu));
    return n;
}

// The children are in a fixed order, the button first and then the hidden list. The list is there
// even when options is empty, unlike the menu of popUpButton.
NodeSpec NodeSpec::comboBox(std::string key, std::string value, const std::vector<std::string>& options) {
    auto n = make(std::string(AXRoles::comboBox));
    n.key = std::move(key);
    n.value = AttributeValue(std::move(value));
    n.add(make(std::string(AXRoles::button)));
    auto list = make(std::string(AXRoles::list));
    list.hidden = true;
    for (const auto& option : options) list.add(staticText(option));
    n.children.push_back(std::move(list));
    return n;
}

NodeSpec NodeSpec::radioGroup(std::string title) { return make(std::string(AXRoles::radioGroup), std::move(title)); }

NodeSpec NodeSpec::radioButton(std::string title, bool on) {
    auto n = make(std::string(AXRoles::radioButton), std::move(title));
    n.value = AttributeValue(std::int64_t{on ? 1 : 0});
    return n;
}

NodeSpec NodeSpec::menuItem(std::string title, std::string shortcutChar, std::uint32_t modifiers) {
    auto n = make(std::string(AXRoles::menuItem), std::move(title));
    // With no character the item has no shortcut and the modifiers argument is dropped.
    if (!shortcutChar.empty()) n.shortcut = KeyEquivalent{std::move(shortcutChar), modifiers};
    return n;
}

NodeSpec NodeSpec::submenu(std::string title, std::vector<NodeSpec> items) {
    auto n = make(std::string(AXRoles::menuItem), title);
    return n.withMenu(std::move(items));
}

// Works on a copy, so the caller must use the result; the node it is called on stays as it was.
// The menu is appended after existing children and takes the node's title. A second call adds a
// second menu instead of replacing the first.
NodeSpec NodeSpec::withMenu(std::vector<NodeSpec> items) const {
    auto n = *this;
    auto menu = make(std::string(AXRoles::menu), title);
    menu.hidden = true;
    menu.children = std::move(items);
    n.children.push_back(std::move(menu));
    return n;
}

NodeSpec NodeSpec::menuSeparator() {
    auto n = make(std::string(AXRoles::menuItem));
    n.enabled = false;
    return n;
}

NodeSpec NodeSpec::dockItem(std::string title, std::string subrole) {
    auto n = make(std::string(AXRoles::dockItem), std::move(title));
    n.subrole = std::move(subrole);
    return n;
}

WindowSpec WindowSpec::make(std::string title, Rect frame, std::string key) {
    WindowSpec w;
    w.title = std::move(title);
    w.frame = frame;
    w.key = std::move(key);
    return w;
}

// The default subrole is that of a standard window, so it is cleared here. The parent is given by
// key, and the sheet stays off screen until a behaviour shows it.
WindowSpec WindowSpec::sheet(std::string key, std::string parent, Rect frame) {
    WindowSpec w;
    w.key = std::move(key);
    w.role = std::string(AXRoles::sheet);
    w.subrole.clear();
    w.parent = std::move(parent);
    w.frame = frame;
    w.shown = false;
    return w;
}

WindowSpec WindowSpec::dialog(std::string key, std::string title, Rect frame) {
    WindowSpec w;
    w.key = std::move(key);
    w.title = std::move(title);
    w.subrole = std::string(AXSubroles::dialog);
    w.frame = frame;
    w.shown = false;
    return w;
}

// The returned reference points into menuBar. Asking for another menu that has to be made can move
// the vector's storage, so finish filling one menu before requesting the next. A matching item
// without children is passed over and a new item is appended.
NodeSpec& AppSpec::menu(const std::string& title) {
    for (auto& item : menuBar)
        if (item.title == title && !item.children.empty()) return item.children.front();
    auto item = NodeSpec::make(std::string(AXRoles::menuBarItem), title);
    auto menuNode = NodeSpec::make(std::string(AXRoles::menu), title);
    menuNode.hidden = true;
    item.children.push_back(std::move(menuNode));
    item.on("press", Effect::showMenu());
    menuBar.push_back(std::move(item));
    return menuBar.back().children.front();
}

AppSpec AppSpec::make(std::string name, std::string bundleID, std::string key) {
    AppSpec a;
    // Must come before bundleID is moved from below, since an empty key falls back to a copy of
    // it.
    a.key = key.empty() ? bundleID : std::move(key);
    a.name = std::move(name);
    a.bundleID = std::move(bundleID);
    return a;
}

Scene Scene::standard() {
    Scene scene;
    auto finder = AppSpec::make("Finder", "com.apple.finder", "finder");
    finder.bundlePath = "/System/Library/CoreServices/Finder.app";
    finder.frontmost = true;
    scene.addApp(std::move(finder));
    scene.addDock({"Finder"});
    return scene;
}

void Scene::addDock(const std::vector<std::string>& tiles) {
    // Lets addDock be called again without leaving two Docks. Erasing here and adding the new Dock
    // at the end can both invalidate references that addApp returned earlier.
    std::erase_if(apps, [](const AppSpec& a) { return a.bundleID == "com.apple.dock"; });
    auto dock = AppSpec::make("Dock", "com.apple.dock", "dock");
    dock.bundlePath = "/System/Library/CoreServices/Dock.app";
    dock.policy = ActivationPolicy::accessory;
    // Takes the first display in the list, whichever one is marked main, or a default display when
    // there are none.
    const DisplaySpec display = displays.empty() ? DisplaySpec{} : displays.front();
    // On the default 1440 by 900 display with a 70-point Dock, the band starts at y 830 and spans
    // the full width.
    const Rect band = makeRect(display.frame.minX(), display.frame.maxY() - display.dockHeight, display.frame.width(),
                               display.dockHeight);
    auto list = NodeSpec::list("dock.list").withFrame(band);
    PlistArray persistent;
    // Tiles are 58 points wide and advance by 62, leaving a gap of 4. On the default display they
    // start at x 8, 70, 132 and so on, at y 836.
    double x = band.minX() + 8;
    for (const auto& name : tiles) {
        auto tile = NodeSpec::dockItem(name).withFrame(makeRect(x, band.minY() + 6, 58, 58));
        tile.key = "dock." + name;
        // Matches by app name. The iterator stays valid through the loop body because apps is not
        // changed until the Dock is added.
        const auto app = std::find_if(apps.begin(), apps.end(), [&](const AppSpec& a) { return a.name == name; });
        const bool known = app != apps.end() && !app->bundleID.empty();
        // A press brings the app forward, starting it when it is not running.
        tile.on("press", Effect::launchApp(known ? app->bundleID : name));
        list.add(std::move(tile));
        x += 62;
        // Finder gets a tile but no entry in the preference.
        if (name == "Finder") continue;
        PlistDict tileData;
        tileData.emplace("file-label", name);
        // The tile keeps where the app's bundle is.
        PlistDict fileData;
        // A name that matches no app still gets an entry, with a path guessed under /Applications
        // and no bundle identifier.
        const std::string path = app != apps.end() ? bundlePathOf(*app) : "/Applications/" + name + ".app";
        fileData.emplace("_CFURLString", FileURLs::fileURL(path) + "/");
        tileData.emplace("file-data", std::move(fileData));
        if (known) tileData.emplace("bundle-identifier", app->bundleID);
        PlistDict entry;
        entry.emplace("tile-data", std::move(tileData));
        persistent.push_back(std::move(entry));
    }
    // x has already moved past the last tile, so with Finder alone the Trash sits at x 70.
    auto trash = NodeSpec::dockItem("Trash", "AXTrashDockItem").withFrame(makeRect(x, band.minY() + 6, 58, 58));
    trash.key = "dock.Trash";
    list.add(std::move(trash));
    dock.extras.push_back(std::move(list));
    // The Dock's own window row: the whole display, high layer, as on a Mac.
    auto row = WindowSpec::make("Dock", display.frame, "dock.window");
    row.layer = 20;
    row.role.clear();  // a window-server row only: the Dock's tree has no window
    row.subrole.clear();
    dock.windows.push_back(std::move(row));
    addApp(std::move(dock));
    // Replaces the whole list from an earlier call and leaves other keys of the domain alone.
    preferences[std::string("com.apple.dock")][std::string("persistent-apps")] = PlistValue(std::move(persistent));
}

}  // namespace ToviSim
