/*
 * Forwards to the shared golden-file helpers with the data directory filled in, so path and
 * expectMatches take a bare file name, while read takes a full path such as path returns.
 */
#pragma once
// Golden files of the prompt texts, under tests/data/prompts.
#include "ToviTesting/GoldenFile.h"
#include "ToviTesting/SourceTree.h"

#include <filesystem>
#include <string>

namespace ToviAgent::Golden {

inline std::filesystem::path path(const std::string& name) {
    return ToviTesting::sourcePath("ToviAgent/Prompt/tests/data/prompts") / name;
}

inline std::string read(const std::filesystem::path& file) { return ToviTesting::Golden::read(file); }

inline void expectMatches(const std::string& name, const std::string& text) {
    ToviTesting::Golden::expectMatchesFile(path(name), text);
}

}  // namespace ToviAgent::Golden
