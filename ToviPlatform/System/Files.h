#pragma once
// Files and the person's folders, mapped the XDG way.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ToviPlatform::Files {

using Path = std::filesystem::path;

class FileError : public std::runtime_error {
public:
    FileError(const std::string& what, int code) : std::runtime_error(what), code(code) {}
    int code;  // errno
};

enum class Folder {
    applicationSupport,  // $XDG_DATA_HOME or ~/.local/share
    caches,              // $XDG_CACHE_HOME or ~/.cache
    pictures,            // XDG_PICTURES_DIR or ~/Pictures
    movies,              // XDG_VIDEOS_DIR or ~/Videos
    desktop,             // XDG_DESKTOP_DIR or ~/Desktop
    documents,           // XDG_DOCUMENTS_DIR or ~/Documents
    downloads,           // XDG_DOWNLOAD_DIR or ~/Downloads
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

}  // namespace ToviPlatform::Files
