/*
 * Runs the shared documents contract against a simulated TextEdit and adds tests for the
 * simulation's own file handling. The scene's window names a real file in a temporary folder,
 * simulated keys and accessibility calls edit and save it, and the tests then read the file back
 * from disk. One group of tests tries to reach files beyond the scene's home, one quits with
 * unsaved changes, and one makes the disk calls of a save fail. The folders and files have to
 * exist before the desktop is built, since the window reads its document as the desktop starts.
 */
#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

#include "ToviPlatform/System/Files.h"

#include "ToviPlatform/Desktop/tests/DocumentsContract.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviSim/Facilities/tests/SimHarness.h"

namespace ToviSim {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so it is flushed and closed when the statement ends and the bytes are
// on hand for whoever opens the file next. An existing file is truncated first. A path that can't
// be opened goes unreported.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A file that can't be opened reads as an empty string, so a comparison with "keep" or "alpha"
// fails for a deleted file as well as for a changed one.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// TextEdit showing `document` (a file URL), its scene's home `home`.
Scene editorScene(const fs::path& home, const std::string& document) {
    Scene scene = Scene::standard();
    scene.home = home.string();
    auto& app = scene.addApp(AppSpec::make("TextEdit", "com.apple.TextEdit", "textedit"));
    // The tests type without clicking first, so the app has to be in front and its body focused
    // for the keys to land in the document.
    app.frontmost = true;
    app.documentTypes = {"txt"};
    auto& w = app.addWindow(WindowSpec::make("Untitled", makeRect(200, 100, 700, 500), "doc"));
    w.document = document;
    w.add(NodeSpec::button("").withSubrole(std::string(AXSubroles::closeButton)).withFrame(makeRect(208, 108, 12, 12)));
    w.add(NodeSpec::textArea("body").withIdentifier("body").withFrame(makeRect(200, 128, 700, 472)).focusedNode());
    // The sheet belongs to the window keyed "doc" and is brought up by Save As… in the File menu
    // below.
    auto& sheet = app.addWindow(WindowSpec::sheet("save", "doc", makeRect(310, 128, 480, 200)));
    sheet.add(
        NodeSpec::textField("saveName", "Notes").withIdentifier("saveName").withFrame(makeRect(400, 150, 300, 24)));
    sheet.add(
        NodeSpec::popUpButton("Where:", "Documents", {"Documents", "Desktop"}).withFrame(makeRect(400, 190, 200, 24)));
    // Both effects answer the same press: the save is listed ahead of the close, so the sheet's
    // name and folder are still there to be read.
    sheet.add(NodeSpec::button("Save")
                  .withIdentifier("saveButton")
                  .withFrame(makeRect(690, 290, 90, 28))
                  .on("press", Effect::save())
                  .on("press", Effect::closeWindow()));
    // Refers to the dialog by its key; quitting with an edited document brings that window up
    // instead of ending the app.
    app.unsavedDialog = "unsaved";
    auto& unsaved = app.addWindow(WindowSpec::dialog("unsaved", "", makeRect(420, 250, 300, 200)));
    unsaved.add(NodeSpec::staticText("Do you want to save the changes made to the document “Notes.txt”?")
                    .withFrame(makeRect(440, 270, 260, 40)));
    // The key lets a test find the button without spelling its title, which has a typographic
    // apostrophe.
    unsaved.add(NodeSpec::button("Don’t Save")
                    .withKey("unsaved.discard")
                    .withFrame(makeRect(440, 400, 80, 28))
                    .on("press", Effect::closeWindow("doc"))  // the changes are dropped with the document
                    .on("press", Effect::quitApp()));
    unsaved.add(NodeSpec::button("Cancel")
                    .withKey("unsaved.cancel")
                    .withFrame(makeRect(530, 400, 80, 28))
                    .on("press", Effect::closeWindow()));
    // Names "doc" because the press happens in the dialog, a window with no document of its own.
    unsaved.add(NodeSpec::button("Save").withFrame(makeRect(620, 400, 80, 28)).on("press", Effect::save("doc")));
    NodeSpec& file = app.menu("File");
    file.add(NodeSpec::menuItem("Save", "s").on("press", Effect::save()));
    app.menu("TextEdit").add(NodeSpec::menuItem("Quit TextEdit", "q").on("press", Effect::quitApp()));
    // Shares the letter "s" with Save; only the added shift tells the two shortcuts apart.
    file.add(NodeSpec::menuItem("Save As…", "s", CarbonModifier::cmdKey | CarbonModifier::shiftKey)
                 .on("press", Effect::showSheet("save")));
    return scene;
}

}  // namespace

// Gives the contract a home with one document, "alpha" and a newline, in Documents, and an empty
// Desktop as the other choice in the sheet's pop-up. The harness takes ownership of the folder, so
// the files last as long as it does.
std::unique_ptr<Contract::DocumentsHarness> makeDocumentsHarness() {
    auto home = std::make_unique<ToviPlatform::Testing::TemporaryFolder>("documents");
    fs::create_directory(home->path() / "Documents");
    fs::create_directory(home->path() / "Desktop");
    write(home->path() / "Documents" / "Notes.txt", "alpha\n");
    Scene scene = editorScene(home->path(), "file://" + (home->path() / "Documents" / "Notes.txt").string());
    // Built before the harness takes the folder: the scene's window reads the file as the desktop starts.
    return std::make_unique<HomeSimHarness<Contract::DocumentsHarness>>(std::move(home), std::move(scene), "textedit");
}

namespace {

// A document outside the scene's home is neither read nor written, also
// through a link inside the home or a save sheet's name that climbs out.
TEST(SimDocuments, NothingOutsideTheHomeIsTouched) {
    ToviPlatform::Testing::TemporaryFolder outside("outside"), home("home");
    fs::create_directory(home.path() / "Documents");
    write(outside.path() / "secret.txt", "keep");
    // By its text, a path through "away" stays under the home; only resolving the link shows that
    // it leads outside.
    fs::create_symlink(outside.path(), home.path() / "Documents" / "away");
    // The same file is named directly, through the link and by climbing. In the last form
    // Documents/../.. is the home's parent, from which the other folder's name leads on, so it
    // reaches the file only while both temporary folders lie side by side.
    for (const fs::path& document :
         {outside.path() / "secret.txt", home.path() / "Documents" / "away" / "secret.txt",
          home.path() / "Documents" / ".." / ".." / outside.path().filename() / "secret.txt"}) {
        // Each path gets a clock and desktop of its own, so edits and open sheets don't carry over
        // to the next one.
        ToviTesting::ManualClock clock;
        SimDesktop sim(clock, editorScene(home.path(), "file://" + document.string()));
        // An empty body shows that "keep" was not loaded, which the check on the file alone could
        // not tell.
        EXPECT_EQ(sim.element("body")->value, AttributeValue(std::string())) << document;
        sim.person().type("changed");
        // Key code 1 is S, so this is the plain save; with shift added below it opens the sheet.
        sim.person().pressKey(1, EventFlags::command);
        EXPECT_EQ(read(outside.path() / "secret.txt"), "keep") << document;
        // The save sheet with a name climbing out of the home writes nothing there either.
        sim.person().pressKey(1, EventFlags::command | EventFlags::shift);
        // The pop-up stands at Documents, so the first ".." leads to the home and the second to
        // its parent. The name has no extension; the app's document type "txt" accounts for the
        // "escaped.txt" looked for below.
        ASSERT_EQ(sim.desktop()->accessibility().setAttributeValue(sim.axElement("saveName"), AXAttr::value,
                                                                   AttributeValue(std::string("../../escaped"))),
                  AXErrors::success);
        ASSERT_EQ(sim.desktop()->accessibility().performAction(sim.axElement("saveButton"), AXAction::press),
                  AXErrors::success);
        EXPECT_FALSE(fs::exists(home.path().parent_path() / "escaped.txt"));
        EXPECT_EQ(read(outside.path() / "secret.txt"), "keep");
    }
}

// ⌘Q with an edited document asks; Cancel keeps the app, Don't Save quits it.
TEST(SimDocuments, CommandQWithAnEditedDocumentAsksFirst) {
    ToviPlatform::Testing::TemporaryFolder home("home");
    write(home.path() / "Notes.txt", "alpha");
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, editorScene(home.path(), "file://" + (home.path() / "Notes.txt").string()));
    sim.person().type("!");
    sim.person().pressKey(12, EventFlags::command);  // ⌘Q
    ASSERT_TRUE(sim.window("unsaved") && sim.window("unsaved")->onScreen);
    // Looks the app up afresh on every call. An app missing from the list counts as not running,
    // just like one still listed but marked terminated.
    auto running = [&] {
        for (const auto& a : sim.desktop()->workspace().runningApplications())
            if (a.pid == *sim.pidOf("textedit")) return !a.terminated;
        return false;
    };
    EXPECT_TRUE(running());
    sim.person().click(sim.element("unsaved.cancel")->frame->center());
    EXPECT_FALSE(sim.window("unsaved")->onScreen);
    EXPECT_TRUE(running());
    // Asking a second time shows that Cancel left the document edited; otherwise the app would
    // quit without the dialog.
    sim.person().pressKey(12, EventFlags::command);
    ASSERT_TRUE(sim.window("unsaved")->onScreen);
    sim.person().click(sim.element("unsaved.discard")->frame->center());
    EXPECT_FALSE(running());
    // The typed "!" went with the document, so the file still holds its first contents.
    EXPECT_EQ(read(home.path() / "Notes.txt"), "alpha");
}

// A save the disk cannot take (full, short or failing to rename) keeps the
// document edited and the file as it was.
class SimDocumentsFault : public ::testing::TestWithParam<std::vector<ToviPlatform::Files::Fault>> {
protected:
    // Faults are set by a static call and not on the fixture, so they would outlast a test that
    // ended early and hit the file work of the next one.
    void TearDown() override { ToviPlatform::Files::setFaultsForTesting({}); }
};

// The save has to fail without harming either copy: the old text stays on disk and the typed text
// stays in the window, ready for a second try.
TEST_P(SimDocumentsFault, ASaveThatCannotWriteKeepsTheDocumentEdited) {
    ToviPlatform::Testing::TemporaryFolder home("home");
    write(home.path() / "Notes.txt", "alpha");
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, editorScene(home.path(), "file://" + (home.path() / "Notes.txt").string()));
    sim.person().type("!");
    // Set only now, so that writing the fixture and loading the document succeed and the faults
    // meet the save alone.
    ToviPlatform::Files::setFaultsForTesting(GetParam());
    sim.person().pressKey(1, EventFlags::command);
    ToviPlatform::Files::setFaultsForTesting({});
    EXPECT_EQ(read(home.path() / "Notes.txt"), "alpha");
    EXPECT_EQ(sim.window("doc")->title, "Notes.txt — Edited");
    // Saved again with room on the disk, it is written.
    sim.person().pressKey(1, EventFlags::command);
    // "alpha!" proves that the edit outlived the failed save, and the title loses its mark only
    // once the file is written.
    EXPECT_EQ(read(home.path() / "Notes.txt"), "alpha!");
    EXPECT_EQ(sim.window("doc")->title, "Notes.txt");
}

using Fault = ToviPlatform::Files::Fault;
// The cases are a disk full at the first write, a short write followed by a full disk, a write
// that moves nothing followed by a full disk, a failing sync and a failing rename. In the second,
// two of the six bytes of "alpha!" go through before the next write fails, so a save that wrote
// straight over the file would leave it damaged.
INSTANTIATE_TEST_SUITE_P(Faults, SimDocumentsFault,
                         ::testing::Values(std::vector<Fault>{{.call = Fault::Call::write, .error = ENOSPC}},
                                           std::vector<Fault>{{.call = Fault::Call::write, .moves = 2},
                                                              {.call = Fault::Call::write, .at = 2, .error = ENOSPC}},
                                           std::vector<Fault>{{.call = Fault::Call::write, .moves = 0},
                                                              {.call = Fault::Call::write, .at = 2, .error = ENOSPC}},
                                           std::vector<Fault>{{.call = Fault::Call::sync}},
                                           std::vector<Fault>{{.call = Fault::Call::rename}}));

}  // namespace
}  // namespace ToviSim

namespace ToviPlatform::Contract {
// Googletest wants a suite instantiated in the namespace that defines it. The parameter is a
// factory, so no folder or desktop is made when the tests are registered.
INSTANTIATE_TEST_SUITE_P(Sim, DocumentsContract, ::testing::Values(DocumentsFactory(ToviSim::makeDocumentsHarness)));
}  // namespace ToviPlatform::Contract
