// Whole-document writes with backups, on real files in a temporary home:
// the guards, what the new bytes keep of the old, the backup's name and
// modes, pruning, and a fault injected at every file call of a write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "ToviAct/Text/DocumentFiles.h"
#include "ToviAct/Text/DocumentWriter.h"
#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

namespace ToviAct {
namespace {

namespace P = ToviPlatform;
namespace Files = ToviPlatform::Files;
namespace W = DocumentWriter;
namespace fs = std::filesystem;

// Drives whole-document writes against real files, with a fixed time and a backup folder inside a
// temporary home. A test lays down the old bytes with put, calls write, and then reads the
// document and the backup folder back to see what is left. The home folder override and the
// injected faults are state shared through Files, so the destructor resets both, even when an
// ASSERT leaves a test early. Members are initialized in the order they stand, so folder must come
// before home, and home before backups.
struct WriterHome : ::testing::Test {
    P::Testing::TemporaryFolder folder{"tovi-writer"};
    fs::path home = folder.path();
    fs::path backups = home / "Backups";
    P::Date now{1.7e9};

    WriterHome() { Files::overrideFolder(Files::Folder::home, home); }
    ~WriterHome() override {
        Files::setFaultsForTesting({});
        Files::overrideFolder(Files::Folder::home, std::nullopt);
    }

    std::string put(const std::string& name, const std::string& bytes) {
        std::ofstream(home / name, std::ios::binary) << bytes;
        return P::FileURLs::fileURL((home / name).string());
    }
    std::string bytes(const std::string& name) const { return Files::read(home / name).data; }
    // The backup folder need not exist until a write makes it, and directory_iterator would throw
    // on a missing one. An absent folder therefore counts as no backups.
    std::vector<fs::path> backupFiles() const {
        std::vector<fs::path> out;
        if (!fs::exists(backups)) return out;
        for (const auto& e : fs::directory_iterator(backups)) out.push_back(e.path());
        return out;
    }
    // Without a digest the file counts as unchanged since it was read. The argument of value_or is
    // evaluated even when a digest is given, so the file is read here on each call, before
    // W::write starts.
    W::Result write(const std::string& name, const std::string& text, std::optional<std::string> digest = {}) {
        const auto url = P::FileURLs::fileURL((home / name).string());
        return W::write(text, url, digest.value_or(FileDigest::of(bytes(name))), false, backups, now);
    }
    // Empty for a write that succeeded, so it can be streamed into any assertion message.
    static std::string sentence(const W::Result& r) {
        const auto* f = std::get_if<ActFailure>(&r);
        return f ? f->message : "";
    }
};

// Follows one plain write from start to end: the document, the backup's bytes, its modes and its
// name.
TEST_F(WriterHome, WritesWithABackupOfTheEarlierBytes) {
    put("notes.txt", "one\ntwo\n");
    const auto result = write("notes.txt", "three");
    ASSERT_TRUE(std::holds_alternative<W::Written>(result)) << sentence(result);
    const auto written = std::get<W::Written>(result);
    // Counts the text as given: "three" is 5, though the file ends up with 6 bytes because the old
    // text's last line break is added.
    EXPECT_EQ(written.characters, 5);
    EXPECT_TRUE(written.inPlace);
    EXPECT_EQ(bytes("notes.txt"), "three\n") << "the trailing line break is kept";
    const auto files = backupFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(P::FileURLs::fileURL(files[0].string()), written.backup);
    EXPECT_EQ(Files::read(files[0]).data, "one\ntwo\n");
    // Backups hold the person's text, so the file and its folder are open to their owner alone.
    EXPECT_EQ(Files::permissions(files[0]), 0600u);
    EXPECT_EQ(Files::permissions(backups), 0700u);
    // The tag in the name comes from the document's path, not from its content. It stays the same
    // from one write to the next and tells apart files of the same name in different folders.
    const std::string digest = FileDigest::of((home / "notes.txt").string()).substr(0, 6);
    const std::regex name(
        "notes \\[" + digest +
        "\\] \\d{4}-\\d{2}-\\d{2} at \\d{2}\\.\\d{2}\\.\\d{2}\\.\\d{3} [0-9a-f]{6}\\.tovi-backup\\.txt");
    EXPECT_TRUE(std::regex_match(files[0].filename().string(), name)) << files[0].filename();
}

// The new text takes on the line ending that most of the old one used, and LF on a tie or when
// there was none. A last line break is added only if the old text had one: "x" over "a\r\nb\r\n"
// is written as "x\r\n".
TEST_F(WriterHome, KeepsLineEndingsAndTheByteOrderMark) {
    struct Case {
        std::string old;
        std::string text;
        std::string written;
    };
    const std::vector<Case> cases{
        {"a\r\nb\r\nc\r\nd\ne", "x\ny", "x\r\ny"},          // 3 pairs, 1 bare: CR LF
        {"a\r\nb\r\nc\nd\ne", "x\ny", "x\ny"},              // 2 of each: LF
        {"\xEF\xBB\xBFold\n", "new", "\xEF\xBB\xBFnew\n"},  // the mark and the last line break
        {"old", "new\r\nline", "new\nline"},
        {"a\r\nb\r\n", "x", "x\r\n"},
    };
    for (const auto& c : cases) {
        put("doc.txt", c.old);
        // The first two cases have more than three lines, so the shrink guard applies to them. The
        // new text has 3 characters of 9, which is just above the share at which it would refuse.
        const auto result = write("doc.txt", c.text);
        EXPECT_TRUE(std::holds_alternative<W::Written>(result)) << sentence(result);
        EXPECT_EQ(bytes("doc.txt"), c.written) << c.old;
    }
}

// Each refusal must come before anything is written, so the test ends by checking that there is no
// backup and that the document still has its old bytes.
TEST_F(WriterHome, GuardsBeforeAnyBackup) {
    const std::string lines = "first line\nsecond\nthird\nfourth\n";
    put("doc.txt", lines);
    // The digest is empty here and would not match either, so this also shows that the cut is
    // reported ahead of a changed file.
    EXPECT_EQ(sentence(W::write("x", P::FileURLs::fileURL((home / "doc.txt").string()), "", true, backups, now)),
              "the read was cut: this document is too long to rewrite whole");
    // A text of nothing but spaces and line breaks counts as empty.
    EXPECT_EQ(sentence(write("doc.txt", " \n\t\r\n ")),
              "the new text is empty: Lanternfly never empties a document's file");
    EXPECT_EQ(sentence(write("doc.txt", "new", std::string(64, '0'))),
              "the file changed since it was read: read it again");
    // 11 + 7 + 6 + 7 characters make the 31, line breaks included. The 4 are those of "tiny",
    // without the line break that a write would add.
    EXPECT_EQ(sentence(write("doc.txt", "tiny")),
              "that would remove most of the document (4 of 31 characters would be left); write the whole new text, "
              "or tell the person if removing it is what they asked");
    fs::create_symlink(home / "doc.txt", home / "link.txt");
    EXPECT_EQ(sentence(write("link.txt", "new text here")),
              "the file is a link to another file, so Lanternfly does not write it");
    // The digest is wrong too, yet the sentence is about the missing file, so that is settled
    // first.
    EXPECT_EQ(sentence(write("missing.txt", "new", "x")), "the file is not a saved file");
    // Root may write to a file in spite of its mode, so the case is left out there.
    if (::geteuid() != 0) {
        put("readonly.txt", "old");
        ::chmod((home / "readonly.txt").c_str(), 0444);
        EXPECT_EQ(sentence(write("readonly.txt", "new")),
                  "the file is read-only, so it was not written; ask the person to make it writable");
    }
    EXPECT_TRUE(backupFiles().empty());
    EXPECT_EQ(bytes("doc.txt"), lines);
}

// The guard applies from 400 characters or 4 lines, and trips when less than 30 percent would be
// left. Of 400 characters, 120 pass and 119 do not; of 10 characters on 4 lines, 3 pass and 2 do
// not.
TEST_F(WriterHome, ShrinkGuard) {
    struct Case {
        std::string old;
        std::size_t newLength;
        bool trips;
    };
    // 133 + 1 + 132 + 1 + 132 is 399 characters on 3 lines, one short of both limits, so even a
    // single character may replace it.
    const std::string short399 = std::string(133, 'a') + "\n" + std::string(132, 'b') + "\n" + std::string(132, 'c');
    const std::string fourLines = "ab\ncd\r\nef\ng";  // 10 characters (CR LF is one), 4 lines
    const std::vector<Case> cases{
        {short399, 1, false},
        {std::string(400, 'a'), 119, true},
        {std::string(400, 'a'), 120, false},
        {fourLines, 3, false},
        {fourLines, 2, true},
        {"a\r\nb\r\nc\r\nd\r\n", 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(W::removesMost(c.old, std::string(c.newLength, 'x')), c.trips) << c.old.size() << " " << c.newLength;
}

// documentOf gives the key that pruning groups backups by: the name with its tag, then the
// extension. A name without the backup marker, or with the marker but no date, gives none, which
// keeps other files out of the count.
TEST_F(WriterHome, BackupNamesKeysAndTilde) {
    EXPECT_EQ(W::documentOf("notes [3f2a9c] 2025-03-04 at 09.15.02.123 e4b1d0.tovi-backup.txt"), "notes [3f2a9c]|txt");
    EXPECT_EQ(W::documentOf("notes 2025-03-04 at 09.15.02.123.txt"), std::nullopt);
    EXPECT_EQ(W::documentOf("notes.tovi-backup.txt"), std::nullopt);
    // The home folder itself is not shortened, only paths below it.
    EXPECT_EQ(W::tilde(home), home.string());
    EXPECT_EQ(W::tilde(home / "a" / "b"), "~/a/b");
    EXPECT_EQ(W::tilde("/elsewhere/a"), "/elsewhere/a");
    // The path is decoded and its dots resolved before the digest is taken, so different spellings
    // of one path share a tag. A document without an extension ends in the bare marker.
    const auto name = W::backupName("file:///x/./y/../Read%20me", now);
    EXPECT_EQ(name.rfind("Read me [" + FileDigest::of("/x/Read me").substr(0, 6) + "] ", 0), 0u) << name;
    EXPECT_TRUE(name.ends_with(".tovi-backup")) << name;
    // The date must survive the trip through the name, because pruning falls back on it where no
    // birth time is kept.
    EXPECT_EQ(W::dateInName(W::backupName("file:///n.txt", now)), now);
}

// Two caps are at work, 20 backups for a document and 200 in all, and a document's oldest backup
// is spared from both while it is under a day old.
TEST_F(WriterHome, PruningKeepsTheCaps) {
    // Birth times (or, where none is kept, the names' dates) are today's.
    const auto today = P::systemNow();
    Files::createFolder(backups);
    const auto make = [&](const std::string& doc, int i) {
        // Each backup is dated ten minutes back plus i milliseconds, so a higher i is newer and no
        // two made with different numbers share a time.
        const auto stamp = P::Dates::format(today.addingSeconds(i * 0.001 - 600), "yyyy-MM-dd 'at' HH.mm.ss.SSS");
        std::ofstream(backups / (doc + " [111111] " + stamp + " " + std::to_string(100000 + i) + ".tovi-backup.txt"))
            << i;
    };
    const auto count = [&](const std::string& prefix) {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(backups)) n += e.path().filename().string().starts_with(prefix);
        return n;
    };
    for (int i = 0; i < 22; ++i) make("a", i);
    std::ofstream(backups / "unrelated.txt") << "x";
    std::ofstream(backups / ".hidden 2025-01-01 at x.tovi-backup.txt") << "x";
    // Of the 22, numbers 2 to 21 are the 20 newest and number 0 is spared as the oldest, so only
    // number 1 goes.
    W::prune(backups, today);
    EXPECT_EQ(count("a ["), 21u) << "the 20 newest and the oldest, under a day old";
    // Rebuilds the name of number 0, to show that it is the oldest that was kept and not just some
    // 21st file.
    EXPECT_TRUE(fs::exists(backups / ("a [111111] " +
                                      P::Dates::format(today.addingSeconds(-600), "yyyy-MM-dd 'at' HH.mm.ss.SSS") +
                                      " 100000.tovi-backup.txt")));
    // Files that are not backups, and hidden ones even if they look like backups, are neither
    // counted nor removed.
    EXPECT_TRUE(fs::exists(backups / "unrelated.txt"));
    EXPECT_TRUE(fs::exists(backups / ".hidden 2025-01-01 at x.tovi-backup.txt"));
    W::prune(backups, today.addingSeconds(2 * 86400.0));
    EXPECT_EQ(count("a ["), 20u) << "the oldest is more than a day old now";

    // 200 in all: 11 more documents of 17 backups each make 207 of them.
    for (int d = 0; d < 11; ++d)
        for (int i = 0; i < 17; ++i) make("d" + std::to_string(d), 100 + d * 17 + i);
    // No document is over 20 now, so only the total matters. The seven oldest of the 207 are
    // numbers 2 to 8 of "a"; number 2 is spared as the oldest of its document, so six go and 201
    // stay.
    W::prune(backups, today);
    std::size_t all = 0;
    for (const auto& e : fs::directory_iterator(backups)) {
        const auto name = e.path().filename().string();
        all += !name.starts_with(".") && W::documentOf(name).has_value();
    }
    EXPECT_EQ(all, 201u) << "200, and the oldest of a document still under a day old";
}

// Breaks one file call at a time, at each of its first eight uses, and checks what holds whatever
// the result: the document is wholly old or wholly new, and a backup that exists has the old
// bytes.
TEST_F(WriterHome, AFaultAtAnyStepLeavesOldOrNewWholeAndTheBackupMatchesTheOld) {
    using Call = Files::Fault::Call;
    const std::string old = "the earlier text of the document\nwith two lines\n";
    const std::string text = "the new text of the document\nalso two lines";
    const std::string fresh = text + "\n";
    int failures = 0;
    for (auto call : {Call::read, Call::write, Call::truncate, Call::sync, Call::rename}) {
        for (int at = 1; at <= 8; ++at) {
            for (std::optional<std::size_t> moves :
                 {std::optional<std::size_t>{}, std::optional<std::size_t>{0}, std::optional<std::size_t>{5}}) {
                // moves concerns calls that transfer bytes, so the other three run once for each
                // position. That makes 48 + 24 = 72 writes.
                if (moves && call != Call::read && call != Call::write) continue;
                SCOPED_TRACE(::testing::Message() << "call " << static_cast<int>(call) << " at " << at << " moves "
                                                  << (moves ? std::to_string(*moves) : "-"));
                fs::remove_all(backups);
                put("doc.txt", old);
                const auto digest = FileDigest::of(old);
                Files::setFaultsForTesting({Files::Fault{.call = call, .at = at, .error = EIO, .moves = moves}});
                const auto result = write("doc.txt", text, digest);
                // A fault that was not reached would still be waiting, and could strike the reads
                // that check the outcome.
                Files::setFaultsForTesting({});
                const auto now = bytes("doc.txt");
                ASSERT_TRUE(now == old || now == fresh) << now;
                const auto files = backupFiles();
                for (const auto& f : files) EXPECT_EQ(Files::read(f).data, old);
                // New bytes in the document demand a backup even if the write reported a failure.
                // With the old bytes in place, a backup may or may not exist.
                if (now == fresh) {
                    EXPECT_EQ(files.size(), 1u);
                }
                if (std::holds_alternative<W::Written>(result)) {
                    EXPECT_EQ(now, fresh);
                } else {
                    ++failures;
                    const auto s = sentence(result);
                    EXPECT_FALSE(s.empty());
                    // A sentence that claims the earlier text was put back has to be true.
                    if (s.find("put back") != std::string::npos) {
                        EXPECT_EQ(now, old) << s;
                    }
                }
                for (const auto& e : fs::directory_iterator(home))
                    EXPECT_FALSE(e.path().filename().string().ends_with("~")) << "no temporary file is left";
            }
        }
    }
    // A late position may never be reached, and the write then simply succeeds. This makes sure
    // that enough faults did strike for the loop to mean something.
    EXPECT_GT(failures, 10);
}

// Aims faults at chosen calls so that each way a write can fail is reached, and checks the
// sentence that tells the person where the earlier text is.
TEST_F(WriterHome, EachRestorePathHasItsSentence) {
    using Call = Files::Fault::Call;
    const std::string old = "the earlier text of the document\nwith two lines\n";
    const std::string text = "the new text of the document\nalso two lines";
    const auto doc = home / "doc.txt";
    struct Case {
        std::string name;
        std::vector<Files::Fault> faults;
        std::string starts;
        bool old;
    };
    // With a path, a fault counts only calls on the document: its first write is the new text and
    // its second the restore. Without one, the first call overall is hit, and that belongs to the
    // backup, which is made before the document is touched.
    const std::vector<Case> cases{
        {"the write fails, the restore takes",
         {{.call = Call::write, .at = 1, .path = doc}},
         "the file could not be written; the earlier text was put back",
         true},
        {"the truncate fails, the restore takes",
         {{.call = Call::truncate, .at = 1, .path = doc}},
         "the file could not be written; the earlier text was put back",
         true},
        {"the write and its restore fail",
         {{.call = Call::write, .at = 1, .path = doc}, {.call = Call::write, .at = 2, .path = doc}},
         "the file could not be written; the earlier text is kept as ",
         true},
        {"a zero-byte write ends the loop",
         {{.call = Call::write, .at = 1, .moves = 0, .path = doc}},
         "the file could not be written; the earlier text was put back",
         true},
        {"the backup cannot be written",
         {{.call = Call::write, .at = 1}},
         "the earlier text could not be kept as a backup, so the file was not written",
         true},
        {"the backup cannot be flushed",
         {{.call = Call::sync, .at = 1}},
         "the earlier text could not be kept as a backup, so the file was not written",
         true},
    };
    for (const auto& c : cases) {
        fs::remove_all(backups);
        put("doc.txt", old);
        Files::setFaultsForTesting(c.faults);
        const auto result = write("doc.txt", text, FileDigest::of(old));
        Files::setFaultsForTesting({});
        // Only the start is compared, since one of the sentences goes on with the name of the
        // backup, which differs from run to run.
        EXPECT_EQ(sentence(result).rfind(c.starts, 0), 0u) << c.name << ": " << sentence(result);
        EXPECT_EQ(bytes("doc.txt"), old) << c.name;
    }
}

// Calls the fallback directly. It puts a new file in the place of the old one by a rename, so what
// the old file carried besides its bytes has to be brought over.
TEST_F(WriterHome, TheFallbackReplacesTheFileWhole) {
    const std::string old = "old text\n";
    put("doc.txt", old);
    ::chmod((home / "doc.txt").c_str(), 0640);
    const auto url = P::FileURLs::fileURL((home / "doc.txt").string());
    const auto result = W::replaceWhole(url, "new text\n", old, FileDigest::of(old), 8, backups, now);
    ASSERT_TRUE(std::holds_alternative<W::Written>(result)) << sentence(result);
    EXPECT_FALSE(std::get<W::Written>(result).inPlace);
    EXPECT_EQ(bytes("doc.txt"), "new text\n");
    // A newly created file would not have this mode by itself, so 0640 shows that it was copied
    // from the old document.
    EXPECT_EQ(Files::permissions(home / "doc.txt"), 0640u);
    ASSERT_EQ(backupFiles().size(), 1u);

    // Changed meanwhile: nothing replaced, no temporary file left.
    const auto changed = W::replaceWhole(url, "newer\n", "new text\n", FileDigest::of("other"), 5, backups, now);
    EXPECT_EQ(sentence(changed), "the file changed since it was read: read it again (nothing was written)");
    EXPECT_EQ(bytes("doc.txt"), "new text\n");
    // The rename fails: unchanged, with the sentence for it.
    Files::setFaultsForTesting({{.call = Files::Fault::Call::rename, .at = 1, .error = EXDEV}});
    // The digest is right this time, so the call gets as far as the rename and fails there.
    const auto moved = W::replaceWhole(url, "newer\n", "new text\n", FileDigest::of("new text\n"), 5, backups, now);
    Files::setFaultsForTesting({});
    EXPECT_EQ(sentence(moved), "the file could not be written (cannot be written); it is unchanged");
    EXPECT_EQ(bytes("doc.txt"), "new text\n");
    // Covers both failed calls above: the temporary file, known by its final "~", must be gone
    // after each.
    for (const auto& e : fs::directory_iterator(home)) EXPECT_FALSE(e.path().filename().string().ends_with("~"));
}

}  // namespace
}  // namespace ToviAct
