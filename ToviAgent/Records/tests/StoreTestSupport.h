#pragma once
// Helpers for the store tests: a fresh store folder per test, file modes,
// captured "store" log lines and reading files back with jq.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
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
