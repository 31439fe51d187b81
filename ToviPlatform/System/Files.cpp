/*
 * Wraps the Linux file calls: folder lookup, whole-file and positional reads and writes, appends,
 * moves, link resolution and listing. Most failures are thrown as FileError with the errno value,
 * while many queries answer none or false instead. Reads, writes, syncs, truncations and renames
 * of file content mostly pass through small wrappers that first ask faultFor() whether a test
 * wants this call to fail or come up short. Replacing a file goes through a synced temporary and a
 * rename, followed by a sync of the folder. The overrides, hooks, faults and list of open
 * temporaries are process-wide and share one mutex.
 */
#include "ToviPlatform/System/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <mutex>
#include <system_error>
#include <vector>

#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/System/SystemError.h"

namespace ToviPlatform::Files {

namespace {

// Guards the overrides, the hook, both kinds of fault and the open temporaries. It is not
// recursive, so hooks and write faults are copied out under it and called after it is released.
std::mutex stateMutex;
std::map<Folder, Path> overrides;
std::function<void(const Path&)> beforeWriteHook;
std::atomic<bool> noReplaceUnsupported{false};
WriteFault writeFault;
// Temporary files of writeAtomic calls that are running now.
std::set<Path> openTemporaries;

// The faults in force, each with the calls of its kind it has seen.
struct ArmedFault {
    Fault fault;
    int seen = 0;
    bool fired = false;
};
std::vector<ArmedFault> faults;

// The fault that this call of `call` on `path` (or `other`) meets, if any.
std::optional<Fault> faultFor(Fault::Call call, const Path& path, const Path& other = {}) {
    // A fault with an empty path matches any file. For a call with two paths, such as a rename,
    // matching either one is enough. Paths are compared in normal form, so "a/./b" matches "a/b".
    std::lock_guard<std::mutex> lock(stateMutex);
    std::optional<Fault> hit;
    for (ArmedFault& armed : faults) {
        if (armed.fired || armed.fault.call != call) continue;
        const Path wanted = armed.fault.path.lexically_normal();
        if (!armed.fault.path.empty() && wanted != path.lexically_normal() &&
            (other.empty() || wanted != other.lexically_normal()))
            continue;
        // Each matching call is counted, and the fault fires on the call numbered `at`: with 3,
        // two calls pass and the third is hit. After that it is skipped for good.
        if (++armed.seen == armed.fault.at && !hit) {
            armed.fired = true;
            hit = armed.fault;
        }
    }
    return hit;
}

// One read or write system call as the faults let it through: the count
// moved, or -1 with errno set. `offset` < 0 uses the descriptor's own.
ssize_t transferCall(Fault::Call call, int fd, char* data, std::size_t size, off_t offset, const Path& path) {
    // A fault without `moves` fails the call outright. With `moves` it only shortens it: 10 turns
    // a 100-byte request into a real call for 10 bytes. With 0 no system call is made, which a
    // reader takes for end of file and rawWriteAll() turns into EIO.
    if (auto fault = faultFor(call, path)) {
        if (!fault->moves) {
            errno = fault->error;
            return -1;
        }
        size = std::min(size, *fault->moves);
        if (size == 0) return 0;
    }
    if (call == Fault::Call::read) return offset < 0 ? ::read(fd, data, size) : ::pread(fd, data, size, offset);
    return offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
}

ssize_t writeCall(int fd, std::string_view bytes, off_t offset, const Path& path) {
    return transferCall(Fault::Call::write, fd, const_cast<char*>(bytes.data()), bytes.size(), offset, path);
}

ssize_t readCall(int fd, char* data, std::size_t size, off_t offset, const Path& path) {
    return transferCall(Fault::Call::read, fd, data, size, offset, path);
}

// A call without bytes (truncate, sync, rename) that the faults may fail:
// its result, or -1 with errno set.
int plainCall(Fault::Call call, const Path& path, const Path& other, const std::function<int()>& work) {
    // The work is not run when a fault hits, so the file stays as it was before the call.
    if (auto fault = faultFor(call, path, other)) {
        errno = fault->error;
        return -1;
    }
    return work();
}

int syncCall(int fd, const Path& path) {
    return plainCall(Fault::Call::sync, path, {}, [fd] { return ::fsync(fd); });
}

// The code is passed in rather than read from errno here, so callers can save it before a close or
// unlink overwrites it.
[[noreturn]] void fail(const std::string& action, const Path& path, int code) {
    throw FileError(action + " " + path.string() + ": " + errnoText(code), code);
}

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset, so callers may look at the first character
    // of a result.
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

// An XDG base variable counts only when it holds an absolute path.
std::optional<Path> absoluteEnv(const char* name) {
    auto v = env(name);
    if (!v || (*v)[0] != '/') return std::nullopt;
    return Path(*v);
}

Path homeFolder() {
    // HOME wins over the user database, and the root folder is the last resort, so there is always
    // some path to build on.
    if (auto home = env("HOME")) return Path(*home);
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
        return Path(result->pw_dir);
    return Path("/");
}

Path configFolder(const Path& home) { return absoluteEnv("XDG_CONFIG_HOME").value_or(home / ".config"); }

// One entry of user-dirs.dirs: XDG_<NAME>_DIR="$HOME/…" or an absolute path.
std::optional<Path> userDir(const std::string& key, const Path& home) {
    // When the file is missing the stream fails, the loop does not run and the caller falls back
    // to its default.
    std::ifstream in(configFolder(home) / "user-dirs.dirs");
    std::string line;
    std::optional<Path> found;
    while (std::getline(in, line)) {
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        if (line.compare(start, key.size() + 1, key + "=") != 0) continue;
        std::string value = line.substr(start + key.size() + 1);
        if (value.size() < 2 || value.front() != '"') continue;
        // The value ends at the first quote that has no backslash before it.
        std::size_t close = value.find('"', 1);
        while (close != std::string::npos && value[close - 1] == '\\') close = value.find('"', close + 1);
        if (close == std::string::npos) continue;
        std::string raw = value.substr(1, close - 1);
        std::string text;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // Drops a backslash and keeps the character after it, so a\"b becomes a"b.
            if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
            text += raw[i];
        }
        // Only "$HOME", "$HOME/" with a rest, or an absolute path is accepted; "$HOME/Pics" gives
        // home / "Pics", as the first six characters are cut. A later usable line replaces an
        // earlier one.
        if (text == "$HOME")
            found = home;
        else if (text.rfind("$HOME/", 0) == 0)
            found = home / text.substr(6);
        else if (!text.empty() && text[0] == '/')
            found = Path(text);
    }
    return found;
}

Path defaultFolder(Folder which) {
    Path home = homeFolder();
    switch (which) {
        case Folder::applicationSupport:
            return absoluteEnv("XDG_DATA_HOME").value_or(home / ".local" / "share");
        case Folder::caches:
            return absoluteEnv("XDG_CACHE_HOME").value_or(home / ".cache");
        case Folder::configuration:
            return configFolder(home);
        case Folder::pictures:
            return userDir("XDG_PICTURES_DIR", home).value_or(home / "Pictures");
        case Folder::movies:
            return userDir("XDG_VIDEOS_DIR", home).value_or(home / "Videos");
        case Folder::desktop:
            return userDir("XDG_DESKTOP_DIR", home).value_or(home / "Desktop");
        case Folder::documents:
            return userDir("XDG_DOCUMENTS_DIR", home).value_or(home / "Documents");
        case Folder::downloads:
            return userDir("XDG_DOWNLOAD_DIR", home).value_or(home / "Downloads");
        case Folder::music:
            return userDir("XDG_MUSIC_DIR", home).value_or(home / "Music");
        case Folder::publicShare:
            return userDir("XDG_PUBLICSHARE_DIR", home).value_or(home / "Public");
        case Folder::home:
            return home;
        case Folder::temporary:
            return absoluteEnv("TMPDIR").value_or(Path("/tmp"));
    }
    return home;
}

// Writes every byte at `offset` on (< 0: the descriptor's own offset), or
// fails with errno set; a write that moves nothing fails with EIO.
bool rawWriteAll(int fd, std::string_view bytes, off_t offset, const Path& path) {
    while (!bytes.empty()) {
        ssize_t n = writeCall(fd, bytes, offset, path);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Without this a write that keeps moving nothing would loop forever.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        // A write may be short: if 40 of 100 bytes went out, the next round sends the other 60
        // from 40 further on. A negative offset stays as it is, because the kernel moves the
        // descriptor's own position.
        if (offset >= 0) offset += n;
    }
    return true;
}

// Writes every byte, or fails with errno set. The injected fault, if any,
// lets only some bytes through and then fails as a full disk does.
bool writeAll(int fd, std::string_view bytes, const Path& path) {
    WriteFault fault;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        fault = writeFault;
    }
    if (fault) {
        // With 4 allowed out of 10 bytes, four really reach the file before ENOSPC is reported, so
        // callers have a partial write to clean up. No value, or one that covers all the bytes,
        // lets the write through.
        if (auto allowed = fault(path, bytes.size()); allowed && *allowed < bytes.size()) {
            if (!rawWriteAll(fd, bytes.substr(0, *allowed), -1, path)) return false;
            errno = ENOSPC;
            return false;
        }
    }
    return rawWriteAll(fd, bytes, -1, path);
}

void syncFolder(const Path& folder) {
    // An empty folder is the parent of a bare file name, hence ".". Syncing the folder is what
    // puts a new or renamed entry on disk; it is done as far as possible, and a failure is not
    // reported.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

Path folder(Folder which) {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        auto it = overrides.find(which);
        if (it != overrides.end()) return it->second;
    }
    // Worked out anew on each call, outside the lock, so a change to the environment or to
    // user-dirs.dirs shows in the next lookup.
    return defaultFolder(which);
}

void overrideFolder(Folder which, std::optional<Path> path) {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (path)
        overrides[which] = *path;
    else
        overrides.erase(which);
}

void createFolder(const Path& path, unsigned mode) {
    if (path.empty()) throw FileError("cannot create a folder with an empty path", ENOENT);
    Path target = path.lexically_normal();
    // A trailing slash leaves an empty last part; "a/b/" becomes "a/b" here.
    if (target.filename().empty() && target.has_parent_path() && target != target.root_path())
        target = target.parent_path();
    std::vector<Path> chain;
    // Collects the target and its parents up to the root, which is its own parent and would
    // otherwise repeat forever. "/a/b" gives "/a/b", "/a", "/", reversed below so that parents are
    // made first.
    for (Path cur = target; !cur.empty(); cur = cur.parent_path()) {
        chain.push_back(cur);
        if (cur == cur.parent_path()) break;
    }
    std::reverse(chain.begin(), chain.end());
    for (const Path& cur : chain) {
        struct stat st {};
        if (::stat(cur.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) fail("cannot create folder", cur, ENOTDIR);
            continue;
        }
        if (errno != ENOENT) fail("cannot create folder", cur, errno);
        // EEXIST is accepted because someone else may create the folder between the stat and this
        // call.
        if (::mkdir(cur.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            fail("cannot create folder", cur, errno);
        // mkdir() takes the umask off the mode, so the exact bits are set afterwards. Parents that
        // existed already were skipped above and keep theirs.
        if (::chmod(cur.c_str(), static_cast<mode_t>(mode)) != 0) fail("cannot set permissions of", cur, errno);
    }
    // Unlike its parents, the target gets the mode even when it existed before.
    if (::chmod(target.c_str(), static_cast<mode_t>(mode)) != 0) fail("cannot set permissions of", target, errno);
}

void setBeforeWriteHookForTesting(std::function<void(const Path& temporary)> hook) {
    std::lock_guard<std::mutex> lock(stateMutex);
    beforeWriteHook = std::move(hook);
}

void writeAtomic(const Path& path, std::string_view bytes, unsigned mode) {
    const Path parent = path.parent_path();
    // The temporary sits beside the target because rename() cannot cross file systems. The random
    // suffix keeps writers of the same path apart, and O_EXCL below refuses a name already in use.
    const Path temp = parent / (temporaryPrefix(path) + Crypto::hex(Crypto::randomBytes(6)));
    {
        // Entered before the file is created and, through Forget, removed only after it was
        // renamed or unlinked, so it is never on disk without being listed.
        std::lock_guard<std::mutex> lock(stateMutex);
        openTemporaries.insert(temp);
    }
    struct Forget {
        Path temp;
        ~Forget() {
            std::lock_guard<std::mutex> lock(stateMutex);
            openTemporaries.erase(temp);
        }
    } forget{temp};
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) fail("cannot write", path, errno);
    // Takes the error by value, since the close and unlink may change errno before it is reported.
    auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(temp.c_str());
        fail("cannot write", path, code);
    };
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) abandon(errno);
    std::function<void(const Path&)> hook;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        hook = beforeWriteHook;
    }
    if (hook) {
        try {
            hook(temp);
        } catch (...) {
            ::close(fd);
            ::unlink(temp.c_str());
            throw;
        }
    }
    if (!writeAll(fd, bytes, path)) abandon(errno);
    // The bytes must be on disk before the rename. Otherwise a crash could leave the final name
    // pointing at an empty or partial file with the old content gone.
    if (syncCall(fd, path) != 0) abandon(errno);
    // abandon() is not used from here on: even a failed close gives up the descriptor number, and
    // closing it again could hit a file another thread has just opened.
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        fail("cannot write", path, code);
    }
    if (plainCall(Fault::Call::rename, temp, path, [&] { return ::rename(temp.c_str(), path.c_str()); }) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        fail("cannot write", path, code);
    }
    syncFolder(parent);
}

namespace {

// Opens for appending, creating the file with `mode` when it is missing.
int openForAppend(const Path& path, unsigned mode) {
    // Trying an exclusive create first tells a new file from an old one, so the mode is applied
    // only to a file made here. It is opened for reading too, because appendUnit() looks at the
    // last byte.
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) {
        if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
            int code = errno;
            ::close(fd);
            fail("cannot append to", path, code);
        }
    } else if (errno == EEXIST) {
        fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0) fail("cannot append to", path, errno);
    return fd;
}

// Appends `bytes` as one unit: a write that fails or comes up short is cut
// back off, so the file is left as it was. With `ownLine`, a file whose last
// byte is not a line feed (a line cut short earlier) gets one first.
void appendUnit(const Path& path, std::string_view bytes, unsigned mode, bool ownLine, bool sync) {
    int fd = openForAppend(path, mode);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int code = errno;
        ::close(fd);
        fail("cannot append to", path, code);
    }
    // The length to cut back to if the append fails.
    const off_t oldSize = st.st_size;
    std::string joined;
    if (ownLine && oldSize > 0) {
        // Starts as a line feed so that a failed read adds nothing.
        char last = '\n';
        if (readCall(fd, &last, 1, oldSize - 1, path) == 1 && last != '\n') {
            // The line feed goes in front of the new bytes and is written with them, so a failure
            // removes both. A file "ab" given "cd\n" becomes "ab\ncd\n".
            joined.reserve(bytes.size() + 1);
            joined.push_back('\n');
            joined.append(bytes);
            bytes = joined;
        }
    }
    if (!writeAll(fd, bytes, path) || (sync && syncCall(fd, path) != 0)) {
        int code = errno;
        // With `sync` the shortened file is synced as well, since part of the failed append may
        // already be on disk. The error reported is still the first one, saved above.
        if (plainCall(Fault::Call::truncate, path, {}, [&] { return ::ftruncate(fd, oldSize); }) == 0 && sync)
            syncCall(fd, path);
        ::close(fd);
        fail("cannot append to", path, code);
    }
    if (::close(fd) != 0) fail("cannot append to", path, errno);
}

}  // namespace

void append(const Path& path, std::string_view bytes, unsigned mode) { appendUnit(path, bytes, mode, false, false); }

void appendLine(const Path& path, std::string_view line, unsigned mode, bool sync) {
    // The line is written as given; ending it with a line feed is up to the caller.
    appendUnit(path, line, mode, true, sync);
}

void sync(const Path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A file that is not there has nothing to sync and counts as success.
        if (errno == ENOENT) return;
        fail("cannot sync", path, errno);
    }
    const bool ok = syncCall(fd, path) == 0;
    const int code = errno;
    ::close(fd);
    if (!ok) fail("cannot sync", path, code);
    syncFolder(path.parent_path());
}

// Used both to make temporaries and to find stale ones, so the two must agree: "a.txt" gives
// ".a.txt.tmp-".
std::string temporaryPrefix(const Path& path) { return "." + path.filename().string() + ".tmp-"; }

std::size_t removeStaleTemporaries(const Path& path) {
    const std::string prefix = temporaryPrefix(path);
    const Path parent = path.parent_path().empty() ? Path(".") : path.parent_path();
    std::error_code ec;
    std::filesystem::directory_iterator it(parent, ec);
    if (ec) return 0;
    std::size_t removed = 0;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || name.size() == prefix.size()) continue;
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            if (openTemporaries.count(parent / name) || openTemporaries.count(entry.path())) continue;
        }
        std::error_code removeError;
        // A file that cannot be examined or removed is left uncounted, and the sweep goes on.
        if (entry.is_regular_file(removeError) && std::filesystem::remove(entry.path(), removeError)) ++removed;
    }
    return removed;
}

void setWriteFaultForTesting(WriteFault fault) {
    std::lock_guard<std::mutex> lock(stateMutex);
    writeFault = std::move(fault);
}

ReadResult read(const Path& path) {
    ReadResult result;
    auto unreadable = [&](int code) {
        result.status = ReadResult::Status::unreadable;
        result.reason = errnoText(code);
        // Bytes read before the error are dropped, so a partial file is not passed off as content.
        result.data.clear();
        return result;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A path that leads nowhere is kept apart from one that cannot be read: it returns the
        // result with its initial status and no reason.
        if (errno == ENOENT || errno == ENOTDIR) return result;
        return unreadable(errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int code = errno;
        ::close(fd);
        return unreadable(code);
    }
    // open() accepts a folder for reading, so it has to be refused here.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return unreadable(EISDIR);
    }
    char buf[65536];
    for (;;) {
        ssize_t n = readCall(fd, buf, sizeof buf, -1, path);
        if (n < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            ::close(fd);
            return unreadable(code);
        }
        if (n == 0) break;
        result.data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    result.status = ReadResult::Status::ok;
    return result;
}

void setRenameNoReplaceUnsupportedForTesting(bool unsupported) { noReplaceUnsupported = unsupported; }

bool moveNoReplace(const Path& from, const Path& to) {
    // Starting with EINVAL sends the code straight to the link fallback when the test switch skips
    // renameat2().
    int code = EINVAL;
    if (auto fault = faultFor(Fault::Call::rename, from, to)) fail("cannot move", from, fault->error);
    if (!noReplaceUnsupported) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
        code = errno;
    }
    if (code == EEXIST) return false;
    if (code != EINVAL && code != ENOSYS && code != ENOTSUP) fail("cannot move", from, code);
    // The file system cannot rename without replacing: link, then unlink.
    if (::link(from.c_str(), to.c_str()) != 0) {
        // link() also refuses a name that exists, so the fallback replaces nothing either.
        if (errno == EEXIST) return false;
        fail("cannot move", from, errno);
    }
    // For a moment the file has both names. If the old one cannot be removed, the new one is taken
    // back, so a failed move leaves the file where it was.
    if (::unlink(from.c_str()) != 0) {
        int unlinkCode = errno;
        ::unlink(to.c_str());
        fail("cannot move", from, unlinkCode);
    }
    return true;
}

std::optional<Path> moveAside(const Path& path, std::string_view tag) {
    struct stat st {};
    // Looks at the entry itself, so a link whose target is gone can still be moved aside.
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    const std::string base = path.filename().string() + "." + std::string(tag) + "-" +
                             Dates::format(systemNow(), "yyyyMMdd-HHmmss", TimeZone::utc());
    for (int n = 0; n < 10000; ++n) {
        Path candidate = path.parent_path() / (n == 0 ? base : base + "-" + std::to_string(n));
        try {
            // False means the name is taken, so the next number is tried: the plain name first,
            // then "-1", "-2" and so on. Any other failure ends the search with none.
            if (moveNoReplace(path, candidate)) return candidate;
        } catch (const FileError&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::uintmax_t> size(const Path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uintmax_t>(st.st_size);
}

bool exists(const Path& path) {
    struct stat st {};
    // Follows links, so a link to nothing answers false, as does a path that may not be examined.
    return ::stat(path.c_str(), &st) == 0;
}

bool remove(const Path& path) {
    std::error_code ec;
    // Removes a folder with all it holds, but a link only as itself. A missing path counts zero
    // and answers false.
    auto count = std::filesystem::remove_all(path, ec);
    if (ec) throw FileError("cannot remove " + path.string() + ": " + ec.message(), ec.value());
    return count > 0;
}

std::string FileError::name() const { return errnoName(code); }

Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

void Descriptor::close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    // Cleared before the close, so that when fail() throws, the destructor does not close the
    // number again. On Linux an interrupted close has still released it, hence EINTR is no error.
    // The destructor drops close errors; callers who need them call this.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) fail("cannot close", path_, errno);
}

Descriptor openExisting(const Path& path, Access access) {
    int flags = O_RDONLY;
    if (access == Access::write) flags = O_WRONLY;
    if (access == Access::readWrite) flags = O_RDWR;
    // O_NOFOLLOW refuses a link only as the last part of the path; links in its folders are still
    // followed. O_NOCTTY keeps a terminal opened here from becoming the controlling one.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) fail("cannot open", path, errno);
    return Descriptor(fd, path);
}

Descriptor createExclusive(const Path& path, unsigned mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                          static_cast<mode_t>(mode));
    if (fd < 0) fail("cannot create", path, errno);
    // Owns the descriptor from here on, so the throw below closes it.
    Descriptor file(fd, path);
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        const int code = errno;
        ::unlink(path.c_str());
        fail("cannot set permissions of", path, code);
    }
    return file;
}

// Short reads are continued until `size` bytes or end of file, so the result may be shorter than
// asked: 100 bytes at offset 50 of an 80-byte file give 30.
std::string readAt(const Descriptor& file, std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n =
            readCall(file.fd(), bytes.data() + got, size - got, static_cast<off_t>(offset + got), file.path());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read", file.path(), errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

std::string readAll(const Descriptor& file) {
    constexpr std::size_t block = 65536;
    std::string bytes;
    char buffer[block];
    for (;;) {
        // The count read so far is the offset, so reading starts at the beginning of the file and
        // leaves the descriptor's own position alone.
        const ssize_t n = readCall(file.fd(), buffer, block, static_cast<off_t>(bytes.size()), file.path());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read", file.path(), errno);
        }
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

void writeAt(const Descriptor& file, std::uint64_t offset, std::string_view bytes) {
    if (!rawWriteAll(file.fd(), bytes, static_cast<off_t>(offset), file.path()))
        fail("cannot write", file.path(), errno);
}

void truncate(const Descriptor& file, std::uint64_t size) {
    const int fd = file.fd();
    if (plainCall(Fault::Call::truncate, file.path(), {}, [&] { return ::ftruncate(fd, static_cast<off_t>(size)); }) !=
        0)
        fail("cannot truncate", file.path(), errno);
}

void sync(const Descriptor& file) {
    if (syncCall(file.fd(), file.path()) != 0) fail("cannot sync", file.path(), errno);
}

void rename(const Path& from, const Path& to) {
    // Replaces an existing `to`, unlike moveNoReplace().
    if (plainCall(Fault::Call::rename, from, to, [&] { return ::rename(from.c_str(), to.c_str()); }) != 0)
        fail("cannot rename", from, errno);
    syncFolder(to.parent_path());
}

Kind kindOf(const Path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Kind::missing;
        fail("cannot examine", path, errno);
    }
    if (S_ISLNK(st.st_mode)) return Kind::link;
    if (S_ISREG(st.st_mode)) return Kind::regular;
    if (S_ISDIR(st.st_mode)) return Kind::folder;
    return Kind::other;
}

bool isLink(const Path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::optional<Path> linkTarget(const Path& path) {
    std::error_code ec;
    Path target = std::filesystem::read_symlink(path, ec);
    if (ec) return std::nullopt;
    return target;
}

// Walks the path part by part: `done` holds the resolved front, `rest` what is still to come. For
// "/a/b" with b linking to "../c", `done` is "/a" when the link is met, `rest` becomes "..", "c",
// and the result is "/c".
std::optional<Path> resolveLinks(const Path& path) {
    constexpr int maxLinks = 40;  // as the kernel allows before ELOOP
    std::error_code ec;
    const Path absolute = std::filesystem::absolute(path, ec);
    if (ec) return std::nullopt;
    std::deque<Path> rest(std::next(absolute.begin()), absolute.end());
    Path done = absolute.root_path();
    int links = 0;
    while (!rest.empty()) {
        const Path part = rest.front();
        rest.pop_front();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // The front has no links left, so its parent is the real one; the root's parent is the
            // root.
            done = done.parent_path();
            continue;
        }
        const Path next = done / part;
        if (!isLink(next)) {
            done = next;  // a real entry, or the missing part, kept as written
            continue;
        }
        // Ends links that point at each other, which would otherwise refill `rest` forever.
        if (++links > maxLinks) return std::nullopt;
        const auto target = linkTarget(next);
        if (!target) return std::nullopt;
        if (target->is_absolute()) done = target->root_path();
        const Path relative = target->relative_path();
        rest.insert(rest.begin(), relative.begin(), relative.end());
    }
    return done;
}

std::optional<bool> isImmutable(const Path& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    int flags = 0;
    const bool read = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    if (!read) return std::nullopt;
    return (flags & FS_IMMUTABLE_FL) != 0;
}

std::optional<unsigned> permissions(const Path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Keeps the set-user-ID, set-group-ID and sticky bits along with the nine access bits.
    return static_cast<unsigned>(st.st_mode & 07777);
}

bool copyPermissions(const Path& from, const Path& to) {
    const auto bits = permissions(from);
    if (!bits) return false;
    if (::chmod(to.c_str(), static_cast<mode_t>(*bits)) != 0) fail("cannot set permissions of", to, errno);
    return true;
}

std::vector<Entry> list(const Path& folder, ListOptions options) {
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) fail("cannot list", folder, errno);
    // On success the stream owns dirFd, and closedir() closes it; until then it still serves
    // statx() below.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        const int code = errno;
        ::close(dirFd);
        fail("cannot list", folder, code);
    }
    std::vector<Entry> entries;
    int code = 0;
    for (;;) {
        // readdir() returns null both at the end and on an error, and only errno tells them apart.
        errno = 0;
        const dirent* item = ::readdir(dir);
        if (!item) {
            code = errno;
            break;
        }
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        if (!options.hidden && name.starts_with(".")) continue;
        Entry entry{.name = name, .path = folder / name};
        struct statx st {};
        // An entry that cannot be examined, perhaps because it has just been removed, is still
        // listed, with these fields unset. The mask shows what the file system really supplied;
        // not all record a birth time.
        if (::statx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_BTIME, &st) == 0) {
            if (st.stx_mask & STATX_TYPE) entry.regularFile = S_ISREG(st.stx_mode);
            if (st.stx_mask & STATX_BTIME)
                entry.born = Date{static_cast<double>(st.stx_btime.tv_sec) + st.stx_btime.tv_nsec / 1e9};
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    if (code != 0) fail("cannot list", folder, code);
    // readdir() promises no order. This one goes by bytes, so "B" comes before "a".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

void setFaultsForTesting(std::vector<Fault> next) {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Replaces the whole set, and the new faults start counting from zero.
    faults.clear();
    for (Fault& fault : next) faults.push_back(ArmedFault{.fault = std::move(fault)});
}

}  // namespace ToviPlatform::Files
