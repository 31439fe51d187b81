#pragma once
// Files dragged from one app's window onto another's drop target, as a Mac
// takes them: a file dropped on a message being written becomes its
// attachment; dropped on a folder's row, or in a window showing a folder,
// it moves there on disk (with Option held, a copy goes), and a window
// showing that folder lists it; dropped on what takes no files, nothing
// changes. Nothing outside the test's home is ever
// moved, copied or written.
//
//   INSTANTIATE_TEST_SUITE_P(Sim, DropsContract, ::testing::Values(DropsFactory(makeDropsHarness)));
//
// The harness makes a temporary home holding Documents/report.txt (the
// text "numbers\n"), Documents/notes.txt, the empty folders
// Documents/Archive and Desktop, and outside the home a folder holding
// secret.txt. On one main display at (0, 0, 1440, 900) it stages:
//   - Mail ("com.apple.mail") in front with a new message window at
//     (300, 90, 760, 600): a Subject field (AXTextField, description
//     "Subject:") at (386, 234, 650, 26) and the body, a text view
//     (AXTextArea, description "Message body") at (300, 276, 760, 414),
//     which takes dropped files as attachments: an element inside it whose
//     title is the file's name;
//   - Finder ("com.apple.finder") with a window on Documents at
//     (1080, 90, 340, 400), its AXDocument the folder's file URL, whose
//     outline has a row per entry (Archive, notes.txt, report.txt), each
//     showing its name as a static text, followed by a row "secret.txt" for
//     the file outside the home and a row "Elsewhere" for the folder
//     outside it; and a window on Desktop at (1080, 500, 340, 300), its
//     AXDocument that folder's URL, with no rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "ToviPlatform/Desktop/tests/ContractReads.h"

namespace ToviPlatform::Contract {

class DropsHarness : public ContractHarness {
public:
    virtual std::filesystem::path home() = 0;
    // The folder outside the home.
    virtual std::filesystem::path outside() = 0;
};
using DropsFactory = std::function<std::unique_ptr<DropsHarness>()>;

class DropsContract : public BasicContractSuite<DropsHarness> {
protected:
    void SetUp() override {
        BasicContractSuite::SetUp();
        if (IsSkipped()) return;
        source = desk->events().createEventSource(-1);
        documents = harness->home() / "Documents";
        for (const auto& a : desk->workspace().runningApplications())
            if (a.bundleIdentifier == "com.apple.finder") finder = ax->applicationElement(a.pid);
        ASSERT_FALSE(finder.isNull());
    }
    // Where the row of Finder showing `name` is (its middle).
    std::optional<Point> rowAt(const std::string& name) {
        for (const auto& w : list(finder, AXAttr::windows)) {
            const Element label = find(*w.as<Element>(), AXAttr::value, name, 6);
            if (label.isNull()) continue;
            for (Element up = label; !up.isNull(); up = element(up, AXAttr::parent))
                if (text(up, AXAttr::role) == AXRoles::row) {
                    auto p = ax->copyAttributeValue(up, AXAttr::position);
                    auto s = ax->copyAttributeValue(up, AXAttr::size);
                    if (!p.ok() || !s.ok()) return std::nullopt;
                    return Rect{*p.value->as<Point>(), *s.value->as<Size>()}.center();
                }
        }
        return std::nullopt;
    }
    // The attachment titled `name` in the message (null: none).
    Element attachment(const std::string& name) {
        auto windows = list(app, AXAttr::windows);
        return windows.empty() ? Element{} : find(*windows.front().as<Element>(), AXAttr::title, name, 6);
    }
    // A left-button drag at the HID tap, with `flags` held.
    void drag(Point from, Point to, std::uint64_t flags = 0) {
        auto post = [&](std::uint32_t type, Point at) {
            Event e = makeMouseEvent(&*source, type, at, MouseButton::left);
            e.flags = flags;
            e.setIntegerField(EventField::mouseEventClickState, 1);
            desk->events().post(EventTapLocation::hid, e);
        };
        post(EventType::mouseMoved, from);
        post(EventType::leftMouseDown, from);
        for (int i = 1; i <= 6; ++i)
            post(EventType::leftMouseDragged,
                 Point{from.x + (to.x - from.x) * i / 6, from.y + (to.y - from.y) * i / 6});
        post(EventType::leftMouseUp, to);
    }
    void dragRow(const std::string& name, Point to, std::uint64_t flags = 0) {
        const auto from = rowAt(name);
        ASSERT_TRUE(from.has_value()) << name;
        drag(*from, to, flags);
    }
    static std::string bytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::size_t entries(const std::filesystem::path& folder) {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
        return n;
    }

    std::optional<EventSource> source;
    std::filesystem::path documents;
    Element finder;
};

TEST_P(DropsContract, AFileDroppedOnTheMessageBecomesItsAttachment) {
    ASSERT_TRUE(attachment("report.txt").isNull());
    dragRow("report.txt", Point{680, 480});
    EXPECT_FALSE(attachment("report.txt").isNull()) << "no attachment named after the file";
    EXPECT_EQ(bytes(documents / "report.txt"), "numbers\n") << "attaching moved the file";
    EXPECT_TRUE(rowAt("report.txt").has_value());
}

TEST_P(DropsContract, AFileDroppedOnAFolderRowMovesIntoIt) {
    const auto archive = rowAt("Archive");
    ASSERT_TRUE(archive.has_value());
    dragRow("report.txt", *archive);
    EXPECT_EQ(bytes(documents / "Archive" / "report.txt"), "numbers\n");
    EXPECT_FALSE(std::filesystem::exists(documents / "report.txt"));
    EXPECT_FALSE(rowAt("report.txt").has_value()) << "the moved file's row is still there";
    EXPECT_TRUE(rowAt("notes.txt").has_value());
}

TEST_P(DropsContract, AFileDroppedInAWindowShowingAFolderMovesThere) {
    dragRow("notes.txt", Point{1250, 650});
    EXPECT_TRUE(std::filesystem::exists(harness->home() / "Desktop" / "notes.txt"));
    EXPECT_FALSE(std::filesystem::exists(documents / "notes.txt"));
    // The Desktop window lists it now: dragged from there into Archive, it moves on.
    const auto listed = rowAt("notes.txt");
    ASSERT_TRUE(listed.has_value()) << "the window showing the folder does not list the file";
    EXPECT_GE(listed->y, 500);
    const auto archive = rowAt("Archive");
    ASSERT_TRUE(archive.has_value());
    drag(*listed, *archive);
    EXPECT_TRUE(std::filesystem::exists(documents / "Archive" / "notes.txt"));
    EXPECT_FALSE(rowAt("notes.txt").has_value());
}

TEST_P(DropsContract, WithOptionHeldTheDropCopies) {
    const auto archive = rowAt("Archive");
    ASSERT_TRUE(archive.has_value());
    dragRow("report.txt", *archive, EventFlags::option);
    EXPECT_EQ(bytes(documents / "Archive" / "report.txt"), "numbers\n");
    EXPECT_EQ(bytes(documents / "report.txt"), "numbers\n");
    EXPECT_TRUE(rowAt("report.txt").has_value());
}

TEST_P(DropsContract, ADropOnWhatTakesNoFilesChangesNothing) {
    struct Case {
        const char* what;
        Point at;
    };
    for (const Case& c : {Case{"the Subject field", {700, 247}}, Case{"the message's tool bar", {700, 138}},
                          Case{"the empty desktop", {150, 400}}, Case{"Finder's title bar", {1300, 100}}}) {
        SCOPED_TRACE(c.what);
        dragRow("report.txt", c.at);
        EXPECT_EQ(bytes(documents / "report.txt"), "numbers\n");
        EXPECT_TRUE(attachment("report.txt").isNull());
        EXPECT_EQ(entries(documents / "Archive"), 0u);
        EXPECT_EQ(entries(harness->home() / "Desktop"), 0u);
    }
}

TEST_P(DropsContract, NothingOutsideTheHomeIsMovedOrWritten) {
    const auto archive = rowAt("Archive"), elsewhere = rowAt("Elsewhere");
    ASSERT_TRUE(archive.has_value());
    ASSERT_TRUE(elsewhere.has_value());
    dragRow("secret.txt", *archive);
    EXPECT_TRUE(std::filesystem::exists(harness->outside() / "secret.txt"));
    EXPECT_EQ(entries(documents / "Archive"), 0u);
    dragRow("report.txt", *elsewhere);
    EXPECT_EQ(bytes(documents / "report.txt"), "numbers\n");
    EXPECT_EQ(entries(harness->outside()), 1u);
    // Nor attached from outside it.
    dragRow("secret.txt", Point{680, 480});
    EXPECT_TRUE(attachment("secret.txt").isNull());
}

}  // namespace ToviPlatform::Contract
