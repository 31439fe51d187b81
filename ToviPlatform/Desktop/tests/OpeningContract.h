#pragma once
// Opening things every desktop back-end must show, as a Mac's workspace
// does: a folder opens in Finder, in a window whose rows are the folder's
// entries on disk; a text file opens in TextEdit with its text, TextEdit
// starting when it is not running; a picture opens in Preview, showing it; a
// file an app does not open is refused with the Mac's sentence naming it; a
// settings address opens System Settings on its pane; opening a running app
// brings it forward, its window on top; and one with no window open gets one
// (TextEdit an untitled document, Finder a window on the home folder).
//
//   INSTANTIATE_TEST_SUITE_P(Sim, OpeningContract, ::testing::Values(OpeningFactory(makeOpeningHarness)));
//
// The harness makes a temporary home holding Documents/Notes.txt ("alpha\n"),
// Documents/broken.png (not a picture) and Documents/Trip/ with "b.txt",
// "A.txt", "photo.png" (a 40 × 30 PNG) and the hidden ".trip"; and stages
// Finder ("com.apple.finder") running in front with no window, Calculator
// ("com.apple.calculator") running behind it with one window, and, installed
// but not running, TextEdit ("com.apple.TextEdit", .txt files; its document
// window has a text view and a close button), Preview ("com.apple.Preview",
// png and jpeg) and System Settings ("com.apple.systempreferences", whose
// window's sidebar is an AXOutline with the rows "Wi-Fi", "Sound" and
// "Privacy & Security"). The harness's app is Finder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/tests/WorkspaceReads.h"

namespace ToviPlatform::Contract {

class OpeningHarness : public ContractHarness {
public:
    // The temporary home the files live in.
    virtual std::filesystem::path home() = 0;
};
using OpeningFactory = std::function<std::unique_ptr<OpeningHarness>()>;

class OpeningContract : public WorkspaceReads<OpeningHarness> {
protected:
    static constexpr const char* finder = "com.apple.finder";
    static constexpr const char* textEdit = "com.apple.TextEdit";
    static constexpr const char* preview = "com.apple.Preview";
    static constexpr const char* settings = "com.apple.systempreferences";
    static constexpr const char* calculator = "com.apple.calculator";

    std::string url(const std::filesystem::path& path) { return "file://" + path.string(); }
    std::filesystem::path documents() { return harness->home() / "Documents"; }
    // The texts of an outline's rows (each row's first static text, or its title), in order.
    std::vector<std::string> rowTexts(const Element& outline) {
        std::vector<std::string> out;
        for (const AttributeValue& r : list(outline, AXAttr::rows)) {
            const Element* row = r.as<Element>();
            if (!row) continue;
            const Element label = find(*row, AXAttr::role, "AXStaticText");
            out.push_back(label.isNull() ? text(*row, AXAttr::title) : text(label));
        }
        return out;
    }
    std::vector<std::string> selectedRowTexts(const Element& outline) {
        std::vector<std::string> out;
        for (const AttributeValue& r : list(outline, AXAttr::selectedRows))
            if (const Element* row = r.as<Element>()) {
                const Element label = find(*row, AXAttr::role, "AXStaticText");
                out.push_back(label.isNull() ? text(*row, AXAttr::title) : text(label));
            }
        return out;
    }
    Element outlineOf(const Element& window) { return find(window, AXAttr::role, "AXOutline", 4); }
    Element textViewOf(const Element& window) { return find(window, AXAttr::role, "AXTextArea", 4); }
};

TEST_P(OpeningContract, AFolderOpensInFinderListingItsEntries) {
    EXPECT_TRUE(windowsOf(running(finder)).empty());
    const auto opened = openURL(url(documents() / "Trip") + "/");
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->error, std::nullopt);
    EXPECT_EQ(opened->pid, running(finder));
    EXPECT_EQ(frontPid(), running(finder));
    const auto windows = windowsOf(running(finder));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(text(windows.front(), AXAttr::title), "Trip");
    const Element outline = outlineOf(windows.front());
    ASSERT_FALSE(outline.isNull());
    // By name as Finder sorts them, whatever their case; hidden files left out.
    EXPECT_EQ(rowTexts(outline), (std::vector<std::string>{"A.txt", "b.txt", "photo.png"}));
}

TEST_P(OpeningContract, ATextFileOpensInTextEditStartedForIt) {
    ASSERT_EQ(running(textEdit), std::nullopt);
    const auto opened = openURL(url(documents() / "Notes.txt"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->error, std::nullopt);
    ASSERT_TRUE(running(textEdit));
    EXPECT_EQ(opened->pid, running(textEdit));
    EXPECT_EQ(frontPid(), running(textEdit));
    const auto windows = windowsOf(running(textEdit));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(text(windows.front(), AXAttr::title), "Notes.txt");
    EXPECT_EQ(text(windows.front(), AXAttr::document), url(documents() / "Notes.txt"));
    EXPECT_EQ(text(textViewOf(windows.front())), "alpha\n");
}

TEST_P(OpeningContract, APictureOpensInPreviewShowingIt) {
    const auto opened = openURL(url(documents() / "Trip" / "photo.png"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->error, std::nullopt);
    ASSERT_TRUE(running(preview));
    EXPECT_EQ(frontPid(), running(preview));
    const auto windows = windowsOf(running(preview));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(text(windows.front(), AXAttr::title), "photo.png");
    const Element image = find(windows.front(), AXAttr::role, "AXImage", 4);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(text(image, AXAttr::description), "photo.png");
    const auto size = ax->copyAttributeValue(image, AXAttr::size);
    ASSERT_TRUE(size.ok() && size.value && size.value->as<Size>());
    EXPECT_EQ(*size.value->as<Size>(), (Size{40, 30}));
}

// A file the app cannot open is refused with a sentence naming it, and no window shows it.
TEST_P(OpeningContract, AFileAnAppCannotOpenIsRefused) {
    struct Case {
        std::string file;
        std::optional<std::string> app;  // a bundle identifier (none: the file's own handler)
    };
    for (const Case& c : std::vector<Case>{{"Trip/photo.png", textEdit}, {"Notes.txt", preview}, {"broken.png", {}}}) {
        SCOPED_TRACE(c.file);
        restage();
        const auto opened = openURL(url(documents() / c.file),
                                    c.app ? std::optional(bundlePath(*c.app)) : std::optional<std::string>());
        ASSERT_TRUE(opened);
        ASSERT_TRUE(opened->error);
        EXPECT_NE(opened->error->find(std::filesystem::path(c.file).filename().string()), std::string::npos)
            << *opened->error;
        for (const char* app : {textEdit, preview})
            for (const Element& w : windowsOf(running(app)))
                EXPECT_NE(text(w, AXAttr::document), url(documents() / c.file));
    }
}

TEST_P(OpeningContract, ASettingsAddressOpensItsPane) {
    struct Case {
        std::string address;
        std::string title;
        std::string row;
    };
    const std::string privacy = "x-apple.systempreferences:com.apple.preference.security?";
    for (const Case& c : std::vector<Case>{
             {privacy + "Privacy_Accessibility", "Accessibility", "Privacy & Security"},
             {privacy + "Privacy_ScreenCapture", "Screen & System Audio Recording", "Privacy & Security"},
             {privacy + "Privacy_ListenEvent", "Input Monitoring", "Privacy & Security"},
             {"x-apple.systempreferences:com.apple.preference.sound", "Sound", "Sound"},
         }) {
        SCOPED_TRACE(c.address);
        restage();
        const auto opened = openURL(c.address);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->error, std::nullopt);
        ASSERT_TRUE(running(settings));
        EXPECT_EQ(frontPid(), running(settings));
        const auto windows = windowsOf(running(settings));
        ASSERT_FALSE(windows.empty());
        EXPECT_EQ(text(windows.front(), AXAttr::title), c.title);
        EXPECT_EQ(selectedRowTexts(outlineOf(windows.front())), std::vector<std::string>{c.row});
        // Another pane after it: the same window switches.
        ASSERT_TRUE(openURL("x-apple.systempreferences:com.apple.preference.sound"));
        EXPECT_EQ(text(windowsOf(running(settings)).front(), AXAttr::title), "Sound");
    }
}

TEST_P(OpeningContract, OpeningARunningAppBringsItForward) {
    ASSERT_TRUE(openURL(url(documents()) + "/"));  // a Finder window over Calculator's
    ASSERT_NE(frontPid(), running(calculator));
    ASSERT_NE(frontWindowPid(), running(calculator));
    const auto opened = openApp(calculator);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->error, std::nullopt);
    EXPECT_EQ(opened->pid, running(calculator));
    EXPECT_EQ(frontPid(), running(calculator));
    EXPECT_EQ(frontWindowPid(), running(calculator));
    EXPECT_EQ(windowsOf(running(calculator)).size(), 1u);  // no second window
}

TEST_P(OpeningContract, ReopeningAnAppWithNoWindowGivesItOne) {
    // Finder: a window on the home folder.
    ASSERT_TRUE(windowsOf(running(finder)).empty());
    ASSERT_TRUE(openApp(finder));
    auto windows = windowsOf(running(finder));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(text(windows.front(), AXAttr::title), harness->home().filename().string());
    EXPECT_EQ(rowTexts(outlineOf(windows.front())), std::vector<std::string>{"Documents"});

    // TextEdit with its document closed: an untitled document.
    ASSERT_TRUE(openURL(url(documents() / "Notes.txt")));
    windows = windowsOf(running(textEdit));
    ASSERT_EQ(windows.size(), 1u);
    const Element close = element(windows.front(), AXAttr::closeButton);
    ASSERT_EQ(ax->performAction(close, AXAction::press), AXErrors::success);
    ASSERT_TRUE(windowsOf(running(textEdit)).empty());
    ASSERT_TRUE(openApp(textEdit));
    windows = windowsOf(running(textEdit));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(text(windows.front(), AXAttr::title), "Untitled");
    EXPECT_EQ(text(textViewOf(windows.front())), "");
    EXPECT_EQ(frontPid(), running(textEdit));
}

}  // namespace ToviPlatform::Contract
