#pragma once
// What the child-process tests check after a run: which processes are left
// in a process group, and whether a pid is still a child of this process.
#include <dirent.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ToviTesting/BoundedWaits.h"

namespace ToviAct::Testing {

// The pids in /proc whose process group is `group`, zombies included.
inline std::vector<int> groupMembers(int group) {
    std::vector<int> members;
    DIR* proc = ::opendir("/proc");
    if (!proc) return members;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid pgrp …; the name may hold blanks and brackets.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        int parent = 0, pgrp = 0;
        if (rest >> state >> parent >> pgrp && pgrp == group) members.push_back(static_cast<int>(pid));
    }
    ::closedir(proc);
    return members;
}

// True once no process (not even a zombie) is left in the group.
inline bool groupEmpties(int group) {
    return ToviTesting::eventually([&] { return groupMembers(group).empty(); });
}

// Whether `pid` is a child of this process not yet reaped (a zombie
// counts): waitid without reaping finds it.
inline bool isUnreapedChild(int pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// The number written in a file, once a child has written it.
inline std::optional<int> pidIn(const std::string& path) {
    std::optional<int> pid;
    ToviTesting::eventually([&] {
        std::ifstream in(path);
        int read = 0;
        if (in >> read && read > 0) pid = read;
        return pid.has_value();
    });
    return pid;
}

}  // namespace ToviAct::Testing
