// The paste and keyboard-holder guards, the apps' records and liveness, the
// Dock's apps as entries and its preferences, on the simulated desktop.
#include <gtest/gtest.h>

#include <cerrno>

#include "ToviAX/Dock/DockList.h"
#include "ToviAct/Core/ProcessLiveness.h"
#include "ToviAct/Core/tests/ActDesk.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Action;
namespace P = ToviPlatform;
using Registry = ToviAX::AXElementRegistry;

ToviSim::Scene editScene() {
    auto scene = ToviSim::Scene::standard();
    auto& editor = scene.addApp(ToviSim::AppSpec::make("TextEdit", "com.apple.TextEdit", "editor"));
    editor.frontmost = true;
    auto& doc = editor.addWindow(ToviSim::WindowSpec::make("Login", P::makeRect(200, 120, 800, 600), "doc"));
    doc.add(ToviSim::NodeSpec::secureField("password").withFrame(P::makeRect(220, 160, 200, 24)).focusedNode());
    auto& edit = editor.menu("Edit");
    edit.add(ToviSim::NodeSpec::menuItem("Paste", "v").withKey("paste"));
    edit.add(ToviSim::NodeSpec::menuItem("Paste as Text", "v", P::CarbonModifier::controlKey).withKey("plain"));
    edit.add(ToviSim::NodeSpec::menuItem("Copy", "c").withKey("copy"));
    edit.add(ToviSim::NodeSpec::menuItem("Select All").withKey("all"));
    auto& mail = scene.addApp(ToviSim::AppSpec::make("Mail", "com.apple.mail", "mail"));
    mail.launchDate = P::Date{1000};
    mail.addWindow(ToviSim::WindowSpec::make("Inbox", P::makeRect(100, 100, 400, 300), "inbox"));
    auto& installed = scene.addApp(ToviSim::AppSpec::make("Maps", "com.apple.Maps", "maps"));
    installed.running = false;
    auto& self = scene.addApp(ToviSim::AppSpec::make("Lanternfly", "com.example.other", "tile"));
    self.running = false;
    scene.addDock({"Finder", "Mail", "Maps", "Lanternfly"});
    return scene;
}

TEST(Guards, WhatCountsAsAPaste) {
    struct Case {
        Action action;
        bool paste;
    };
    const Case cases[] = {
        {Action::Key{"cmd+v", 1}, true},
        {Action::Key{"command+V", 1}, true},
        {Action::Key{"cmd+shift+v", 1}, true},
        {Action::Key{"ctrl+v", 1}, false},
        {Action::Key{"v", 1}, false},
        {Action::Key{"cmd+c", 1}, false},
        {Action::Key{"not a combo+", 1}, false},
        {Action::HoldKey{"cmd+v", 200}, true},
        {Action::Menu{{"Edit", "Paste and Match Style"}, std::nullopt}, true},
        {Action::Menu{{"Edit", "PASTE"}, std::nullopt}, true},
        {Action::Menu{{"Paste", "Copy"}, std::nullopt}, false},
        {Action::Menu{{}, std::nullopt}, false},
        {Action::Type{"cmd+v", std::nullopt, false, false}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(MacActuator::isPasteKey(c.action), c.paste) << c.action.name();
}

TEST(Guards, PasteItemsOfAMenu) {
    ActDesk desk(editScene());
    EXPECT_TRUE(MacActuator::isPasteItem(desk.sim->axElement("paste")));
    EXPECT_FALSE(MacActuator::isPasteItem(desk.sim->axElement("plain")));  // no Command: the no-command bit
    EXPECT_FALSE(MacActuator::isPasteItem(desk.sim->axElement("copy")));
    EXPECT_FALSE(MacActuator::isPasteItem(desk.sim->axElement("all")));

    const auto editor = desk.pid("editor");
    Registry::shared().store(Registry::Snapshot{
        .observationID = 300,
        .pid = editor,
        .entries = {
            {1, Registry::Entry{.element = desk.sim->axElement("paste"), .role = "menuitem", .label = "Paste"}},
            {2, Registry::Entry{.element = desk.sim->axElement("copy"), .role = "menuitem", .label = "Copy"}},
            {3, Registry::Entry{.element = desk.sim->axElement("paste"), .role = "button", .label = "Paste"}}}});
    ToviCore::Observation look;
    look.id = 300;
    look.elements = {ToviCore::UIElementInfo{.id = 1, .role = "MenuItem", .label = "Paste"},
                     ToviCore::UIElementInfo{.id = 2, .role = "menuitem", .label = "Copy"},
                     ToviCore::UIElementInfo{.id = 3, .role = "button", .label = "Paste"}};
    const auto click = [](std::int64_t id) { return Action(Action::Click{ToviCore::Target::element(id)}); };
    EXPECT_TRUE(MacActuator::clicksPasteItem(click(1), &look));
    EXPECT_FALSE(MacActuator::clicksPasteItem(click(2), &look));
    EXPECT_FALSE(MacActuator::clicksPasteItem(click(3), &look));  // listed as a button
    EXPECT_FALSE(MacActuator::clicksPasteItem(click(9), &look));
    EXPECT_FALSE(MacActuator::clicksPasteItem(click(1), nullptr));
    EXPECT_FALSE(MacActuator::clicksPasteItem(Action::Click{ToviCore::Target::point(1, 1)}, &look));

    // A paste through perform is remembered, whatever the verb made of it.
    EXPECT_EQ(desk.actuator->lastPasteKeyMS(), -10000);
    desk.clock.advance(2);
    (void)desk.actuator->perform(click(1), &look, nullptr);
    EXPECT_EQ(desk.actuator->lastPasteKeyMS(), 12000);
}

TEST(Guards, KeyboardHoldersThatMustNeverBeTypedInto) {
    ActDesk desk(editScene());
    const auto editor = desk.pid("editor"), mail = desk.pid("mail");
    // The editor's focused secure field: off limits when the keys are meant for another process.
    EXPECT_TRUE(MacActuator::holderIsOffLimits(editor, mail));
    EXPECT_TRUE(MacActuator::holderIsOffLimits(editor, std::nullopt));
    EXPECT_FALSE(MacActuator::holderIsOffLimits(editor, editor));
    EXPECT_FALSE(MacActuator::holderIsOffLimits(mail, std::nullopt));

    // Keys of live elements: the pid, a colon and the element's hash; 0 when the pid cannot be read.
    const auto paste = desk.sim->axElement("paste");
    EXPECT_EQ(MacActuator::elementKey(paste), std::to_string(editor) + ":" + std::to_string(paste.hash()));
    EXPECT_EQ(MacActuator::elementKey(desk.sim->axElement("paste")), MacActuator::elementKey(paste));
    EXPECT_EQ(MacActuator::elementKey(P::Element{}), "0:0");  // no element: no pid
}

TEST(ProcessLiveness, WhetherAProcessIsStillThere) {
    ActDesk desk(editScene());
    const auto mail = desk.pid("mail");
    EXPECT_FALSE(ProcessLiveness::isAlive(0));
    EXPECT_FALSE(ProcessLiveness::isAlive(-3));
    EXPECT_TRUE(ProcessLiveness::isAlive(mail));
    EXPECT_TRUE(ProcessLiveness::isAlive(88));  // the window server: another user's (EPERM)
    EXPECT_FALSE(ProcessLiveness::isAlive(4242));
    EXPECT_EQ(ProcessLiveness::app(mail)->localizedName, "Mail");
    EXPECT_FALSE(ProcessLiveness::app(88));  // alive, but no application
    EXPECT_FALSE(ProcessLiveness::app(0));

    EXPECT_EQ(ProcessLiveness::liveInstance("com.apple.mail", std::nullopt)->pid, mail);
    EXPECT_EQ(ProcessLiveness::liveInstance("com.example.none", "/Applications/Mail.app/")->pid, mail);
    EXPECT_FALSE(ProcessLiveness::liveInstance("com.apple.Maps", std::nullopt));  // installed, not running
    EXPECT_FALSE(ProcessLiveness::liveInstance(std::nullopt, std::nullopt));

    desk.sim->apply(ToviSim::Effect::quitApp("mail"));
    EXPECT_FALSE(ProcessLiveness::isAlive(mail));
    EXPECT_FALSE(ProcessLiveness::app(mail));
    EXPECT_FALSE(ProcessLiveness::liveInstance("com.apple.mail", std::nullopt));
}

TEST(ProcessLiveness, TheInstanceMeant) {
    using I = AppInstance;
    const P::Date early{100}, late{200};
    EXPECT_EQ(ProcessLiveness::pick({I{1, false, true, early}, I{2, false, true, late}}), 2);
    EXPECT_EQ(ProcessLiveness::pick({I{1, false, true, early}, I{2, true, true, late}}), 1);
    EXPECT_EQ(ProcessLiveness::pick({I{1, false, true, std::nullopt}, I{2, false, true, early}}), 2);
    EXPECT_EQ(ProcessLiveness::pick({I{1, false, true, std::nullopt}, I{2, false, true, std::nullopt}}), 1);
    EXPECT_EQ(ProcessLiveness::pick({I{1, false, true, late}, I{2, false, true, late}}), 1);
    EXPECT_FALSE(ProcessLiveness::pick({}));
    EXPECT_FALSE(ProcessLiveness::pick({I{1, true, true, late}, I{2, false, false, late}}));
}

TEST(DockApps, EntriesOfTheDocksApps) {
    ActDesk desk(editScene());
    ToviAX::DockList dock;  // fresh caches for this desktop
    const auto mail = MacActuator::dockEntry("mail", dock);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->name, "Mail");
    EXPECT_EQ(mail->pid, desk.pid("mail"));
    EXPECT_EQ(mail->bundleID, "com.apple.mail");
    EXPECT_FALSE(mail->isHelper);
    const auto maps = MacActuator::dockEntry(" Maps ", dock);
    ASSERT_TRUE(maps);
    EXPECT_FALSE(maps->pid);  // kept in the Dock, not running
    EXPECT_EQ(maps->path, "/Applications/Maps.app");
    EXPECT_FALSE(MacActuator::dockEntry("Lanternfly", dock));  // the program's own tile
    EXPECT_FALSE(MacActuator::dockEntry("Calendar", dock));
    EXPECT_TRUE(MacActuator::isTovi(AppEntry{.name = "tovi"}));
    EXPECT_TRUE(MacActuator::isTovi(AppEntry{.name = "Other", .pid = ActDesk::ownPID}));
    EXPECT_TRUE(MacActuator::isTovi(AppEntry{.name = "Other", .bundleID = "com.lanternfly.app"}));
    EXPECT_FALSE(MacActuator::isTovi(AppEntry{.name = "Mail", .bundleID = "com.apple.mail"}));
}

TEST(DockApps, ThePreferencesAreReadAgainAfterASecond) {
    ActDesk desk(editScene());
    auto& prefs = P::desktop().preferences();
    EXPECT_EQ(desk.actuator->dockPrefs(), DockTile::Prefs{});
    (void)prefs.setValue("orientation", P::PlistValue("left"), "com.apple.dock");
    (void)prefs.setValue("tilesize", P::PlistValue(std::int64_t{48}), "com.apple.dock");
    (void)prefs.setValue("largesize", P::PlistValue("big"), "com.apple.dock");  // another type: the default
    (void)prefs.setValue("magnification", P::PlistValue(true), "com.apple.dock");
    EXPECT_EQ(desk.actuator->dockPrefs(), DockTile::Prefs{});  // kept for 1000 ms
    desk.clock.advance(1);
    const auto read = desk.actuator->dockPrefs();
    EXPECT_EQ(read.orientation, "left");
    EXPECT_EQ(read.tileSize, 48);
    EXPECT_EQ(read.largeSize, 128);
    EXPECT_TRUE(read.magnification);
    EXPECT_FALSE(read.autohide);
}

TEST(DockApps, WhatIsOnTheDocksBar) {
    ActDesk desk(editScene());
    const auto finder = desk.actuator->dockHit(ToviCore::Point{30, 865});
    ASSERT_TRUE(finder);
    EXPECT_EQ(finder->tile, DockTile::app("Finder"));
    EXPECT_EQ(finder->element, desk.sim->axElement("dock.Finder"));
    const auto between = desk.actuator->dockHit(ToviCore::Point{1000, 865});
    ASSERT_TRUE(between);
    EXPECT_EQ(between->tile, DockTile::other());                     // the list itself
    EXPECT_FALSE(desk.actuator->dockHit(ToviCore::Point{30, 500}));  // above the band
    // A Dock that cannot be found puts nothing on the Dock.
    desk.sim->apply(ToviSim::Effect::quitApp("dock"));
    EXPECT_FALSE(desk.actuator->dockHit(ToviCore::Point{30, 865}));
}

}  // namespace
}  // namespace ToviAct
