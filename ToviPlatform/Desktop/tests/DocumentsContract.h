#pragma once
// Documents on real files every desktop back-end must show, as a Mac's
// TextEdit does: the window's AXDocument is the file's URL and its text view
// shows the file's text; typing marks the window edited (AXEdited, "— Edited"
// after the title); ⌘S writes exactly the typed text; the save sheet writes
// the name it shows in the folder its "Where" pop-up shows; opening the file
// again shows what was written; a file type the app does not open is refused.
//
//   INSTANTIATE_TEST_SUITE_P(Sim, DocumentsContract, ::testing::Values(DocumentsFactory(makeDocumentsHarness)));
//
// The harness makes a temporary home holding Documents/Notes.txt with the
// text "alpha\n" and an empty Desktop folder, and stages TextEdit
// ("com.apple.TextEdit", opening .txt files only) in front with one window
// showing Notes.txt: a text view (AXTextArea) identified "body", focused,
// the caret at its end; a close button that closes it; a File menu whose
// "Save" (⌘S) saves and whose "Save As…" (⇧⌘S) shows a save sheet holding a
// text field identified "saveName" with the text "Notes", a "Where" pop-up
// showing "Documents" and a button identified "saveButton" that saves there
// and closes the sheet; a quit while the document is edited shows a dialog
// (AXDialog) asking "Do you want to save the changes made to the document
// “Notes.txt”?" with Don’t Save, Cancel and Save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "ToviPlatform/Desktop/tests/ContractSuite.h"

namespace ToviPlatform::Contract {

class DocumentsHarness : public ContractHarness {
public:
    // The temporary home the documents live in.
    virtual std::filesystem::path home() = 0;
};
using DocumentsFactory = std::function<std::unique_ptr<DocumentsHarness>()>;

class DocumentsContract : public BasicContractSuite<DocumentsHarness> {
protected:
    static constexpr std::uint16_t keyS = 1;

    void SetUp() override {
        BasicContractSuite::SetUp();
        if (IsSkipped()) return;
        source = desk->events().createEventSource(-1);
        notes = harness->home() / "Documents" / "Notes.txt";
    }
    Element firstWindow() {
        auto windows = list(app, AXAttr::windows);
        return windows.empty() || !windows.front().as<Element>() ? Element{} : *windows.front().as<Element>();
    }
    // The app is still running.
    bool running() {
        for (const auto& a : desk->workspace().runningApplications())
            if (a.pid == harness->appPid()) return !a.terminated;
        return false;
    }
    Element body() { return identified(firstWindow(), "body"); }
    void type(const std::string& typed) {
        Event e = makeKeyboardEvent(&*source, 0, true);
        setUnicodeString(e, typed);
        desk->events().post(EventTapLocation::hid, e);
    }
    void pressKey(std::uint16_t code, std::uint64_t flags) {
        for (bool down : {true, false}) {
            Event e = makeKeyboardEvent(&*source, code, down);
            e.flags = flags;
            desk->events().post(EventTapLocation::hid, e);
        }
    }
    static std::string fileText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::optional<std::string> open(const std::filesystem::path& path) {
        std::optional<std::string> error;
        desk->workspace().openURLs({"file://" + path.string()}, std::nullopt, OpenConfiguration{},
                                   [&](OpenOutcome o) { error = o.error.value_or(""); });
        return error;
    }

    std::optional<EventSource> source;
    std::filesystem::path notes;
};

TEST_P(DocumentsContract, TheWindowShowsItsFile) {
    const Element window = firstWindow();
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(text(window, AXAttr::document), "file://" + notes.string());
    EXPECT_EQ(text(window, AXAttr::title), "Notes.txt");
    EXPECT_EQ(flag(window, AXAttr::edited), false);
    EXPECT_EQ(text(body()), "alpha\n");
}

TEST_P(DocumentsContract, SavingWritesExactlyTheTypedBytesAndReopeningShowsThem) {
    const Element window = firstWindow();
    type("beta é 🙂");
    EXPECT_EQ(flag(window, AXAttr::edited), true);
    EXPECT_EQ(text(window, AXAttr::title), "Notes.txt — Edited");
    EXPECT_EQ(fileText(notes), "alpha\n");  // nothing is written before Save

    pressKey(keyS, EventFlags::command);
    EXPECT_EQ(fileText(notes), "alpha\nbeta é 🙂");
    EXPECT_EQ(flag(window, AXAttr::edited), false);
    EXPECT_EQ(text(window, AXAttr::title), "Notes.txt");

    // Closed and opened again, the window shows what is on disk.
    const Element close = *ax->copyAttributeValue(window, AXAttr::closeButton).value->as<Element>();
    ASSERT_EQ(ax->performAction(close, AXAction::press), AXErrors::success);
    EXPECT_TRUE(list(app, AXAttr::windows).empty());
    EXPECT_EQ(open(notes), "");
    ASSERT_FALSE(firstWindow().isNull());
    EXPECT_EQ(text(body()), "alpha\nbeta é 🙂");
    EXPECT_EQ(flag(firstWindow(), AXAttr::edited), false);
}

TEST_P(DocumentsContract, TheSaveSheetWritesWhereItWasTold) {
    const Element window = firstWindow();
    type("gamma");
    pressKey(keyS, EventFlags::command | EventFlags::shift);
    Element name;
    for (const auto& w : list(app, AXAttr::windows))
        if (Element found = identified(*w.as<Element>(), "saveName"); !found.isNull()) name = found;
    ASSERT_FALSE(name.isNull());
    EXPECT_EQ(text(name), "Notes");
    ASSERT_EQ(ax->setAttributeValue(name, AXAttr::value, AttributeValue(std::string("Copy of notes"))),
              AXErrors::success);
    Element save;
    for (const auto& w : list(app, AXAttr::windows))
        if (Element found = identified(*w.as<Element>(), "saveButton"); !found.isNull()) save = found;
    ASSERT_EQ(ax->performAction(save, AXAction::press), AXErrors::success);

    const auto copy = harness->home() / "Documents" / "Copy of notes.txt";
    EXPECT_EQ(fileText(copy), "alpha\ngamma");
    EXPECT_EQ(fileText(notes), "alpha\n");  // the first file stays as it was
    EXPECT_EQ(text(window, AXAttr::document),
              "file://" + (harness->home() / "Documents").string() + "/Copy%20of%20notes.txt");
    EXPECT_EQ(text(window, AXAttr::title), "Copy of notes.txt");
    EXPECT_EQ(flag(window, AXAttr::edited), false);
}

TEST_P(DocumentsContract, AFileTypeTheAppDoesNotOpenIsRefused) {
    const auto picture = harness->home() / "Documents" / "photo.png";
    std::ofstream(picture, std::ios::binary) << "\x89PNG";
    const auto error = open(picture);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("photo.png"), std::string::npos) << *error;
    EXPECT_EQ(text(body()), "alpha\n");
}

TEST_P(DocumentsContract, QuittingWithUnsavedChangesAsksAndForceQuitEndsIt) {
    const pid_t32 pid = harness->appPid();
    type("delta");
    EXPECT_TRUE(desk->workspace().terminate(pid));
    EXPECT_TRUE(running());
    Element dialog;
    for (const auto& w : list(app, AXAttr::windows))
        if (text(*w.as<Element>(), AXAttr::subrole) == "AXDialog") dialog = *w.as<Element>();
    ASSERT_FALSE(dialog.isNull());
    std::string shown;
    for (const auto& k : list(dialog, AXAttr::children))
        shown += text(*k.as<Element>()) + "|" + text(*k.as<Element>(), AXAttr::title) + "|";
    EXPECT_NE(shown.find("Do you want to save the changes made to the document “Notes.txt”?"), std::string::npos);
    for (const char* button : {"Don’t Save", "Cancel", "Save"})
        EXPECT_NE(shown.find(std::string("|") + button + "|"), std::string::npos) << button;
    EXPECT_EQ(fileText(notes), "alpha\n");
    EXPECT_TRUE(desk->workspace().forceTerminate(pid));
    EXPECT_FALSE(running());
    EXPECT_EQ(fileText(notes), "alpha\n");
}

TEST_P(DocumentsContract, QuittingWithNothingEditedQuits) {
    ASSERT_TRUE(running());
    EXPECT_TRUE(desk->workspace().terminate(harness->appPid()));
    EXPECT_FALSE(running());
}

}  // namespace ToviPlatform::Contract
