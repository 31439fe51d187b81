#include "ToviApp/Entry/SingleCopy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "ToviPlatform/System/SystemError.h"

namespace ToviApp {

namespace {

std::optional<sockaddr_un> addressOf(const ToviPlatform::Files::Path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// The folder is this user's and nobody else may write in it.
std::string folderProblem(const ToviPlatform::Files::Path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return "cannot read " + folder.string() + ": " + ToviPlatform::errnoText(errno);
    if (!S_ISDIR(info.st_mode)) return folder.string() + " is not a folder";
    if (info.st_uid != ::getuid()) return folder.string() + " belongs to another user";
    if ((info.st_mode & 0022) != 0) return folder.string() + " is open to other users";
    return "";
}

}  // namespace

SingleCopy::SingleCopy(ToviPlatform::Files::Path folder) : socketPath_(folder / "lanternfly.sock") {
    if (problem_ = folderProblem(folder); !problem_.empty()) return;
    if (!addressOf(socketPath_)) {
        problem_ = "the socket's path is too long: " + socketPath_.string();
        return;
    }
    const auto lockPath = folder / "lanternfly.lock";
    lock_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_ < 0) {
        problem_ = "cannot open " + lockPath.string() + ": " + ToviPlatform::errnoText(errno);
        return;
    }
    if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            role_ = Role::second;
        } else {
            problem_ = "cannot lock " + lockPath.string() + ": " + ToviPlatform::errnoText(errno);
        }
        return;
    }
    // Ours now: a socket file left by a copy that died goes.
    ::unlink(socketPath_.c_str());
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const auto address = addressOf(socketPath_);
    const mode_t before = ::umask(0077);
    const bool bound = listen_ >= 0 &&
                       ::bind(listen_, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0 &&
                       ::listen(listen_, 8) == 0;
    ::umask(before);
    if (!bound) {
        problem_ = "cannot listen on " + socketPath_.string() + ": " + ToviPlatform::errnoText(errno);
        if (listen_ >= 0) ::close(listen_);
        listen_ = -1;
        return;
    }
    role_ = Role::first;
}

SingleCopy::~SingleCopy() {
    if (listen_ >= 0) {
        ::close(listen_);
        ::unlink(socketPath_.c_str());
    }
    if (lock_ >= 0) ::close(lock_);
}

bool SingleCopy::raiseFirst() const {
    if (role_ != Role::second) return false;
    const auto address = addressOf(socketPath_);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool told = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0;
    ::close(fd);
    return told;
}

int SingleCopy::takeRequests() {
    if (listen_ < 0) return 0;
    int count = 0;
    for (;;) {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return count;
        }
        ::close(fd);
        ++count;
    }
}

ToviPlatform::Files::Path SingleCopy::defaultFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
    ToviPlatform::Files::Path own = "/tmp/lanternfly-" + std::to_string(::getuid());
    ::mkdir(own.c_str(), 0700);
    return own;
}

}  // namespace ToviApp
