#pragma once
// Helpers for the store tests: a fresh store folder per test, file modes,
// captured "store" log lines and reading files back with jq.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Log.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAgent::StoreTest {

using Path = std::filesystem::path;

inline unsigned modeOf(const Path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// The ids of stored records, in list order.
template <class R>
std::vector<std::string> ids(const std::vector<R>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.id);
    return out;
}

// Runs body(0) … body(threads - 1) on their own threads, started together;
// false when one of them has not finished within the guard.
template <class F>
bool runTogether(int threads, F body) {
    auto start = std::make_shared<ToviTesting::StartLine>(static_cast<size_t>(threads));
    std::vector<std::future<void>> done;
    for (int t = 0; t < threads; ++t)
        done.push_back(ToviTesting::runAsync([start, body, t] {
            start->arriveAndWait();
            body(t);
        }));
    bool all = true;
    for (const auto& d : done) all = ToviTesting::settles(d) && all;
    return all;
}

inline std::string readAll(const Path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeAll(const Path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Runs jq with `filter` on the file (compact output) and returns its stdout.
inline std::string jq(const std::string& filter, const Path& file) {
    const std::string command = "jq -c '" + filter + "' '" + file.string() + "' 2>&1";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "popen failed";
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    ::pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Reports one line of what a writer process was told had been written.
using Say = std::function<void(const std::string&)>;

// Runs `writer` in a child process and returns every line it reported
// through its Say. The child is killed from outside once it has reported
// `acks` lines, or, with `dieInWrite` of 0 or more, kills itself inside its
// `dieInWrite`th atomic write (between making the temporary file and
// filling it).
inline std::vector<std::string> killedWriter(const std::function<void(const Say&)>& writer, int acks,
                                             int dieInWrite = -1) {
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (dieInWrite >= 0) {
            auto writes = std::make_shared<int>(0);
            ToviPlatform::Files::setBeforeWriteHookForTesting([writes, dieInWrite](const Path&) {
                if ((*writes)++ == dieInWrite) ::raise(SIGKILL);
            });
        }
        const int ack = pipeFds[1];
        writer([ack](const std::string& what) {
            const std::string line = what + "\n";
            if (::write(ack, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(3);
        });
        ::_exit(4);
    }
    ::close(pipeFds[1]);
    std::vector<std::string> lines;
    std::string pending;
    bool killed = false;
    for (;;) {
        if (!killed && dieInWrite < 0 && static_cast<int>(lines.size()) >= acks) {
            ::kill(child, SIGKILL);
            killed = true;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        // A generous guard: a writer that stops reporting fails the test.
        if (::poll(&p, 1, 10000) <= 0) {
            ADD_FAILURE() << "the writer stopped reporting";
            ::kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            if (end > 0) lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    return lines;
}

// A fresh folder per test, holding the store folder "Tovi" (not created);
// log records are captured while the test runs.
class StoreFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tovi-stores-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        dir = root / "Tovi";
        ToviPlatform::setLogSinkForTesting([this](const ToviPlatform::LogRecord& record) {
            std::lock_guard<std::mutex> guard(logMutex);
            logged.push_back(record);
        });
    }
    void TearDown() override {
        ToviPlatform::setLogSinkForTesting({});
        ToviPlatform::Files::setBeforeWriteHookForTesting({});
        std::filesystem::remove_all(root);
    }
    std::vector<ToviPlatform::LogRecord> storeLog() {
        std::lock_guard<std::mutex> guard(logMutex);
        std::vector<ToviPlatform::LogRecord> out;
        for (const auto& r : logged)
            if (r.subsystem == "Tovi" && r.category == "store") out.push_back(r);
        return out;
    }
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    Path root;
    Path dir;
    std::mutex logMutex;
    std::vector<ToviPlatform::LogRecord> logged;
};

// A store folder test that counts the file writes the stores start.
class CountedWritesTest : public StoreFolderTest {
protected:
    void SetUp() override {
        StoreFolderTest::SetUp();
        ToviPlatform::Files::setBeforeWriteHookForTesting([this](const Path&) { ++writes; });
    }
    int writes = 0;
};

}  // namespace ToviAgent::StoreTest
