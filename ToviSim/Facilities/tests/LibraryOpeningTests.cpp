// The library's apps as things are opened and quit: TextEdit saves a named
// document straight away and asks about unsaved changes on a quit, Preview
// starts for a picture, and apps without a window reopen one however they
// are opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim::Library {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, so a save
// that never happened shows up as a difference in content.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The library's TextEdit on Documents/Quarterly report.txt in a temporary home.
class LibraryEditor : public ::testing::Test {
protected:
    LibraryEditor() {
        fs::create_directory(home.path() / "Documents");
        // The temporary stream is closed at the end of this statement, so "Draft" is on disk
        // before the desktop is built.
        std::ofstream(file, std::ios::binary) << "Draft";
        Scene scene = Scene::standard();
        scene.home = home.path().string();
        addTextEditor(scene);
        // Held in an optional so that the desktop can be built after its files and scene are
        // ready, and be replaced by a test that needs a new one.
        sim.emplace(clock, scene);
    }
    bool running() { return sim->pidOf("textedit").has_value(); }
    bool shown(const std::string& window) { return sim->window(window) && sim->window(window)->onScreen; }
    // A failed ASSERT here returns from this helper only; the calling test records the failure and
    // carries on.
    void press(const std::string& key) {
        ASSERT_EQ(sim->desktop()->accessibility().performAction(sim->axElement(key), AXAction::press),
                  AXErrors::success)
            << key;
    }

    // Declared first because file is built from it. Destruction runs the other way, so the desktop
    // is gone before the folder object is.
    ToviPlatform::Testing::TemporaryFolder home{"library-editor"};
    fs::path file = home.path() / "Documents" / "Quarterly report.txt";
    ToviTesting::ManualClock clock;
    std::optional<SimDesktop> sim;
};

TEST_F(LibraryEditor, CommandSSavesANamedDocumentStraightAway) {
    // Typed without a click first: the keys reach the document and go in after "Draft".
    sim->person().type(" two");
    sim->person().pressKey(1, EventFlags::command);
    EXPECT_FALSE(shown("textedit.save"));
    EXPECT_EQ(read(file), "Draft two");
    EXPECT_EQ(sim->window("textedit.document")->title, "Quarterly report.txt");
}

TEST_F(LibraryEditor, CommandSOnAnUntitledDocumentShowsTheSaveSheet) {
    // TextEdit reopened without its document makes an untitled one, saved through the sheet.
    press("textedit.document.close");
    // Discarding takes the document's window off screen and leaves its file at "Draft", which is
    // checked again at the end.
    press("textedit.unsaved.discard");
    ASSERT_FALSE(shown("textedit.document"));
    sim->apply(Effect::launchApp("com.apple.TextEdit"));
    const auto front = sim->windowsFrontToBack();
    // The first window at layer 0 from the front is the frontmost ordinary one; windows on other
    // layers are passed over. The iterator points into the local list, so its key can still be
    // used after the title has changed.
    const auto untitled = std::find_if(front.begin(), front.end(), [](const WindowState& w) { return w.layer == 0; });
    ASSERT_NE(untitled, front.end());
    EXPECT_EQ(untitled->title, "Untitled");
    sim->person().type("new");
    sim->person().pressKey(1, EventFlags::command);
    ASSERT_TRUE(shown("textedit.save"));
    // Only the bare name is entered; the file and the window's title then carry ".txt".
    ASSERT_EQ(sim->desktop()->accessibility().setAttributeValue(sim->axElement("textedit.save.name"), AXAttr::value,
                                                                AttributeValue(std::string("Fresh"))),
              AXErrors::success);
    press("textedit.save.save");
    EXPECT_EQ(read(home.path() / "Documents" / "Fresh.txt"), "new");
    EXPECT_EQ(read(file), "Draft");
    EXPECT_EQ(sim->window(untitled->key)->title, "Fresh.txt");
}

// A quit of TextEdit with the document edited shows its dialog; each answer does what a Mac's does.
TEST_F(LibraryEditor, AQuitWithUnsavedChangesAsksAndEachAnswerDoesItsPart) {
    // The buttons pressed in order after the quit is asked for, whether the app then ends, and
    // what the file holds afterwards.
    struct Case {
        std::vector<std::string> presses;
        bool quits;
        std::string written;
    };
    // Save leads on to the save sheet, so the second press decides: saving there writes "Draft
    // two" and quits, while cancelling keeps "Draft" and the app running.
    for (const Case& c : std::vector<Case>{{{"textedit.unsaved.cancel"}, false, "Draft"},
                                           {{"textedit.unsaved.discard"}, true, "Draft"},
                                           {{"textedit.unsaved.save", "textedit.save.save"}, true, "Draft two"},
                                           {{"textedit.unsaved.save", "textedit.save.cancel"}, false, "Draft"}}) {
        SCOPED_TRACE(c.presses.front() + " " + c.presses.back());
        // Written afresh for each case, because an earlier one may have saved "Draft two" over it.
        std::ofstream(file, std::ios::binary) << "Draft";
        Scene scene = Scene::standard();
        scene.home = home.path().string();
        addTextEditor(scene);
        sim.reset();
        sim.emplace(clock, scene);
        sim->person().type(" two");
        // The request is accepted although the app is still running: the dialog holds the quit
        // back until it is answered.
        EXPECT_TRUE(sim->desktop()->workspace().terminate(*sim->pidOf("textedit")));
        ASSERT_TRUE(shown("textedit.unsaved"));
        ASSERT_TRUE(running());
        for (const auto& key : c.presses) press(key);
        EXPECT_EQ(running(), !c.quits);
        EXPECT_EQ(read(file), c.written);
        // After a quit there is no document left to close.
        if (c.quits) continue;
        // Not quitting any more: closing the document later only asks again.
        press("textedit.document.close");
        ASSERT_TRUE(shown("textedit.unsaved"));
        press("textedit.unsaved.discard");
        // Had the earlier quit still been pending, answering this dialog would have ended the app.
        EXPECT_TRUE(running());
    }
}

// Finder without a window reopens one on the home folder when it is opened (the workspace, the
// open program, its Dock tile), but not when it is only activated.
TEST(LibraryReopen, OpeningFinderWithNoWindowGivesItOneActivatingDoesNot) {
    ToviPlatform::Testing::TemporaryFolder home("reopen");
    fs::create_directory(home.path() / "Desktop");
    // One way of reaching Finder, with a label for failure traces and whether a window is expected
    // from it.
    struct Case {
        const char* how;
        std::function<void(SimDesktop&)> open;
        bool reopens;
    };
    const std::string finder = "/System/Library/CoreServices/Finder.app";
    for (const Case& c : std::vector<Case>{
             {"workspace", [&](SimDesktop& sim) { sim.desktop()->workspace().openApplication(finder, {}, nullptr); },
              true},
             {"open -a",
              [&](SimDesktop& sim) {
                  (void)sim.desktop()->systemPrograms().run({.program = "/usr/bin/open", .arguments = {"-a", finder}});
              },
              true},
             {"dock",
              [](SimDesktop& sim) {
                  (void)sim.desktop()->accessibility().performAction(sim.axElement("dock.Finder"), AXAction::press);
              },
              true},
             {"activate", [](SimDesktop& sim) { sim.desktop()->workspace().activate(*sim.pidOf("finder"), 0); }, false},
         }) {
        SCOPED_TRACE(c.how);
        Scene scene = named("calculator");
        scene.home = home.path().string();
        // Clock and desktop are new for each case, so a window reopened by one way cannot count
        // for the next.
        ToviTesting::ManualClock clock;
        SimDesktop sim(clock, scene);
        c.open(sim);
        // Finder comes to the front in all four cases, so only its list of windows tells opening
        // from activating.
        EXPECT_EQ(sim.frontmostPid(), sim.pidOf("finder"));
        std::vector<std::string> titles;
        for (const auto& w : sim.windowsFrontToBack())
            if (w.pid == *sim.pidOf("finder") && w.layer == 0) titles.push_back(w.title);
        // The whole list is compared: exactly one window named after the home folder, or none at
        // all. A second window would fail too.
        EXPECT_EQ(titles,
                  c.reopens ? std::vector<std::string>{home.path().filename().string()} : std::vector<std::string>{});
    }
}

TEST(LibraryPreview, APictureStartsPreviewShowingIt) {
    ToviPlatform::Testing::TemporaryFolder home("pictures");
    std::ofstream(home.path() / "sunset.png", std::ios::binary) << *Png::encode(Picture(1600, 900));
    Scene scene = named("editor");
    scene.home = home.path().string();
    addPictureViewer(scene);
    ToviTesting::ManualClock clock;
    SimDesktop sim(clock, scene);
    // Adding the viewer to the scene does not start it, so the process found below comes from
    // opening the picture.
    ASSERT_FALSE(sim.pidOf("preview"));
    EXPECT_TRUE(sim.desktop()->workspace().openURL("file://" + (home.path() / "sunset.png").string()));
    ASSERT_TRUE(sim.pidOf("preview"));
    EXPECT_EQ(sim.frontmostPid(), sim.pidOf("preview"));
    const auto windows = sim.windowsFrontToBack();
    const auto shown = std::find_if(windows.begin(), windows.end(), [](const WindowState& w) { return w.layer == 0; });
    ASSERT_NE(shown, windows.end());
    EXPECT_EQ(shown->title, "sunset.png");
    // Larger than the display allows: shown smaller, its proportions kept.
    EXPECT_EQ(shown->frame.width(), 1000);
    // The width goes from 1600 to 1000, a scale of 0.625, and 900 × 0.625 is 562.5. The other 28
    // is frame height beyond the picture.
    EXPECT_EQ(shown->frame.height(), 562.5 + 28);
}

}  // namespace
}  // namespace ToviSim::Library
