#pragma once
// Runs a reference script under tools/node/ with Node.js and returns what it
// printed. Tests skip when Node.js or the npm packages are not installed.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "ToviTesting/SourceTree.h"

namespace ToviTesting {

// ToviModels test data, by a path relative to ToviModels/.

inline std::filesystem::path testData(const std::string& relative) { return sourceRoot() / "ToviModels" / relative; }

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Why the reference cannot run, or nothing when it can.
inline std::optional<std::string> nodeMissing() {
    if (!std::filesystem::exists(sourceRoot() / "tools" / "node" / "node_modules"))
        return "tools/node/node_modules is missing (run scripts/setup)";
    const char* node = std::getenv("TOVI_NODE");
    std::string probe = std::string(node && *node ? node : "node") + " --version >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) return "Node.js is not installed";
    return std::nullopt;
}

// The script's standard output; nothing when it could not run or failed.
inline std::optional<std::string> runNode(const std::string& script, const std::filesystem::path& input) {
    const char* node = std::getenv("TOVI_NODE");
    std::string command = "'" + std::string(node && *node ? node : "node") + "' '" +
                          (sourceRoot() / "tools" / "node" / script).string() + "' '" + input.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer;
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
    if (::pclose(pipe) != 0) return std::nullopt;
    return out;
}

}  // namespace ToviTesting
