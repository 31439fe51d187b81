#include "ToviPlatform/System/Files.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <mutex>
#include <system_error>
#include <vector>

#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Data/Dates.h"

namespace ToviPlatform::Files {

namespace {

std::mutex stateMutex;
std::map<Folder, Path> overrides;
std::function<void(const Path&)> beforeWriteHook;
std::atomic<bool> noReplaceUnsupported{false};
WriteFault writeFault;
// Temporary files of writeAtomic calls that are running now.
std::set<Path> openTemporaries;

std::string describe(int code) { return std::error_code(code, std::generic_category()).message(); }

[[noreturn]] void fail(const std::string& action, const Path& path, int code) {
    throw FileError(action + " " + path.string() + ": " + describe(code), code);
}

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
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
    if (auto home = env("HOME")) return Path(*home);
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
        return Path(result->pw_dir);
    return Path("/");
}

// One entry of user-dirs.dirs: XDG_<NAME>_DIR="$HOME/…" or an absolute path.
std::optional<Path> userDir(const std::string& key, const Path& home) {
    Path config = absoluteEnv("XDG_CONFIG_HOME").value_or(home / ".config");
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    std::optional<Path> found;
    while (std::getline(in, line)) {
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        if (line.compare(start, key.size() + 1, key + "=") != 0) continue;
        std::string value = line.substr(start + key.size() + 1);
        if (value.size() < 2 || value.front() != '"') continue;
        std::size_t close = value.find('"', 1);
        while (close != std::string::npos && value[close - 1] == '\\') close = value.find('"', close + 1);
        if (close == std::string::npos) continue;
        std::string raw = value.substr(1, close - 1);
        std::string text;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
            text += raw[i];
        }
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
        case Folder::home:
            return home;
        case Folder::temporary:
            return absoluteEnv("TMPDIR").value_or(Path("/tmp"));
    }
    return home;
}

bool rawWriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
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
        if (auto allowed = fault(path, bytes.size()); allowed && *allowed < bytes.size()) {
            if (!rawWriteAll(fd, bytes.substr(0, *allowed))) return false;
            errno = ENOSPC;
            return false;
        }
    }
    return rawWriteAll(fd, bytes);
}

void syncFolder(const Path& folder) {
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
    if (target.filename().empty() && target.has_parent_path() && target != target.root_path())
        target = target.parent_path();
    std::vector<Path> chain;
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
        if (::mkdir(cur.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            fail("cannot create folder", cur, errno);
        if (::chmod(cur.c_str(), static_cast<mode_t>(mode)) != 0) fail("cannot set permissions of", cur, errno);
    }
    if (::chmod(target.c_str(), static_cast<mode_t>(mode)) != 0) fail("cannot set permissions of", target, errno);
}

void setBeforeWriteHookForTesting(std::function<void(const Path& temporary)> hook) {
    std::lock_guard<std::mutex> lock(stateMutex);
    beforeWriteHook = std::move(hook);
}

void writeAtomic(const Path& path, std::string_view bytes, unsigned mode) {
    const Path parent = path.parent_path();
    const Path temp = parent / (temporaryPrefix(path) + Crypto::hex(Crypto::randomBytes(6)));
    {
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
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) fail("cannot write", path, errno);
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
    if (::fsync(fd) != 0) abandon(errno);
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        fail("cannot write", path, code);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        fail("cannot write", path, code);
    }
    syncFolder(parent);
}

namespace {

// Opens for appending, creating the file with `mode` when it is missing.
int openForAppend(const Path& path, unsigned mode) {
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
    const off_t oldSize = st.st_size;
    std::string joined;
    if (ownLine && oldSize > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, oldSize - 1) == 1 && last != '\n') {
            joined.reserve(bytes.size() + 1);
            joined.push_back('\n');
            joined.append(bytes);
            bytes = joined;
        }
    }
    if (!writeAll(fd, bytes, path) || (sync && ::fsync(fd) != 0)) {
        int code = errno;
        if (::ftruncate(fd, oldSize) == 0 && sync) ::fsync(fd);
        ::close(fd);
        fail("cannot append to", path, code);
    }
    if (::close(fd) != 0) fail("cannot append to", path, errno);
}

}  // namespace

void append(const Path& path, std::string_view bytes, unsigned mode) { appendUnit(path, bytes, mode, false, false); }

void appendLine(const Path& path, std::string_view line, unsigned mode, bool sync) {
    appendUnit(path, line, mode, true, sync);
}

void sync(const Path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return;
        fail("cannot sync", path, errno);
    }
    const bool ok = ::fsync(fd) == 0;
    const int code = errno;
    ::close(fd);
    if (!ok) fail("cannot sync", path, code);
    syncFolder(path.parent_path());
}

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
        result.reason = describe(code);
        result.data.clear();
        return result;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return result;
        return unreadable(errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int code = errno;
        ::close(fd);
        return unreadable(code);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return unreadable(EISDIR);
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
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
    int code = EINVAL;
    if (!noReplaceUnsupported) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
        code = errno;
    }
    if (code == EEXIST) return false;
    if (code != EINVAL && code != ENOSYS && code != ENOTSUP) fail("cannot move", from, code);
    // The file system cannot rename without replacing: link, then unlink.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        fail("cannot move", from, errno);
    }
    if (::unlink(from.c_str()) != 0) {
        int unlinkCode = errno;
        ::unlink(to.c_str());
        fail("cannot move", from, unlinkCode);
    }
    return true;
}

std::optional<Path> moveAside(const Path& path, std::string_view tag) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    const std::string base = path.filename().string() + "." + std::string(tag) + "-" +
                             Dates::format(systemNow(), "yyyyMMdd-HHmmss", TimeZone::utc());
    for (int n = 0; n < 10000; ++n) {
        Path candidate = path.parent_path() / (n == 0 ? base : base + "-" + std::to_string(n));
        try {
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
    return ::stat(path.c_str(), &st) == 0;
}

bool remove(const Path& path) {
    std::error_code ec;
    auto count = std::filesystem::remove_all(path, ec);
    if (ec) throw FileError("cannot remove " + path.string() + ": " + ec.message(), ec.value());
    return count > 0;
}

}  // namespace ToviPlatform::Files
