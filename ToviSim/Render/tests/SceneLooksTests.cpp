/*
 * Turns scenes into looks and checks what the painter is told: the selection, the order of the
 * windows, the menu bar with its open menu, and the fingerprint of a display. The scenes come from
 * the library or from a helper that puts one app with a single text field in front. Tests change a
 * copy of a scene or of its looks and compare the result with the untouched one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviSim/Render/Painter.h"
#include "ToviSim/Render/SceneLooks.h"

namespace ToviSim::Render {
namespace {

// Gives the first element with that value, going from the back window to the front, or null. The
// pointer leads into looks, which has to outlive it.
const ElementLook* lookFor(const std::vector<DisplayLook>& looks, const std::string& value) {
    for (const DisplayLook& d : looks) {
        for (const WindowLook& w : d.windows) {
            for (const ElementLook& e : w.elements) {
                if (e.value == value) return &e;
            }
        }
    }
    return nullptr;
}

Scene fieldScene(std::optional<TextRange> selection) {
    Scene scene = Scene::standard();
    AppSpec& notes = scene.addApp(AppSpec::make("Notes", "com.apple.Notes", "notes"));
    // Apps are told apart by address, which works because notes refers to the element inside
    // scene.apps and not to a copy.
    for (AppSpec& a : scene.apps) a.frontmost = &a == &notes;
    WindowSpec& w = notes.addWindow(WindowSpec::make("Notes", makeRect(100, 100, 400, 300), "notes.window"));
    NodeSpec field =
        NodeSpec::textField("notes.field", "été 2026").withFrame(makeRect(120, 150, 300, 26)).focusedNode();
    if (selection) field.attributes[std::string(AXAttr::selectedTextRange)] = AttributeValue(*selection);
    w.add(field);
    return scene;
}

TEST(SceneLooksTest, TheSelectionIsCountedInUTF16AndDrawn) {
    const auto looks = looksOf(fieldScene(TextRange{0, 3}));
    const ElementLook* field = lookFor(looks, "été 2026");
    ASSERT_TRUE(field);
    ASSERT_TRUE(field->selection);
    // The look counts in bytes: the accented letters take one UTF-16 unit but two bytes, so 3
    // units become 2 + 1 + 2 = 5.
    EXPECT_EQ(field->selection->first, 0u);
    EXPECT_EQ(field->selection->second, 5u);  // "été" is five UTF-8 bytes
    EXPECT_TRUE(field->focused);
    EXPECT_GT(paint(looks[0]).differingPixels(paint(looksOf(fieldScene(std::nullopt))[0])), 200);
}

TEST(SceneLooksTest, TheFrontAppsWindowIsKeyAndHasTheMenuBar) {
    const auto looks = looksOf(Library::named("save-sheet"));
    ASSERT_EQ(looks.size(), 1u);
    ASSERT_TRUE(looks[0].menuBar);
    EXPECT_EQ(looks[0].menuBar->appName, "TextEdit");
    EXPECT_EQ(looks[0].menuBar->titles.front().title, "File");
    ASSERT_EQ(looks[0].windows.size(), 2u);
    EXPECT_TRUE(looks[0].windows.back().sheet);  // the sheet in front of its document
    EXPECT_TRUE(looks[0].windows.back().key);
    EXPECT_FALSE(looks[0].windows.front().sheet);
    EXPECT_FALSE(looks[0].dock.empty());
    ASSERT_TRUE(looks[0].pointer);
    // An explicit order puts the document in front.
    const auto reordered =
        looksOf(Library::named("save-sheet"), {.frontToBack = {"textedit.document", "textedit.save"}});
    // frontToBack names the foremost window first, while windows ends with it, so the document is
    // now at the back of the vector.
    EXPECT_FALSE(reordered[0].windows.back().sheet);
}

TEST(SceneLooksTest, TheAppMenuIsTheBoldNameNotATitle) {
    Scene scene = Library::named("calculator");
    for (AppSpec& app : scene.apps) {
        if (app.bundleID != "com.apple.calculator") continue;
        // This reference is used up before the rotate below, which moves the bar's last menu to
        // the front and so shifts the elements under it.
        NodeSpec& own = app.menu("Calculator");
        own.add(NodeSpec::menuItem("About Calculator"));
        own.hidden = false;  // shown open
        // The app's menu comes first in the bar.
        std::rotate(app.menuBar.begin(), app.menuBar.end() - 1, app.menuBar.end());
    }
    const auto looks = looksOf(scene);
    ASSERT_TRUE(looks[0].menuBar);
    for (const MenuTitleLook& t : looks[0].menuBar->titles) EXPECT_NE(t.title, "Calculator");
    // Index 0 is the app's bold name, since the titles do not include it.
    EXPECT_EQ(looks[0].menuBar->openTitle, std::optional<std::size_t>(0));
    ASSERT_EQ(looks[0].menus.size(), 1u);
    EXPECT_EQ(looks[0].menus[0].items.front().title, "About Calculator");
}

TEST(SceneLooksTest, FingerprintsChangeWithWhatIsDrawnOnly) {
    const Scene scene = Library::named("checkout");
    const auto a = looksOf(scene);
    // Two separate conversions of one scene must agree, so the fingerprint can rest only on
    // content.
    EXPECT_EQ(fingerprint(a[0]), fingerprint(looksOf(scene)[0]));
    Scene moved = scene;
    moved.cursor = {10, 10};
    EXPECT_NE(fingerprint(a[0]), fingerprint(looksOf(moved)[0]));
    auto typed = a;
    typed[0].windows.back().elements.back().value += "x";
    EXPECT_NE(fingerprint(a[0]), fingerprint(typed[0]));
}

}  // namespace
}  // namespace ToviSim::Render
