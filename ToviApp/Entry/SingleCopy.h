#pragma once
// One running copy per person. The first copy holds an exclusive flock on
// "lanternfly.lock" in the folder for its whole run and listens on
// "lanternfly.sock" beside it; a later copy finds the lock held, connects
// to the socket (a connection is the request to come forward: nothing is
// read from it) and leaves. A lock left by a copy that died is free again,
// and its socket file is replaced.
#include <string>

#include "ToviPlatform/System/Files.h"

namespace ToviApp {

class SingleCopy {
public:
    enum class Role { first, second, failed };

    // Tries to be the first copy in `folder`, which must exist, belong to
    // this user and be closed to everyone else.
    explicit SingleCopy(ToviPlatform::Files::Path folder);
    ~SingleCopy();
    SingleCopy(const SingleCopy&) = delete;
    SingleCopy& operator=(const SingleCopy&) = delete;

    [[nodiscard]] Role role() const { return role_; }
    // Why the role is `failed`.
    [[nodiscard]] const std::string& problem() const { return problem_; }

    // The second copy: asks the first to come forward; whether it was told.
    [[nodiscard]] bool raiseFirst() const;
    // The first copy: the listening socket (non-blocking) for the event
    // loop to watch; -1 otherwise.
    [[nodiscard]] int listenFD() const { return listen_; }
    // The first copy: accepts every waiting connection; how many there were.
    int takeRequests();

    // $XDG_RUNTIME_DIR, else a folder of this user's own under /tmp (made
    // when missing).
    [[nodiscard]] static ToviPlatform::Files::Path defaultFolder();

private:
    ToviPlatform::Files::Path socketPath_;
    int lock_ = -1;
    int listen_ = -1;
    Role role_ = Role::failed;
    std::string problem_;
};

}  // namespace ToviApp
