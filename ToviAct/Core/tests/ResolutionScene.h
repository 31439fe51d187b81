/*
 * Builds two simulated desktops as plain scene values, which a test hands to its desk as they are
 * or extends first with more apps and windows. Frames are in one space shared by the displays, so
 * the display to the left has negative x. The short keys such as "mail", "reply" and "rowA" are
 * the handles by which tests find processes and elements, so renaming one breaks the lookups.
 */
#pragma once
// The scene of the target tests: Mail in front with a button and rows of
// messages, Notes behind it, a second display, and the Dock.
#include <string>

#include "ToviSim/World/Scene.h"

namespace ToviAct::Testing {

// A row whose text can change (its static text is keyed `key`.text).
inline ToviSim::NodeSpec textRow(const std::string& key, const std::string& text, double y) {
    auto row = ToviSim::NodeSpec::make("AXRow");
    row.subrole = "AXOutlineRow";
    row.key = key;
    row.disclosureLevel = 0;
    // The cell fills the row, but the text ends at x 624 while the row runs on to 720: a point at
    // x 700 is in the row and not on its text.
    row.frame = ToviPlatform::makeRect(120, y, 600, 26);
    auto cell = ToviSim::NodeSpec::make("AXCell").withFrame(ToviPlatform::makeRect(120, y, 600, 26));
    cell.add(
        ToviSim::NodeSpec::staticText(text).withKey(key + ".text").withFrame(ToviPlatform::makeRect(124, y, 500, 26)));
    row.add(std::move(cell));
    return row;
}

inline ToviSim::Scene mailScene() {
    auto scene = ToviSim::Scene::standard();
    scene.displays.push_back(
        ToviSim::DisplaySpec{.id = 2, .frame = ToviPlatform::makeRect(-1280, 0, 1280, 800), .main = false});
    auto& mail = scene.addApp(ToviSim::AppSpec::make("Mail", "com.apple.mail", "mail"));
    mail.frontmost = true;
    auto& inbox =
        mail.addWindow(ToviSim::WindowSpec::make("Inbox", ToviPlatform::makeRect(100, 100, 700, 500), "inbox"));
    inbox.number = 412;
    // Pressing Reply writes "replied" into the "status" field below, which starts empty, so a test
    // can see whether a press really arrived.
    inbox.add(ToviSim::NodeSpec::button("Reply")
                  .withKey("reply")
                  .withFrame(ToviPlatform::makeRect(120, 140, 60, 24))
                  .on("press", ToviSim::Effect::setValue("status", ToviPlatform::AttributeValue("replied"))));
    inbox.add(ToviSim::NodeSpec::textField("status", "").withFrame(ToviPlatform::makeRect(200, 140, 120, 24)));
    auto list = ToviSim::NodeSpec::outline("messages").withFrame(ToviPlatform::makeRect(110, 190, 680, 300));
    list.add(textRow("rowA", "Alpha report", 200));
    list.add(textRow("rowB", "Beta report", 230));
    list.add(textRow("rowC", "Gamma report", 260));
    // These two rows differ only in the size reading, while "Report | 12 KB" shares its size but
    // not its name.
    list.add(textRow("size1", "Mail | 12 KB", 290));
    list.add(textRow("size2", "Mail | 14 KB", 320));
    list.add(textRow("unique", "Report | 12 KB", 350));
    inbox.add(std::move(list));
    // Elements whose own account of their frame is odd.
    auto edge = ToviSim::NodeSpec::button("Edge").withKey("edge").withFrame(ToviPlatform::makeRect(600, 140, 50, 20));
    // Reports x 601 for a frame at 600; Off below disagrees by 2 points instead of 1.
    edge.attributes["AXPosition"] = ToviPlatform::Point{601, 140};
    inbox.add(std::move(edge));
    auto off = ToviSim::NodeSpec::button("Off").withKey("off").withFrame(ToviPlatform::makeRect(680, 140, 50, 20));
    off.attributes["AXPosition"] = ToviPlatform::Point{682, 140};
    inbox.add(std::move(off));
    auto flat = ToviSim::NodeSpec::button("Flat").withKey("flat").withFrame(ToviPlatform::makeRect(200, 560, 50, 20));
    // Reports a height of zero although the frame is 20 high.
    flat.attributes["AXSize"] = ToviPlatform::Size{50, 0};
    inbox.add(std::move(flat));
    auto nowhere =
        ToviSim::NodeSpec::button("Nowhere").withKey("nowhere").withFrame(ToviPlatform::makeRect(300, 560, 50, 20));
    nowhere.unsupported.insert("AXPosition");
    inbox.add(std::move(nowhere));
    inbox.add(ToviSim::NodeSpec::button("Wide").withKey("wide").withFrame(ToviPlatform::makeRect(700, 450, 200, 24)));
    auto& notes = scene.addApp(ToviSim::AppSpec::make("Notes", "com.apple.Notes", "notes"));
    auto& todo = notes.addWindow(ToviSim::WindowSpec::make("Todo", ToviPlatform::makeRect(400, 120, 500, 400), "todo"));
    todo.number = 500;
    // Add lies inside Inbox's frame too, so it is covered while Mail is in front.
    todo.add(ToviSim::NodeSpec::button("Add").withKey("add").withFrame(ToviPlatform::makeRect(420, 160, 60, 24)));
    scene.addDock({"Finder", "Mail", "Notes"});
    return scene;
}

// Mail with its only window on the second display, left of the main one.
inline ToviSim::Scene secondDisplayScene() {
    auto scene = ToviSim::Scene::standard();
    scene.displays.push_back(
        ToviSim::DisplaySpec{.id = 2, .frame = ToviPlatform::makeRect(-1280, 0, 1280, 800), .scale = 1, .main = false});
    auto& mail = scene.addApp(ToviSim::AppSpec::make("Mail", "com.apple.mail", "mail"));
    mail.frontmost = true;
    // Spans x -1000 to -400, wholly on the second display.
    auto& archive =
        mail.addWindow(ToviSim::WindowSpec::make("Archive", ToviPlatform::makeRect(-1000, 100, 600, 400), "archive"));
    archive.add(
        ToviSim::NodeSpec::button("Restore").withKey("restore").withFrame(ToviPlatform::makeRect(-980, 140, 80, 24)));
    return scene;
}

}  // namespace ToviAct::Testing
