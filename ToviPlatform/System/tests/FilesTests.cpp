/*
 * Checks the file layer against a real temporary folder: where standard folders are found,
 * whole-file and positional reads and writes, moves, links, listings, permissions, and what is
 * left behind when a step fails. Failures are provoked through global test hooks, which the
 * fixture clears after each test so that one test's faults do not reach the next. Modes and folder
 * contents are read back with plain stat and directory iteration, apart from the layer under test.
 * Tests that change the umask put it back before they check the results.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/SystemError.h"
#include "ToviPlatform/System/tests/TemporaryFolder.h"

using namespace ToviPlatform;
using namespace ToviPlatform::Files;

namespace {

// 0xFFFF stands for a failed stat. It cannot be a real result, since the mask 07777 leaves at most
// 0xFFF, so a missing file matches no expected mode. stat follows links, so for a link this is the
// mode of its target.
unsigned modeOf(const Path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0xFFFF;
    return st.st_mode & 07777;
}

// Hidden names are included, so a temporary left behind by a failed write shows up in the
// comparison.
std::set<std::string> names(const Path& folder) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// A fresh folder per test, removed afterwards.
class FilesTest : public ::testing::Test {
protected:
    // Also runs when an ASSERT has left the test body early, before the body's own resets.
    void TearDown() override {
        setBeforeWriteHookForTesting({});
        setRenameNoReplaceUnsupportedForTesting(false);
        setWriteFaultForTesting({});
        setFaultsForTesting({});
    }
    ToviPlatform::Testing::TemporaryFolder temporary{"tovi-files"};
    // Initialised from `temporary`, so it has to be declared after it.
    Path root = temporary.path();
};

// Sets environment variables for one test and restores them.
class ScopedEnv {
public:
    void set(const char* name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name);
        // The old value is copied before the environment changes, because setenv may invalidate
        // the pointer getenv returned.
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        // Undone newest first, because one name may be saved twice. XDG_DATA_HOME below is first
        // saved with its original value and then as unset; going backwards unsets it and then puts
        // the original back.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

}  // namespace

TEST_F(FilesTest, FoldersFollowXDG) {
    ScopedEnv env;
    env.set("HOME", root.string());
    env.set("XDG_DATA_HOME", std::nullopt);
    // A relative path in this variable does not count, so the caches folder falls back to `.cache`
    // under home.
    env.set("XDG_CACHE_HOME", "relative/ignored");
    env.set("XDG_CONFIG_HOME", std::nullopt);
    env.set("TMPDIR", std::nullopt);
    EXPECT_EQ(folder(Folder::home), root);
    EXPECT_EQ(folder(Folder::applicationSupport), root / ".local/share");
    EXPECT_EQ(folder(Folder::caches), root / ".cache");
    EXPECT_EQ(folder(Folder::configuration), root / ".config");
    EXPECT_EQ(folder(Folder::pictures), root / "Pictures");
    EXPECT_EQ(folder(Folder::movies), root / "Videos");
    EXPECT_EQ(folder(Folder::music), root / "Music");
    EXPECT_EQ(folder(Folder::publicShare), root / "Public");
    EXPECT_EQ(folder(Folder::temporary), Path("/tmp"));

    createFolder(root / ".config");
    std::ofstream(root / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                                      "XDG_VIDEOS_DIR=\"/media/videos\"\n"
                                                      "XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n"
                                                      "XDG_DOWNLOAD_DIR=relative\n"
                                                      "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
                                                      "XDG_PUBLICSHARE_DIR=\"/srv/public\"\n";
    // From here on the file decides: `$HOME` is expanded, an absolute path is taken as it stands
    // and an escaped quote loses its backslash.
    EXPECT_EQ(folder(Folder::pictures), root / "Bilder");
    EXPECT_EQ(folder(Folder::movies), Path("/media/videos"));
    EXPECT_EQ(folder(Folder::desktop), root / "My \"Desk\"");
    // The entry for downloads is relative and unquoted, so it is passed over and the default under
    // home stays.
    EXPECT_EQ(folder(Folder::downloads), root / "Downloads");
    EXPECT_EQ(folder(Folder::music), root / "Musik");
    EXPECT_EQ(folder(Folder::publicShare), Path("/srv/public"));

    env.set("XDG_DATA_HOME", (root / "data").string());
    env.set("XDG_CONFIG_HOME", (root / "elsewhere").string());
    env.set("TMPDIR", "/var/tmp");
    EXPECT_EQ(folder(Folder::applicationSupport), root / "data");
    EXPECT_EQ(folder(Folder::configuration), root / "elsewhere");
    // The user-dirs file is looked up in the configuration folder. That is now `elsewhere`, which
    // holds no such file, so pictures returns to its default.
    EXPECT_EQ(folder(Folder::pictures), root / "Pictures");
    EXPECT_EQ(folder(Folder::temporary), Path("/var/tmp"));

    // An override outranks the environment variable, and nullopt takes it away again, which brings
    // the variable back.
    overrideFolder(Folder::applicationSupport, root / "override");
    EXPECT_EQ(folder(Folder::applicationSupport), root / "override");
    overrideFolder(Folder::applicationSupport, std::nullopt);
    EXPECT_EQ(folder(Folder::applicationSupport), root / "data");
}

TEST_F(FilesTest, CreateFolderSetsModeExactly) {
    ::mode_t old = ::umask(0077);
    // With umask 0077 a plain mkdir would turn 0750 into 0700, so the result shows that the mode
    // is applied in spite of the umask.
    Path deep = root / "a" / "b" / "Tovi";
    createFolder(deep, 0750);
    ::umask(old);
    EXPECT_EQ(modeOf(deep), 0750u);
    EXPECT_EQ(modeOf(root / "a"), 0750u);  // created parents get the mode too
    ASSERT_EQ(::chmod(deep.c_str(), 0777), 0);
    // The named folder is brought to the requested mode even when it already exists: here from
    // 0777 to the default 0700.
    createFolder(deep);
    EXPECT_EQ(modeOf(deep), 0700u);
    EXPECT_EQ(modeOf(root), 0700u);  // existing parents untouched (mkdtemp made it 0700)

    std::ofstream(root / "file") << "x";
    try {
        // A regular file stands where a parent folder is needed, so nothing can be created below
        // it.
        createFolder(root / "file" / "below");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code, ENOTDIR);
    }
}

TEST_F(FilesTest, WriteAtomicCreatesTheTemporaryWithTheModeBeforeWriting) {
    ::mode_t old = ::umask(0);
    Path target = root / "history.json";
    std::optional<Path> seenTemp;
    unsigned seenMode = 0;
    std::optional<std::uintmax_t> seenSize;
    // The hook runs once the temporary exists and before the first byte is written. The umask is 0
    // here, so nothing else could have narrowed the mode; the contents are therefore not readable
    // by others even for a moment.
    setBeforeWriteHookForTesting([&](const Path& temp) {
        seenTemp = temp;
        seenMode = modeOf(temp);
        seenSize = size(temp);
    });
    writeAtomic(target, "[1,2,3]");
    ::umask(old);
    ASSERT_TRUE(seenTemp);
    // The temporary has to lie next to its target, because a rename cannot cross file systems.
    EXPECT_EQ(seenTemp->parent_path(), root);
    EXPECT_EQ(seenMode, 0600u);
    EXPECT_EQ(seenSize, 0u);
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(read(target).data, "[1,2,3]");
    EXPECT_EQ(names(root), std::set<std::string>{"history.json"});

    // Replacing a file applies the mode of the new call, not that of the file it replaces.
    writeAtomic(target, "new", 0644);
    EXPECT_EQ(read(target).data, "new");
    EXPECT_EQ(modeOf(target), 0644u);
}

TEST_F(FilesTest, WriteAtomicFailureLeavesTargetAndNoTemporary) {
    Path target = root / "memory.json";
    writeAtomic(target, "old");
    // Fails after the temporary has been created, so the test covers its removal as well as the
    // untouched target.
    setBeforeWriteHookForTesting([](const Path&) { throw FileError("injected", EIO); });
    EXPECT_THROW(writeAtomic(target, "new"), FileError);
    EXPECT_EQ(read(target).data, "old");
    EXPECT_EQ(names(root), std::set<std::string>{"memory.json"});
    setBeforeWriteHookForTesting({});

    // A folder in place of the target: the rename fails and the temporary goes.
    Path dir = root / "taken";
    createFolder(dir / "inside");
    EXPECT_THROW(writeAtomic(dir, "x"), FileError);
    EXPECT_EQ(names(root), (std::set<std::string>{"memory.json", "taken"}));

    try {
        // The parent folder is not created on the way; the caller has to make it first.
        writeAtomic(root / "missing" / "x.json", "x");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code, ENOENT);
    }
}

TEST_F(FilesTest, AppendCreatesWithModeThenAppends) {
    ::mode_t old = ::umask(0);
    Path log = root / "audit.jsonl";
    append(log, "a\n");
    // The mode argument differs from the first call's, and the check for 0600 below shows that it
    // had no effect.
    append(log, "b\n", 0644);  // mode only applies on creation
    ::umask(old);
    EXPECT_EQ(read(log).data, "a\nb\n");
    EXPECT_EQ(modeOf(log), 0600u);
    EXPECT_EQ(size(log), 4u);
    EXPECT_THROW(append(root / "no" / "such", "x"), FileError);
}

TEST_F(FilesTest, AppendLineStartsAfterACutLine) {
    struct Case {
        const char* before;  // nullptr: no file
        const char* line;
        const char* after;
    };
    // A newline goes in front when the last byte of the file is not one, so a cut record spoils
    // just its own line: `{"cut` followed by `a` ends up as two lines. A new, empty or properly
    // ended file gets nothing extra. The last case stops in the middle of a UTF-8 character, so
    // the check has to work on bytes.
    const Case cases[] = {
        {nullptr, "a\n", "a\n"},
        {"", "a\n", "a\n"},
        {"x\n", "a\n", "x\na\n"},
        {"x\n{\"cut", "a\n", "x\n{\"cut\na\n"},
        {"\xE2\x80", "a\n", "\xE2\x80\na\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        Path file = root / "lines.jsonl";
        // Makes a case independent of the one before it; removing an absent file is no error.
        ToviPlatform::Files::remove(file);
        if (c.before) writeAtomic(file, c.before);
        appendLine(file, c.line, 0600, true);
        EXPECT_EQ(read(file).data, c.after);
    }
}

TEST_F(FilesTest, AFailedAppendLeavesTheFileAsItWas) {
    Path file = root / "lines.jsonl";
    append(file, "kept\n");
    // The number of bytes that still fit before the disk counts as full. What was written has to
    // be taken back: with room for 4, the file would otherwise read `kept`, a newline and `lost`.
    for (std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
        SCOPED_TRACE(room);
        setWriteFaultForTesting([&](const Path& path, std::size_t) -> std::optional<std::size_t> {
            // The writeAtomic below has to fail too, although its bytes go to a temporary, so the
            // hook must be asked about the target's path.
            if (path == file) return room;
            return std::nullopt;
        });
        try {
            appendLine(file, "lost line\n");
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code, ENOSPC);
        }
        EXPECT_THROW(append(file, "lost\n"), FileError);
        EXPECT_THROW(writeAtomic(file, "replaced\n"), FileError);
        setWriteFaultForTesting({});
        EXPECT_EQ(read(file).data, "kept\n");
    }
    // The next append starts right behind the kept line, so no remains of the failed ones lie in
    // between.
    appendLine(file, "next\n");
    EXPECT_EQ(read(file).data, "kept\nnext\n");
}

TEST_F(FilesTest, StaleTemporariesGoAndOthersStay) {
    Path file = root / "store.json";
    writeAtomic(file, "[]");
    for (const char* name : {".store.json.tmp-abc", ".store.json.tmp-0123456789ab", ".store.json.tmp-",
                             ".other.json.tmp-abc", "store.json.tmp-abc", ".store.jsonx.tmp-abc"})
        writeAtomic(root / name, "x");
    // The two that go have the leading dot, the exact file name and a non-empty ending. The others
    // differ in one of these: nothing after `tmp-`, another file's name, no leading dot, or the
    // longer name `store.jsonx`.
    EXPECT_EQ(removeStaleTemporaries(file), 2u);
    EXPECT_FALSE(ToviPlatform::Files::exists(root / ".store.json.tmp-abc"));
    for (const char* name :
         {"store.json", ".store.json.tmp-", ".other.json.tmp-abc", "store.json.tmp-abc", ".store.jsonx.tmp-abc"})
        EXPECT_TRUE(ToviPlatform::Files::exists(root / name)) << name;
    // A folder that does not exist has nothing to remove, which is no error.
    EXPECT_EQ(removeStaleTemporaries(root / "missing" / "store.json"), 0u);
    sync(file);
    // Syncing a file that is not there does not throw either.
    sync(root / "missing.json");
}

TEST_F(FilesTest, ReadTellsMissingFromUnreadable) {
    auto missing = read(root / "absent.json");
    EXPECT_EQ(missing.status, ReadResult::Status::missing);
    EXPECT_FALSE(missing.ok());
    // A missing parent folder counts as missing too, not as unreadable.
    EXPECT_EQ(read(root / "absent" / "deeper.json").status, ReadResult::Status::missing);

    createFolder(root / "dir.json");
    auto dir = read(root / "dir.json");
    // Something is there but cannot be read as a file. Callers can tell this from a missing file
    // and so need not take it for an empty start.
    EXPECT_EQ(dir.status, ReadResult::Status::unreadable);
    EXPECT_EQ(dir.reason, "Is a directory");

    std::string bytes(200000, '\0');
    // As 7 is odd, the pattern runs through all 256 byte values, zero included. Together with the
    // length this exposes a read that stops at a zero byte or after one short block.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    writeAtomic(root / "big.bin", bytes);
    auto ok = read(root / "big.bin");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.data, bytes);
    EXPECT_EQ(size(root / "big.bin"), bytes.size());
    EXPECT_EQ(size(root / "absent.json"), std::nullopt);
}

namespace {

// Both ways of moving: renameat2 with RENAME_NOREPLACE, and link then
// unlink where the file system has no such rename.
struct MoveWay {
    const char* name;
    bool noReplaceUnsupported;
};
const MoveWay kMoveWays[] = {{"rename without replacing", false}, {"link and unlink", true}};

// Switches to `way` and gives it a fresh folder of its own.
Path folderMovingBy(const MoveWay& way, const Path& root) {
    // The setting stays in force after the return, until the next way is chosen or TearDown
    // switches it back.
    setRenameNoReplaceUnsupportedForTesting(way.noReplaceUnsupported);
    const Path dir = root / (way.noReplaceUnsupported ? "link" : "rename");
    createFolder(dir);
    return dir;
}

}  // namespace

TEST_F(FilesTest, MoveNoReplaceNeverReplaces) {
    for (const auto& way : kMoveWays) {
        SCOPED_TRACE(way.name);
        const Path dir = folderMovingBy(way, root);
        writeAtomic(dir / "a", "A");
        writeAtomic(dir / "b", "B");
        // A taken target is an ordinary answer, false, with both files untouched. A missing source
        // throws instead, as checked further down.
        EXPECT_FALSE(moveNoReplace(dir / "a", dir / "b"));
        EXPECT_EQ(read(dir / "a").data, "A");
        EXPECT_EQ(read(dir / "b").data, "B");
        EXPECT_TRUE(moveNoReplace(dir / "a", dir / "c"));
        EXPECT_FALSE(Files::exists(dir / "a"));
        EXPECT_EQ(read(dir / "c").data, "A");
        EXPECT_EQ(modeOf(dir / "c"), 0600u);
        // When moving by link and unlink, both names exist for a moment; this shows that the old
        // one is gone afterwards.
        EXPECT_EQ(names(dir), (std::set<std::string>{"b", "c"}));
        try {
            moveNoReplace(dir / "a", dir / "d");
            FAIL() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.code, ENOENT);
        }
        EXPECT_FALSE(Files::exists(dir / "d"));
    }
}

TEST_F(FilesTest, MoveAsideAddsSuffixesAndKeepsEveryFile) {
    for (const auto& way : kMoveWays) {
        SCOPED_TRACE(way.name);
        const Path dir = folderMovingBy(way, root);
        Path store = dir / "lessons.json";
        std::vector<Path> moved;
        // Three moves in a row usually fall within the same second and so share a time stamp,
        // which forces the later ones to find another name.
        for (int i = 0; i < 3; ++i) {
            writeAtomic(store, "v" + std::to_string(i));
            auto to = moveAside(store, "unreadable");
            ASSERT_TRUE(to);
            moved.push_back(*to);
            EXPECT_FALSE(Files::exists(store));
        }
        // Same second or not, every moved file keeps its own bytes.
        std::set<std::string> contents;
        for (const auto& p : moved) {
            EXPECT_EQ(p.parent_path(), dir);
            std::string name = p.filename().string();
            EXPECT_EQ(name.rfind("lessons.json.unreadable-", 0), 0u) << name;
            // A lower bound, not an exact length, because a name that was taken gets an addition
            // such as `-1` after the time.
            EXPECT_GE(name.size(), std::string("lessons.json.unreadable-yyyyMMdd-HHmmss").size()) << name;
            contents.insert(read(p).data);
        }
        EXPECT_EQ(contents, (std::set<std::string>{"v0", "v1", "v2"}));
        EXPECT_EQ(names(dir).size(), 3u);
        // With no file to move there is no new name, and nothing is thrown.
        EXPECT_EQ(moveAside(dir / "absent"), std::nullopt);
    }
}

TEST_F(FilesTest, MoveAsideSkipsTakenNames) {
    for (const auto& way : kMoveWays) {
        SCOPED_TRACE(way.name);
        const Path dir = folderMovingBy(way, root);
        // Occupy the plain names of the next few seconds so the move must take "-1".
        Path store = dir / "history.json";
        Date now = systemNow();
        std::vector<Path> decoys;
        // Takes the names for now up to now + 5 s, so the move finds its name taken even if the
        // clock ticks on meanwhile. The names are formatted in UTC because moveAside has to arrive
        // at the same ones.
        for (int s = 0; s < 6; ++s) {
            decoys.push_back(dir / ("history.json.corrupt-" +
                                    Dates::format(now.addingSeconds(s), "yyyyMMdd-HHmmss", TimeZone::utc())));
            writeAtomic(decoys.back(), "decoy");
        }
        writeAtomic(store, "damaged");
        // Called without a reason, so the name uses `corrupt`, as the decoys do.
        auto to = moveAside(store);
        ASSERT_TRUE(to);
        EXPECT_EQ(to->filename().string().substr(to->filename().string().size() - 2), "-1");
        EXPECT_EQ(read(*to).data, "damaged");
        EXPECT_FALSE(Files::exists(store));
        for (const auto& d : decoys) EXPECT_EQ(read(d).data, "decoy");
    }
}

TEST_F(FilesTest, ExistsAndRemove) {
    EXPECT_FALSE(Files::exists(root / "x"));
    EXPECT_FALSE(Files::remove(root / "x"));
    createFolder(root / "x" / "y");
    writeAtomic(root / "x" / "y" / "z", "1");
    EXPECT_TRUE(Files::exists(root / "x"));
    // The folder goes with everything below it. The result tells whether there was anything to
    // remove: true here, false for the absent name above.
    EXPECT_TRUE(Files::remove(root / "x"));
    EXPECT_FALSE(Files::exists(root / "x"));
}

namespace {

// The errno name a call fails with, or "" when it does not fail.
template <typename Call>
std::string errorOf(Call&& call) {
    // FileError alone is turned into a name. Another kind of exception passes through and fails
    // the test, so it is not mistaken for success.
    try {
        call();
    } catch (const FileError& error) {
        return error.name();
    }
    return "";
}

}  // namespace

TEST(SystemError, NamesAreTheSystemsOwn) {
    EXPECT_EQ(errnoName(ENOENT), "ENOENT");
    EXPECT_EQ(errnoName(ENOSPC), "ENOSPC");
    EXPECT_EQ(errnoName(ELOOP), "ELOOP");
    // A number the system has no name for is still reported, with the number itself in the text.
    EXPECT_EQ(errnoName(987654), "errno 987654");
    EXPECT_EQ(errnoText(ENOENT), "No such file or directory");
    EXPECT_EQ(FileError("x", EEXIST).name(), "EEXIST");
}

TEST_F(FilesTest, OpenExistingNeverCreatesNorFollowsALink) {
    writeAtomic(root / "doc.txt", "text");
    ASSERT_EQ(::symlink("doc.txt", (root / "link.txt").c_str()), 0);
    createFolder(root / "folder");

    EXPECT_EQ(errorOf([&] { (void)openExisting(root / "absent.txt", Access::readWrite); }), "ENOENT");
    EXPECT_FALSE(Files::exists(root / "absent.txt"));
    // The link's target exists and is readable, so the error comes from refusing the link and not
    // from a missing file.
    EXPECT_EQ(errorOf([&] { (void)openExisting(root / "link.txt", Access::read); }), "ELOOP");
    // A folder cannot be opened for writing, and the system says so with EISDIR.
    EXPECT_EQ(errorOf([&] { (void)openExisting(root / "folder", Access::readWrite); }), "EISDIR");

    Descriptor file = openExisting(root / "doc.txt", Access::readWrite);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.path(), root / "doc.txt");
    EXPECT_EQ(readAll(file), "text");
    Descriptor moved = std::move(file);
    // Moving hands over ownership, so the old object no longer counts as open and the file is
    // closed once.
    EXPECT_FALSE(file.isOpen());
    moved.close();
    EXPECT_FALSE(moved.isOpen());
}

TEST_F(FilesTest, CreateExclusiveTakesOnlyAFreeName) {
    // 0600 has no bits that either mask would remove, so the mode must be the same both times. The
    // mask in the file name is printed in decimal: `backup-0` and `backup-63`.
    for (::mode_t mask : {::mode_t{0}, ::mode_t{077}}) {
        SCOPED_TRACE(mask);
        ::mode_t old = ::umask(mask);
        Path backup = root / ("backup-" + std::to_string(mask));
        {
            // The inner scope closes the descriptor before the file is checked and created a
            // second time.
            Descriptor file = createExclusive(backup);
            writeAt(file, 0, "old bytes");
        }
        ::umask(old);
        EXPECT_EQ(modeOf(backup), 0600u);
        EXPECT_EQ(read(backup).data, "old bytes");
        // The second attempt has to fail without touching the file: the bytes are compared again
        // because an open that truncated first would have emptied it.
        EXPECT_EQ(errorOf([&] { (void)createExclusive(backup); }), "EEXIST");
        EXPECT_EQ(read(backup).data, "old bytes");
    }
    Descriptor wide = createExclusive(root / "wide", 0644);
    EXPECT_EQ(modeOf(root / "wide"), 0644u);

    // A dangling link at the name is not followed to create its target.
    ASSERT_EQ(::symlink("target", (root / "dangling").c_str()), 0);
    EXPECT_EQ(errorOf([&] { (void)createExclusive(root / "dangling"); }), "EEXIST");
    EXPECT_FALSE(Files::exists(root / "target"));
    EXPECT_EQ(errorOf([&] { (void)createExclusive(root / "missing" / "x"); }), "ENOENT");
}

TEST_F(FilesTest, PositionalReadsAndWritesLeaveTheOffsetAlone) {
    writeAtomic(root / "doc.txt", "0123456789");
    Descriptor file = openExisting(root / "doc.txt", Access::readWrite);
    writeAt(file, 2, "ab");
    // The file now holds `01ab456789`, and four bytes from offset 1 are `1ab4`.
    EXPECT_EQ(readAt(file, 1, 4), "1ab4");
    // Two bytes are left from offset 8, so a request for ten returns those two. Beyond the end the
    // result is empty, not an error.
    EXPECT_EQ(readAt(file, 8, 10), "89");
    EXPECT_EQ(readAt(file, 20, 4), "");
    // One write and three reads at other positions have gone before, and the descriptor's own
    // offset is still 0.
    EXPECT_EQ(::lseek(file.fd(), 0, SEEK_CUR), 0);
    writeAt(file, 12, "xy");  // past the end: a hole of zero bytes
    // The length is passed because the literal contains zero bytes, at which a plain C string
    // would end. Ten bytes, a hole of two and the two new ones make 14.
    EXPECT_EQ(readAll(file), std::string("01ab456789\0\0xy", 14));
    truncate(file, 3);
    sync(file);
    EXPECT_EQ(read(root / "doc.txt").data, "01a");
    // Writing nothing succeeds and changes nothing; it must not be confused with a write that was
    // asked for bytes and moved none, which is an error.
    writeAt(file, 0, "");
    EXPECT_EQ(readAll(file), "01a");

    // More than one block of reading.
    std::string big(200000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 13);
    writeAt(file, 0, big);
    EXPECT_EQ(readAll(file), big);

    Descriptor reading = openExisting(root / "doc.txt", Access::read);
    // The descriptor was opened for reading, so both changes are refused by the system, with a
    // different errno for each call.
    EXPECT_EQ(errorOf([&] { writeAt(reading, 0, "x"); }), "EBADF");
    EXPECT_EQ(errorOf([&] { truncate(reading, 0); }), "EINVAL");
    EXPECT_EQ(readAll(reading), big);
}

TEST_F(FilesTest, RenameReplacesInOneStep) {
    writeAtomic(root / "doc.txt", "old");
    writeAtomic(root / ".doc.txt.new", "new");
    Files::rename(root / ".doc.txt.new", root / "doc.txt");
    EXPECT_EQ(read(root / "doc.txt").data, "new");
    EXPECT_EQ(names(root), std::set<std::string>{"doc.txt"});
    // A missing source fails before the target is touched, so the target keeps its contents.
    EXPECT_EQ(errorOf([&] { Files::rename(root / "absent", root / "doc.txt"); }), "ENOENT");
    EXPECT_EQ(read(root / "doc.txt").data, "new");
}

namespace {

// One descriptor-level fault and what it makes of writing "abcdef" at
// offset 0 of a file holding "old", truncating to 6 and syncing.
struct FaultCase {
    const char* name;
    std::vector<Fault> faults;
    std::string error;  // "" when the whole write goes through
    std::string left;   // the file afterwards
};

}  // namespace

TEST_F(FilesTest, DescriptorFaultsFailTheChosenCall) {
    // In the first case a write moves 2 of 6 bytes and the loop goes on with the other 4. In the
    // third, 4 bytes are written and the second call fails, so `abcd` stays: writeAt does not undo
    // what it wrote. A failed truncate or sync comes after the full write, so `abcdef` remains. In
    // the last case one call takes all six bytes, and the second, which would have failed, is not
    // made.
    const std::vector<FaultCase> cases = {
        {"a short write goes on from where it stopped", {{.call = Fault::Call::write, .moves = 2}}, "", "abcdef"},
        {"a zero-byte write fails", {{.call = Fault::Call::write, .moves = 0}}, "EIO", "old"},
        {"a full disk after a short write",
         {{.call = Fault::Call::write, .moves = 4}, {.call = Fault::Call::write, .at = 2, .error = ENOSPC}},
         "ENOSPC",
         "abcd"},
        {"a failed truncate", {{.call = Fault::Call::truncate}}, "EIO", "abcdef"},
        {"a failed sync", {{.call = Fault::Call::sync, .error = EROFS}}, "EROFS", "abcdef"},
        {"a fault on another file", {{.call = Fault::Call::write, .path = "/elsewhere"}}, "", "abcdef"},
        {"a fault on a later call", {{.call = Fault::Call::write, .at = 2}}, "", "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Path doc = root / "doc.txt";
        writeAtomic(doc, "old");
        Descriptor file = openExisting(doc, Access::readWrite);
        // Set after the file has been prepared and opened, so that the calls counted are those of
        // the three steps below.
        setFaultsForTesting(c.faults);
        EXPECT_EQ(errorOf([&] {
                      writeAt(file, 0, "abcdef");
                      truncate(file, 6);
                      sync(file);
                  }),
                  c.error);
        // The faults of the last two cases have not fired; without this they would stay armed for
        // later calls.
        setFaultsForTesting({});
        EXPECT_EQ(read(doc).data, c.left);
    }
}

TEST_F(FilesTest, AFaultFiresOnceAtItsStep) {
    const Path doc = root / "doc.txt";
    writeAtomic(doc, "old");
    Descriptor file = openExisting(doc, Access::readWrite);
    // The first sync passes, the second fails, and the third passes again because the fault has
    // been used up.
    setFaultsForTesting({{.call = Fault::Call::sync, .at = 2, .path = doc}});
    sync(file);
    EXPECT_EQ(errorOf([&] { sync(file); }), "EIO");
    sync(file);

    // Reads: a failed one, and one that moves nothing (the end of the file, early).
    setFaultsForTesting({{.call = Fault::Call::read, .error = EIO}});
    EXPECT_EQ(errorOf([&] { (void)readAll(file); }), "EIO");
    setFaultsForTesting({{.call = Fault::Call::read, .moves = 0}});
    // A read that moves nothing means the end of the file, so the result is empty and no error is
    // raised. The fault is then spent, and the next call reads the whole file.
    EXPECT_EQ(readAll(file), "");
    EXPECT_EQ(readAll(file), "old");
    setFaultsForTesting({{.call = Fault::Call::read, .moves = 1}});
    // One byte is not the end, so readAt keeps asking until it has the three bytes requested.
    EXPECT_EQ(readAt(file, 0, 3), "old");
    setFaultsForTesting({{.call = Fault::Call::read}});
    // `read` reports the failure in its status and does not throw, unlike the calls on a
    // descriptor. The second read finds the fault spent.
    EXPECT_EQ(read(doc).status, ReadResult::Status::unreadable);
    EXPECT_EQ(read(doc).data, "old");
}

TEST_F(FilesTest, RenameFaultsFailEveryWayOfRenaming) {
    const Path doc = root / "doc.txt";
    writeAtomic(doc, "old");
    writeAtomic(root / "new", "new");

    // The fault is tied to the path renamed to, here `doc`, not to the one renamed from.
    setFaultsForTesting({{.call = Fault::Call::rename, .path = doc}});
    EXPECT_EQ(errorOf([&] { Files::rename(root / "new", doc); }), "EIO");
    EXPECT_EQ(read(doc).data, "old");
    // The very same call works now that the fault is spent, which also shows that the source
    // survived the failure.
    Files::rename(root / "new", doc);
    EXPECT_EQ(read(doc).data, "new");

    // writeAtomic's rename: the target is unchanged and no temporary is left.
    setFaultsForTesting({{.call = Fault::Call::rename, .error = EXDEV}});
    EXPECT_EQ(errorOf([&] { writeAtomic(doc, "replaced"); }), "EXDEV");
    EXPECT_EQ(read(doc).data, "new");
    // The file `new` became `doc.txt` above, so one name is left, and writeAtomic has cleaned up
    // its temporary.
    EXPECT_EQ(names(root), std::set<std::string>{"doc.txt"});

    // moveNoReplace, either way it moves.
    for (const auto& way : kMoveWays) {
        SCOPED_TRACE(way.name);
        setRenameNoReplaceUnsupportedForTesting(way.noReplaceUnsupported);
        // The rename fault has to stop the link way as well, although that way makes no rename
        // call.
        setFaultsForTesting({{.call = Fault::Call::rename, .path = root / "aside"}});
        EXPECT_EQ(errorOf([&] { moveNoReplace(doc, root / "aside"); }), "EIO");
        EXPECT_EQ(read(doc).data, "new");
        // No half-made move may remain: the source still has its contents and the target name does
        // not exist.
        EXPECT_FALSE(Files::exists(root / "aside"));
    }
}

TEST_F(FilesTest, FaultsReachTheWholeFileWrites) {
    const Path doc = root / "doc.txt";
    writeAtomic(doc, "kept\n");
    const Fault::Call calls[] = {Fault::Call::write, Fault::Call::sync};
    for (Fault::Call call : calls) {
        setFaultsForTesting({{.call = call, .error = ENOSPC}});
        EXPECT_EQ(errorOf([&] { writeAtomic(doc, "replaced\n"); }), "ENOSPC");
        // Armed again because a fault fires once, and the call above has used it up.
        setFaultsForTesting({{.call = call, .error = ENOSPC}});
        EXPECT_EQ(errorOf([&] { appendLine(doc, "lost\n", 0600, true); }), "ENOSPC");
        // When the sync fails, the appended bytes are already in the file, so they have to be
        // taken back for this to hold.
        EXPECT_EQ(read(doc).data, "kept\n");
        EXPECT_EQ(names(root), std::set<std::string>{"doc.txt"});
    }
    setFaultsForTesting({{.call = Fault::Call::sync}});
    EXPECT_EQ(errorOf([&] { Files::sync(doc); }), "EIO");
}

TEST_F(FilesTest, LinksAreToldAndResolved) {
    createFolder(root / "real");
    writeAtomic(root / "real" / "doc.txt", "x");
    ASSERT_EQ(::symlink("real", (root / "alias").c_str()), 0);
    ASSERT_EQ(::symlink("alias/doc.txt", (root / "doc-link").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (root / "dangling").c_str()), 0);
    ASSERT_EQ(::symlink("loop-b", (root / "loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (root / "loop-b").c_str()), 0);
    // The expected paths below are built on the resolved root, or they would not match on a
    // machine where the temporary folder is reached through a link.
    const Path real = *resolveLinks(root);  // the temporary folder itself may lie behind a link

    struct Case {
        const char* name;
        Kind kind;
        std::optional<Path> target;
        std::optional<Path> resolved;
    };
    // The kind describes the last part of a path, while links in the folders before it are
    // followed: `alias` is a link, `alias/doc.txt` a regular file. Resolving also works for names
    // that do not exist: the system cannot walk through `absent/..`, so that kind is missing, yet
    // the two parts cancel out and the path resolves to the real file. A loop of links has no end
    // to resolve to and gives nullopt.
    const Case cases[] = {
        {"real/doc.txt", Kind::regular, std::nullopt, real / "real" / "doc.txt"},
        {"real", Kind::folder, std::nullopt, real / "real"},
        {"alias", Kind::link, Path("real"), real / "real"},
        {"doc-link", Kind::link, Path("alias/doc.txt"), real / "real" / "doc.txt"},
        {"alias/doc.txt", Kind::regular, std::nullopt, real / "real" / "doc.txt"},
        {"dangling", Kind::link, Path("nowhere"), real / "nowhere"},
        {"alias/../alias/./doc.txt", Kind::regular, std::nullopt, real / "real" / "doc.txt"},
        {"absent/../real/./doc.txt", Kind::missing, std::nullopt, real / "real" / "doc.txt"},
        {"alias/absent/more", Kind::missing, std::nullopt, real / "real" / "absent" / "more"},
        {"loop-a", Kind::link, Path("loop-b"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kindOf(root / c.name), c.kind);
        EXPECT_EQ(isLink(root / c.name), c.kind == Kind::link);
        // The target is the text stored in the link, still relative, and nullopt for something
        // that is not a link.
        EXPECT_EQ(linkTarget(root / c.name), c.target);
        EXPECT_EQ(resolveLinks(root / c.name), c.resolved);
    }
    EXPECT_EQ(kindOf("/dev/null"), Kind::other);
}

TEST_F(FilesTest, ListingTellsRegularFilesAndBirthTimes) {
    const Date before = systemNow();
    writeAtomic(root / "b.txt", "b");
    writeAtomic(root / "a.txt", "a");
    writeAtomic(root / ".hidden", "h");
    createFolder(root / "folder");
    ASSERT_EQ(::symlink("a.txt", (root / "link").c_str()), 0);
    const Date after = systemNow();

    std::vector<std::string> seen;
    for (const Entry& entry : list(root)) {
        SCOPED_TRACE(entry.name);
        seen.push_back(entry.name);
        EXPECT_EQ(entry.path, root / entry.name);
        // `link` points to a regular file but is not one itself, so the two `.txt` files alone
        // qualify.
        EXPECT_EQ(entry.regularFile, entry.name.ends_with(".txt"));
        if (entry.born) {  // where the file system keeps birth times
            // A second of slack on either side, since file times may come from a coarser clock
            // than the one read here.
            EXPECT_GE(entry.born->secondsSince1970, before.secondsSince1970 - 1);
            EXPECT_LE(entry.born->secondsSince1970, after.secondsSince1970 + 1);
        }
    }
    // Sorted by name, although `b.txt` was written first, and without the hidden file, which has
    // to be asked for.
    EXPECT_EQ(seen, (std::vector<std::string>{"a.txt", "b.txt", "folder", "link"}));
    EXPECT_EQ(list(root, {.hidden = true}).front().name, ".hidden");
    EXPECT_TRUE(list(root / "folder").empty());
    EXPECT_EQ(errorOf([&] { (void)list(root / "absent"); }), "ENOENT");
    EXPECT_EQ(errorOf([&] { (void)list(root / "a.txt"); }), "ENOTDIR");
}

TEST_F(FilesTest, PermissionsAreCopied) {
    writeAtomic(root / "doc.txt", "x", 0640);
    writeAtomic(root / "temporary", "y", 0600);
    EXPECT_EQ(permissions(root / "doc.txt"), 0640u);
    EXPECT_TRUE(copyPermissions(root / "doc.txt", root / "temporary"));
    EXPECT_EQ(modeOf(root / "temporary"), 0640u);

    // A missing source is answered with false and leaves the destination's mode alone; a missing
    // destination, checked last, throws.
    EXPECT_FALSE(copyPermissions(root / "absent", root / "temporary"));
    EXPECT_EQ(modeOf(root / "temporary"), 0640u);
    EXPECT_EQ(permissions(root / "absent"), std::nullopt);
    EXPECT_EQ(errorOf([&] { copyPermissions(root / "doc.txt", root / "absent"); }), "ENOENT");
}

namespace {

// Sets or clears a file's immutable flag; false when this process may not.
bool setImmutable(const Path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The present flags are read first and one bit is changed, so that setting them back keeps the
    // others. If the reading fails, nothing is set.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

}  // namespace

TEST_F(FilesTest, TheImmutableFlagIsRead) {
    const Path doc = root / "doc.txt";
    writeAtomic(doc, "x");
    // nullopt covers a missing file as well as a file system without such flags, which is why the
    // skip below tests a file that does exist.
    EXPECT_EQ(isImmutable(root / "absent"), std::nullopt);
    const auto plain = isImmutable(doc);
    if (!plain) GTEST_SKIP() << "this file system keeps no file flags";
    EXPECT_FALSE(*plain);
    if (!setImmutable(doc, true)) GTEST_SKIP() << "setting the immutable flag needs CAP_LINUX_IMMUTABLE";
    const auto locked = isImmutable(doc);
    // Cleared before any check that could leave the test: an immutable file cannot be deleted, so
    // the temporary folder could not be removed. The reading taken in between is compared
    // afterwards.
    const bool cleared = setImmutable(doc, false);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(locked, true);
    EXPECT_EQ(isImmutable(doc), false);
}
