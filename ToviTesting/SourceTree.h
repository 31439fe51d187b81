#pragma once
// Paths into the source tree, for tests that read checked-in data.
#include <filesystem>
#include <string>

namespace ToviTesting {

inline std::filesystem::path sourceRoot() { return TOVI_SOURCE_ROOT; }

// A path relative to the repository root, e.g. "ToviModels/OpenAI/tests/data".
inline std::filesystem::path sourcePath(const std::string& relative) { return sourceRoot() / relative; }

// The shared/ folder beside the repository.
inline std::filesystem::path sharedPath(const std::string& relative) {
    return sourceRoot() / ".." / "shared" / relative;
}

}  // namespace ToviTesting
