// The read and write verbs on the simulated desktop over real files in a
// temporary home: a window that shows its document in full is read from the
// window; one that shows none of it is read from its saved file, which the
// same task may then rewrite whole, once, after a backup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ToviAct/Core/tests/ActDesk.h"
#include "ToviAct/Text/DocumentFiles.h"
#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"
#include "ToviSim/Library/SceneLibrary.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Action;
namespace P = ToviPlatform;
namespace Files = ToviPlatform::Files;
namespace fs = std::filesystem;

// The three lines take 24, 12 and 11 characters with their line breaks, 47 in all, which is the
// count the first test expects in the read message; change this text and that number changes too.
const std::string saved = "first line of the notes\nsecond line\nthird line\n";

// The members are declared in the order they depend on each other: file and backups are built from
// home, and the desk is destroyed before the temporary folder it works in.
struct DocumentDesk {
    P::Testing::TemporaryFolder home{"tovi-read-write"};
    fs::path file = home.path() / "Documents" / "notes.txt";
    fs::path backups = home.path() / "Backups";
    std::unique_ptr<ActDesk> desk;

    // A viewer whose window shows the document's name but none of its text.
    explicit DocumentDesk(bool viewer = true) {
        // An output stream does not create missing folders; without this the next line would fail
        // silently and leave no file to read.
        fs::create_directories(file.parent_path());
        // The unnamed stream closes at the end of the statement, so the text is on disk before the
        // desk is built.
        std::ofstream(file, std::ios::binary) << saved;
        Files::overrideFolder(Files::Folder::home, home.path());
        auto scene = ToviSim::Scene::standard();
        scene.home = home.path().string();
        if (viewer) {
            auto& app = scene.addApp(ToviSim::AppSpec::make("Viewer", "com.example.viewer", "viewer"));
            app.frontmost = true;
            auto& window = app.addWindow(ToviSim::WindowSpec::make("notes.txt", P::makeRect(200, 100, 600, 400), "w"));
            // This ties the window to the file. The window has no other link to it than this URL
            // and its title.
            window.document = P::FileURLs::fileURL(file.string());
            window.add(ToviSim::NodeSpec::staticText("Preview").withFrame(P::makeRect(220, 140, 200, 20)));
        } else {
            ToviSim::Library::addTextEditor(scene, ToviSim::Library::TextDocument::minutes);
        }
        MacActuator::Setup setup;
        setup.settings.backupDirectory = backups.string();
        desk = std::make_unique<ActDesk>(scene, std::move(setup));
    }
    // The override is set outside this object and would otherwise outlast it, leaving later tests
    // with a home folder that has been deleted.
    ~DocumentDesk() { Files::overrideFolder(Files::Folder::home, std::nullopt); }

    // Takes a fresh look for each action, while the caller supplies the task token. Passing the
    // same token twice is what lets a write rest on an earlier read; a new token stands for a new
    // task.
    ToviCore::ActionResult act(const Action& action, const std::shared_ptr<ToviCore::CancelToken>& task) {
        const auto look = desk->look();
        return desk->onVirtualTime([&] { return desk->actuator->perform(action, &look, task); }, 0.01);
    }
    [[nodiscard]] std::string onDisk() const { return Files::read(file).data; }
};

TEST(ReadWrite, ADocumentTheWindowDoesNotShowIsReadFromItsFileAndRewrittenOnce) {
    DocumentDesk d;
    const auto task = ToviCore::CancelToken::make();
    const auto read = d.act(Action::Read{std::nullopt}, task);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.via, "file-read");
    EXPECT_EQ(read.output, saved);
    EXPECT_NE(read.message.find("the window of Viewer shows no text of its own; read the saved file notes.txt (47 "
                                "characters)"),
              std::string::npos)
        << read.message;
    EXPECT_TRUE(read.message.ends_with(". To change it, write the whole new text in your next reply")) << read.message;

    // Another task has read nothing.
    const auto other = d.act(Action::Write{"someone else's text"}, ToviCore::CancelToken::make());
    // The refusal must also leave the first task's read usable, since that task's write below
    // still succeeds.
    EXPECT_EQ(other.message,
              "write needs a document read first in this task: read it (no id), then write in your next reply");

    // 22 + 12 + 10 = 44 characters, with no line break at the end. The file gains a final one, as
    // the old text had, yet the message counts only the 44 that were given.
    const std::string text = "first line, rewritten\nsecond line\nthird line";
    const auto wrote = d.act(Action::Write{text}, task);
    ASSERT_TRUE(wrote.ok) << wrote.message;
    EXPECT_EQ(wrote.via, "file-write");
    // rfind from position 0 tests for a prefix. The part of the backup's name after the bracket is
    // left unchecked up to its ending.
    EXPECT_EQ(wrote.message.rfind("wrote 44 characters to notes.txt; the earlier text is kept as notes [", 0), 0u)
        << wrote.message;
    EXPECT_TRUE(wrote.message.ends_with(
        ".tovi-backup.txt in ~/Backups (this app does not say whether the document has unsaved changes)"))
        << wrote.message;
    EXPECT_EQ(d.onDisk(), text + "\n");
    // Counted because the loop would pass without checking anything if the folder were empty.
    std::size_t backupsMade = 0;
    for (const auto& e : fs::directory_iterator(d.backups)) {
        ++backupsMade;
        EXPECT_EQ(Files::read(e.path()).data, saved);
    }
    EXPECT_EQ(backupsMade, 1u);

    // The read is used up.
    const auto again = d.act(Action::Write{text + " again"}, task);
    EXPECT_EQ(again.message,
              "write needs a document read first in this task: read it (no id), then write in your next reply");
}

TEST(ReadWrite, AFileChangedAfterTheReadIsNotWrittenAndTheReadStays) {
    DocumentDesk d;
    const auto task = ToviCore::CancelToken::make();
    ASSERT_EQ(d.act(Action::Read{std::nullopt}, task).via, "file-read");
    // Opening the stream empties the file, so it is written again in full with one more line than
    // the task has read.
    std::ofstream(d.file, std::ios::binary) << saved << "added by the person\n";
    const auto refused = d.act(Action::Write{"a whole new text\nof two lines"}, task);
    EXPECT_EQ(refused.message, "the file changed since it was read: read it again");
    // The backup folder may be missing or empty; either shows that the refusal came before a
    // backup was made.
    EXPECT_FALSE(fs::exists(d.backups) && !fs::is_empty(d.backups));
    // Read again, then the write goes ahead.
    ASSERT_EQ(d.act(Action::Read{std::nullopt}, task).via, "file-read");
    EXPECT_TRUE(d.act(Action::Write{"a whole new text\nof two lines\nand a third"}, task).ok);
}

TEST(ReadWrite, AWindowThatShowsItsWholeDocumentIsReadFromTheWindow) {
    DocumentDesk d(false);
    const auto task = ToviCore::CancelToken::make();
    const auto read = d.act(Action::Read{std::nullopt}, task);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(read.via, "ax-read");
    // A read from the window leaves no file read recorded for the task.
    EXPECT_FALSE(d.desk->actuator->fileRead(task));
}

// Each reading pairs an error code with an optional value, and the first argument may be absent
// altogether. A yes from either side wins over a no, and a no stands when the other side is
// unsupported.
TEST(ReadWrite, EditedStates) {
    using E = MacActuator::Edited;
    using R = MacActuator::EditedReading;
    const R unsupported{P::AXErrors::attributeUnsupported, std::nullopt};
    const R noValue{P::AXErrors::noValue, std::nullopt};
    const R yes{P::AXErrors::success, true};
    const R no{P::AXErrors::success, false};
    const R broken{P::AXErrors::cannotComplete, std::nullopt};
    const R empty{P::AXErrors::success, std::nullopt};
    EXPECT_EQ(MacActuator::classifyEdited(std::nullopt, unsupported), E::notReported);
    EXPECT_EQ(MacActuator::classifyEdited(noValue, unsupported), E::notReported);
    EXPECT_EQ(MacActuator::classifyEdited(yes, no), E::yes);
    EXPECT_EQ(MacActuator::classifyEdited(no, yes), E::yes);
    EXPECT_EQ(MacActuator::classifyEdited(no, unsupported), E::no);
    // A failed first reading gives unknown even though the second says yes. In the same way,
    // success without a value below is unknown, not the same as an attribute that is not reported.
    EXPECT_EQ(MacActuator::classifyEdited(broken, yes), E::unknown);
    EXPECT_EQ(MacActuator::classifyEdited(std::nullopt, empty), E::unknown);
}

}  // namespace
}  // namespace ToviAct
