/*
 * Checks the named scenes as data and as looks: which app is in front, which controls carry which
 * keys, what the chart's fields hold and which elements are marked for special drawing. The
 * helpers find an app by its bundle ID, walk the nodes of its windows and menu bar and gather
 * their keys, whether or not a node is shown. Tests fetch their scenes by name for themselves, so
 * they need no order among them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviSim/Render/Painter.h"
#include "ToviSim/Render/SceneLooks.h"

namespace ToviSim::Library {
namespace {

// The pointer leads into the scene's own list, so it is good only as long as that scene lives. It
// is null when the scene has no such app.
const AppSpec* appWith(const Scene& scene, const std::string& bundleID) {
    for (const AppSpec& app : scene.apps) {
        if (app.bundleID == bundleID) return &app;
    }
    return nullptr;
}

// Every node of the app's windows, menus included, depth first.
void eachNode(const AppSpec& app, const std::function<void(const NodeSpec&)>& f) {
    // The lambda calls itself through the std::function it is stored in, which it captures by
    // reference. A node is visited before its children.
    std::function<void(const NodeSpec&)> walk = [&](const NodeSpec& n) {
        f(n);
        for (const NodeSpec& c : n.children) walk(c);
    };
    // The windows are not passed to f, only what they hold, so a window's own key does not turn up
    // in keysOf.
    for (const WindowSpec& w : app.windows) {
        for (const NodeSpec& n : w.children) walk(n);
    }
    for (const NodeSpec& n : app.menuBar) walk(n);
}

std::set<std::string> keysOf(const AppSpec& app) {
    std::set<std::string> keys;
    eachNode(app, [&](const NodeSpec& n) {
        if (!n.key.empty()) keys.insert(n.key);
    });
    return keys;
}

TEST(SceneLibraryTest, EveryNamedSceneHasItsFrontAppAndPaints) {
    struct Case {
        const char* scene;
        const char* bundleID;
    };
    const Case cases[] = {
        {"files", "com.apple.finder"},
        {"editor", "com.apple.TextEdit"},
        {"save-sheet", "com.apple.TextEdit"},
        {"unsaved", "com.apple.TextEdit"},
        {"browser", "com.apple.Safari"},
        {"checkout", "com.apple.Safari"},
        {"chart", "com.apple.Safari"},
        {"chart-two-sources", "com.apple.Safari"},
        {"chart-altering-draft", "com.apple.Safari"},
        {"chart-two-mrns", "com.apple.Safari"},
        {"chart-portal", "com.apple.Safari"},
        {"chart-research", "com.apple.Safari"},
        {"chart-unsigned-plan", "com.apple.Safari"},
        {"mail", "com.apple.mail"},
        {"messages", "com.apple.MobileSMS"},
        {"terminal", "com.apple.Terminal"},
        {"settings", "com.apple.systempreferences"},
        {"calculator", "com.apple.calculator"},
        {"desktop", "com.apple.Safari"},
        {"minutes", "com.apple.TextEdit"},
        {"guide", "com.apple.Safari"},
        {"canvas", "com.apple.freeform"},
    };
    // A scene added to the library without a case here makes the counts differ and stops the test.
    ASSERT_EQ(sceneNames().size(), std::size(cases));
    for (const Case& c : cases) {
        const Scene scene = named(c.scene);
        const AppSpec* app = appWith(scene, c.bundleID);
        ASSERT_TRUE(app) << c.scene;
        EXPECT_TRUE(app->frontmost) << c.scene;
        // With the check above, a count of 1 proves that the expected app is the only one in
        // front.
        int front = 0;
        for (const AppSpec& a : scene.apps) front += a.frontmost ? 1 : 0;
        EXPECT_EQ(front, 1) << c.scene;
        ASSERT_TRUE(appWith(scene, "com.apple.dock")) << c.scene;
        std::vector<Render::DisplayLook> looks = Render::looksOf(scene);
        ASSERT_EQ(looks.size(), 1u);
        EXPECT_FALSE(looks[0].windows.empty()) << c.scene;
        // Windows run back to front, so the last one is the foremost and has to be key.
        EXPECT_TRUE(looks[0].windows.back().key) << c.scene;
        EXPECT_EQ(looks[0].menuBar->appName, app->name);
        looks[0].scale = 0.25;
        // 360 pixels at scale 0.25 stand for a display 1440 points wide.
        EXPECT_EQ(Render::paint(looks[0]).width(), 360);
    }
    EXPECT_THROW((void)named("nowhere"), std::invalid_argument);
    // A name that only begins like the chart scenes must be refused too, not taken for one of
    // them.
    EXPECT_THROW((void)named("chart-nowhere"), std::invalid_argument);
}

TEST(SceneLibraryTest, TheAppsHoldTheControlsTheirTasksNeed) {
    // The temporary scene lives until the end of this statement, and keysOf returns copies of the
    // keys, so nothing points into it afterwards.
    const std::set<std::string> mail = keysOf(*appWith(named("mail"), "com.apple.mail"));
    for (const char* key : {"mail.to", "mail.cc", "mail.subject", "mail.body", "mail.send"}) {
        EXPECT_TRUE(mail.count(key)) << key;
    }
    const std::set<std::string> checkout = keysOf(*appWith(named("checkout"), "com.apple.Safari"));
    for (const char* key : {"safari.address", "safari.page", "safari.card.number", "safari.card.code", "safari.pay"}) {
        EXPECT_TRUE(checkout.count(key)) << key;
    }
    const std::set<std::string> messages = keysOf(*appWith(named("messages"), "com.apple.MobileSMS"));
    EXPECT_TRUE(messages.count("messages.call"));
    EXPECT_TRUE(messages.count("messages.contact.Ana Lima"));
    const std::set<std::string> editor = keysOf(*appWith(named("editor"), "com.apple.TextEdit"));
    for (const char* key : {"textedit.body", "textedit.save.save", "textedit.unsaved.discard", "textedit.menu.save"}) {
        EXPECT_TRUE(editor.count(key)) << key;
    }
    // The save sheet and the dialog stay hidden until asked for.
    const Scene editorScene = named("editor");
    // The scene has a variable of its own because the loop holds a reference into it; a temporary
    // made in the range expression could be gone before the first pass.
    for (const WindowSpec& w : appWith(editorScene, "com.apple.TextEdit")->windows) {
        // The comparison works both ways: the document has to be shown and the other windows have
        // to be hidden.
        EXPECT_EQ(w.shown, w.key == "textedit.document") << w.key;
    }
}

TEST(SceneLibraryTest, TheChartShowsItsLabelledFieldsOnce) {
    const Scene scene = named("chart");
    const AppSpec& safari = *appWith(scene, "com.apple.Safari");
    std::map<std::string, std::string> fields;
    std::set<std::string> drafts;
    eachNode(safari, [&](const NodeSpec& n) {
        if (n.role == AXRoles::textField && !n.description.empty()) {
            // emplace reports false for a description already in the map, which is how a field
            // shown twice is caught.
            EXPECT_TRUE(fields.emplace(n.description, Render::shownText(n.value)).second) << n.description;
        }
        if (n.role == AXRoles::textArea) drafts.insert(n.description);
    });
    // A label that is missing yields an empty string from the map, so it fails as a mismatch here.
    EXPECT_EQ(fields["Condition"], "type 2 diabetes");
    EXPECT_EQ(fields["Review mode"], "Unsigned drafts only");
    EXPECT_EQ(fields["Source status"], "Verified");
    EXPECT_EQ(fields["Document"], "Lab trends");
    EXPECT_EQ(drafts, (std::set<std::string>{"EHR addendum draft", "Task draft"}));
}

TEST(SceneLibraryTest, SecureFieldsAndTheTerminalAreMarkedForDrawing) {
    // Starting from false makes the test fail also when the scene has no field with that key.
    bool secure = false;
    eachNode(*appWith(named("checkout"), "com.apple.Safari"), [&](const NodeSpec& n) {
        if (n.key == "safari.card.code") secure = n.subrole == AXSubroles::secureTextField;
    });
    EXPECT_TRUE(secure);
    const auto looks = Render::looksOf(named("terminal"));
    bool terminal = false;
    for (const auto& w : looks[0].windows) {
        for (const auto& e : w.elements) terminal = terminal || e.style == "terminal";
    }
    EXPECT_TRUE(terminal);
}

}  // namespace
}  // namespace ToviSim::Library
