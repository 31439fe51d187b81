#pragma once
// Files and the person's folders, mapped the XDG way.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Data/Dates.h"

namespace ToviPlatform::Files {

using Path = std::filesystem::path;

class FileError : public std::runtime_error {
public:
    FileError(const std::string& what, int code) : std::runtime_error(what), code(code) {}
    int code;  // errno
    // The errno's name ("ENOENT").
    [[nodiscard]] std::string name() const;
};

enum class Folder {
    applicationSupport,  // $XDG_DATA_HOME or ~/.local/share
    caches,              // $XDG_CACHE_HOME or ~/.cache
    configuration,       // $XDG_CONFIG_HOME or ~/.config
    pictures,            // XDG_PICTURES_DIR or ~/Pictures
    movies,              // XDG_VIDEOS_DIR or ~/Videos
    desktop,             // XDG_DESKTOP_DIR or ~/Desktop
    documents,           // XDG_DOCUMENTS_DIR or ~/Documents
    downloads,           // XDG_DOWNLOAD_DIR or ~/Downloads
    music,               // XDG_MUSIC_DIR or ~/Music
    publicShare,         // XDG_PUBLICSHARE_DIR or ~/Public
    home,                // $HOME, else the password database
    temporary,           // $TMPDIR or /tmp
};
Path folder(Folder which);
// Points a folder somewhere else for the whole process (tests); nullopt restores it.
void overrideFolder(Folder which, std::optional<Path> path);

// Creates the folder and its parents; the folder itself gets `mode`
// (also when it existed with a wider one). Throws FileError.
void createFolder(const Path& path, unsigned mode = 0700);

// Writes the whole file through a temporary file in the same folder, created
// with `mode` before any byte is written, then renamed over the target.
// Throws FileError (the target is unchanged).
void writeAtomic(const Path& path, std::string_view bytes, unsigned mode = 0600);
// Called with the temporary file of writeAtomic once it exists and before any
// byte is written (tests); an empty function removes it.
void setBeforeWriteHookForTesting(std::function<void(const Path& temporary)> hook);

// Appends, creating the file with `mode` when it is missing. A write that
// fails or comes up short (a full disk) is cut back off, so the file is left
// as it was. Throws FileError.
void append(const Path& path, std::string_view bytes, unsigned mode = 0600);
// Appends one line (ending in a line feed) of a line-per-record file, as
// append does; when the file does not end in a line feed (a line cut short
// by a kill), a line feed is written first, so the cut line never swallows
// this one. With `sync`, the line is on disk before it returns.
void appendLine(const Path& path, std::string_view line, unsigned mode = 0600, bool sync = false);
// Flushes the file's bytes and its folder entry to disk; nothing when the
// file is missing. Throws FileError.
void sync(const Path& path);

// The name prefix of writeAtomic's temporary files beside `path`
// (".<name>.tmp-").
[[nodiscard]] std::string temporaryPrefix(const Path& path);
// Removes the temporary files beside `path` that a write killed midway left
// behind (those of writes running now in this process are kept); how many.
std::size_t removeStaleTemporaries(const Path& path);

// Lets `fault` decide, for each write of `size` bytes to `path`, how many
// bytes get through before the write fails as on a full disk (nothing: all
// of them). An empty function removes it (tests).
using WriteFault = std::function<std::optional<std::size_t>(const Path& path, std::size_t size)>;
void setWriteFaultForTesting(WriteFault fault);

struct ReadResult {
    enum class Status { ok, missing, unreadable };
    Status status = Status::missing;
    std::string data;    // the bytes when ok
    std::string reason;  // why, when unreadable ("Is a directory", …)
    [[nodiscard]] bool ok() const { return status == Status::ok; }
};
ReadResult read(const Path& path);

// Renames from → to only when `to` does not exist (renameat2 with
// RENAME_NOREPLACE, else link and unlink). False when `to` exists;
// throws FileError for other failures.
bool moveNoReplace(const Path& from, const Path& to);
// Makes moveNoReplace act as on a file system without RENAME_NOREPLACE, so
// it links and unlinks (tests).
void setRenameNoReplaceUnsupportedForTesting(bool unsupported);
// Moves a damaged file out of the way beside itself, as
// "<name>.<tag>-<yyyyMMdd-HHmmss>[-n]" (UTC) without replacing anything; the
// new path, or nothing when there was no file or it could not be moved.
[[nodiscard]] std::optional<Path> moveAside(const Path& path, std::string_view tag = "corrupt");

[[nodiscard]] std::optional<std::uintmax_t> size(const Path& path);
bool exists(const Path& path);
bool remove(const Path& path);  // false when nothing was there

// An open file, closed when the handle goes. It keeps the path it was
// opened by, for messages and for the faults of tests.
class Descriptor {
public:
    Descriptor() = default;
    Descriptor(int fd, Path path) noexcept : fd_(fd), path_(std::move(path)) {}
    Descriptor(Descriptor&& other) noexcept;
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();

    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] const Path& path() const { return path_; }
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
    // Closes it now; throws FileError when the close reports an error
    // (the descriptor is gone either way).
    void close();

private:
    int fd_ = -1;
    Path path_;
};

enum class Access { read, write, readWrite };

// Opens a file that exists: it never creates one and never follows a
// symbolic link in the last component (a link fails with ELOOP). Throws
// FileError.
[[nodiscard]] Descriptor openExisting(const Path& path, Access access);
// Creates a new file for writing with exactly `mode`, whatever the umask;
// fails with EEXIST when the name is taken, also by a link, which is never
// followed. Throws FileError.
[[nodiscard]] Descriptor createExclusive(const Path& path, unsigned mode = 0600);

// Positional reads and writes: the descriptor's own offset is neither used
// nor moved. Each throws FileError.
// Up to `size` bytes from `offset` (fewer at the end of the file).
[[nodiscard]] std::string readAt(const Descriptor& file, std::uint64_t offset, std::size_t size);
// Every byte from offset 0 up to the first read that returns none.
[[nodiscard]] std::string readAll(const Descriptor& file);
// Writes every byte from `offset` on, going on after a short write and a
// signal. A write that moves no byte fails with EIO, a full disk with ENOSPC.
void writeAt(const Descriptor& file, std::uint64_t offset, std::string_view bytes);
void truncate(const Descriptor& file, std::uint64_t size);
// Flushes the file's bytes to storage.
void sync(const Descriptor& file);

// Puts `from` in the place of `to` in one step, replacing what was there.
// Throws FileError.
void rename(const Path& from, const Path& to);

enum class Kind { missing, regular, folder, link, other };
// What is at `path` itself; a link is not followed. Throws FileError when it
// cannot be examined for another reason than being missing.
[[nodiscard]] Kind kindOf(const Path& path);
// Whether `path` itself is a symbolic link; false when it cannot be examined.
[[nodiscard]] bool isLink(const Path& path);
// What a link says, as written; nothing when `path` is no link.
[[nodiscard]] std::optional<Path> linkTarget(const Path& path);
// The absolute path with every link along it resolved (a link to nothing
// too) and "." and ".." taken out; a part that does not exist is kept as
// written. Nothing for a loop of links.
[[nodiscard]] std::optional<Path> resolveLinks(const Path& path);

// The immutable flag of the file (chattr +i), following links; nothing
// when the file system keeps no such flags or the file cannot be opened.
[[nodiscard]] std::optional<bool> isImmutable(const Path& path);

// The permission bits (07777) of `path`, following links; nothing when it
// cannot be examined.
[[nodiscard]] std::optional<unsigned> permissions(const Path& path);
// Gives `to` the permission bits of `from`. False, with `to` untouched, when
// those of `from` cannot be read; throws FileError when setting them fails.
bool copyPermissions(const Path& from, const Path& to);

// One entry of a folder.
struct Entry {
    std::string name;
    Path path;
    std::optional<bool> regularFile;  // nothing when it could not be examined; a link is not one
    std::optional<Date> born;         // its birth time, where the file system keeps one
};
struct ListOptions {
    bool hidden = false;  // also the entries whose names start with "."
};
// The entries of a folder, not recursive, in name order. Throws FileError
// when the folder cannot be read.
[[nodiscard]] std::vector<Entry> list(const Path& folder, ListOptions options = {});

// A fault of the file calls, for tests: the `at`-th call of its kind
// (counted from 1 since the faults were set, over the calls on `path` only
// when one is given) fails with `error`; a read or a write given `moves`
// instead moves only that many bytes and reports it, as the system does (a
// short write; 0: a zero-byte write). Every read, write, truncate, sync and
// rename that these functions make counts, writeAtomic's, append's and
// read's too (under the path they were given). A fault fires once.
struct Fault {
    enum class Call { read, write, truncate, sync, rename };
    Call call = Call::write;
    int at = 1;
    int error = EIO;  // ENOSPC: a full disk
    std::optional<std::size_t> moves;
    Path path;  // a rename counts under both of its paths
};
// Puts these faults in force in place of the earlier ones; an empty list
// removes them.
void setFaultsForTesting(std::vector<Fault> faults);

}  // namespace ToviPlatform::Files
