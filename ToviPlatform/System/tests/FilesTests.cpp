#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/System/Files.h"

using namespace ToviPlatform;
using namespace ToviPlatform::Files;

namespace {

unsigned modeOf(const Path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0xFFFF;
    return st.st_mode & 07777;
}

std::set<std::string> names(const Path& folder) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// A fresh folder per test, removed afterwards.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovi-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        setBeforeWriteHookForTesting({});
        setRenameNoReplaceUnsupportedForTesting(false);
        setWriteFaultForTesting({});
        std::filesystem::remove_all(root);
    }
    Path root;
};

// Sets environment variables for one test and restores them.
class ScopedEnv {
public:
    void set(const char* name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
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
    env.set("XDG_CACHE_HOME", "relative/ignored");
    env.set("XDG_CONFIG_HOME", std::nullopt);
    env.set("TMPDIR", std::nullopt);
    EXPECT_EQ(folder(Folder::home), root);
    EXPECT_EQ(folder(Folder::applicationSupport), root / ".local/share");
    EXPECT_EQ(folder(Folder::caches), root / ".cache");
    EXPECT_EQ(folder(Folder::pictures), root / "Pictures");
    EXPECT_EQ(folder(Folder::movies), root / "Videos");
    EXPECT_EQ(folder(Folder::temporary), Path("/tmp"));

    createFolder(root / ".config");
    std::ofstream(root / ".config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                                      "XDG_VIDEOS_DIR=\"/media/videos\"\n"
                                                      "XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n"
                                                      "XDG_DOWNLOAD_DIR=relative\n";
    EXPECT_EQ(folder(Folder::pictures), root / "Bilder");
    EXPECT_EQ(folder(Folder::movies), Path("/media/videos"));
    EXPECT_EQ(folder(Folder::desktop), root / "My \"Desk\"");
    EXPECT_EQ(folder(Folder::downloads), root / "Downloads");

    env.set("XDG_DATA_HOME", (root / "data").string());
    env.set("XDG_CONFIG_HOME", (root / "elsewhere").string());
    env.set("TMPDIR", "/var/tmp");
    EXPECT_EQ(folder(Folder::applicationSupport), root / "data");
    EXPECT_EQ(folder(Folder::pictures), root / "Pictures");
    EXPECT_EQ(folder(Folder::temporary), Path("/var/tmp"));

    overrideFolder(Folder::applicationSupport, root / "override");
    EXPECT_EQ(folder(Folder::applicationSupport), root / "override");
    overrideFolder(Folder::applicationSupport, std::nullopt);
    EXPECT_EQ(folder(Folder::applicationSupport), root / "data");
}

TEST_F(FilesTest, CreateFolderSetsModeExactly) {
    ::mode_t old = ::umask(0077);
    Path deep = root / "a" / "b" / "Tovi";
    createFolder(deep, 0750);
    ::umask(old);
    EXPECT_EQ(modeOf(deep), 0750u);
    EXPECT_EQ(modeOf(root / "a"), 0750u);  // created parents get the mode too
    ASSERT_EQ(::chmod(deep.c_str(), 0777), 0);
    createFolder(deep);
    EXPECT_EQ(modeOf(deep), 0700u);
    EXPECT_EQ(modeOf(root), 0700u);  // existing parents untouched (mkdtemp made it 0700)

    std::ofstream(root / "file") << "x";
    try {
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
    setBeforeWriteHookForTesting([&](const Path& temp) {
        seenTemp = temp;
        seenMode = modeOf(temp);
        seenSize = size(temp);
    });
    writeAtomic(target, "[1,2,3]");
    ::umask(old);
    ASSERT_TRUE(seenTemp);
    EXPECT_EQ(seenTemp->parent_path(), root);
    EXPECT_EQ(seenMode, 0600u);
    EXPECT_EQ(seenSize, 0u);
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(read(target).data, "[1,2,3]");
    EXPECT_EQ(names(root), std::set<std::string>{"history.json"});

    writeAtomic(target, "new", 0644);
    EXPECT_EQ(read(target).data, "new");
    EXPECT_EQ(modeOf(target), 0644u);
}

TEST_F(FilesTest, WriteAtomicFailureLeavesTargetAndNoTemporary) {
    Path target = root / "memory.json";
    writeAtomic(target, "old");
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
        ToviPlatform::Files::remove(file);
        if (c.before) writeAtomic(file, c.before);
        appendLine(file, c.line, 0600, true);
        EXPECT_EQ(read(file).data, c.after);
    }
}

TEST_F(FilesTest, AFailedAppendLeavesTheFileAsItWas) {
    Path file = root / "lines.jsonl";
    append(file, "kept\n");
    for (std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{4}}) {
        SCOPED_TRACE(room);
        setWriteFaultForTesting([&](const Path& path, std::size_t) -> std::optional<std::size_t> {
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
    appendLine(file, "next\n");
    EXPECT_EQ(read(file).data, "kept\nnext\n");
}

TEST_F(FilesTest, StaleTemporariesGoAndOthersStay) {
    Path file = root / "store.json";
    writeAtomic(file, "[]");
    for (const char* name : {".store.json.tmp-abc", ".store.json.tmp-0123456789ab", ".store.json.tmp-",
                             ".other.json.tmp-abc", "store.json.tmp-abc", ".store.jsonx.tmp-abc"})
        writeAtomic(root / name, "x");
    EXPECT_EQ(removeStaleTemporaries(file), 2u);
    EXPECT_FALSE(ToviPlatform::Files::exists(root / ".store.json.tmp-abc"));
    for (const char* name :
         {"store.json", ".store.json.tmp-", ".other.json.tmp-abc", "store.json.tmp-abc", ".store.jsonx.tmp-abc"})
        EXPECT_TRUE(ToviPlatform::Files::exists(root / name)) << name;
    EXPECT_EQ(removeStaleTemporaries(root / "missing" / "store.json"), 0u);
    sync(file);
    sync(root / "missing.json");
}

TEST_F(FilesTest, ReadTellsMissingFromUnreadable) {
    auto missing = read(root / "absent.json");
    EXPECT_EQ(missing.status, ReadResult::Status::missing);
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(read(root / "absent" / "deeper.json").status, ReadResult::Status::missing);

    createFolder(root / "dir.json");
    auto dir = read(root / "dir.json");
    EXPECT_EQ(dir.status, ReadResult::Status::unreadable);
    EXPECT_EQ(dir.reason, "Is a directory");

    std::string bytes(200000, '\0');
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
        EXPECT_FALSE(moveNoReplace(dir / "a", dir / "b"));
        EXPECT_EQ(read(dir / "a").data, "A");
        EXPECT_EQ(read(dir / "b").data, "B");
        EXPECT_TRUE(moveNoReplace(dir / "a", dir / "c"));
        EXPECT_FALSE(Files::exists(dir / "a"));
        EXPECT_EQ(read(dir / "c").data, "A");
        EXPECT_EQ(modeOf(dir / "c"), 0600u);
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
            EXPECT_GE(name.size(), std::string("lessons.json.unreadable-yyyyMMdd-HHmmss").size()) << name;
            contents.insert(read(p).data);
        }
        EXPECT_EQ(contents, (std::set<std::string>{"v0", "v1", "v2"}));
        EXPECT_EQ(names(dir).size(), 3u);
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
        for (int s = 0; s < 6; ++s) {
            decoys.push_back(dir / ("history.json.corrupt-" +
                                    Dates::format(now.addingSeconds(s), "yyyyMMdd-HHmmss", TimeZone::utc())));
            writeAtomic(decoys.back(), "decoy");
        }
        writeAtomic(store, "damaged");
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
    EXPECT_TRUE(Files::remove(root / "x"));
    EXPECT_FALSE(Files::exists(root / "x"));
}
