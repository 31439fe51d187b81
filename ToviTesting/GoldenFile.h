#pragma once
// Golden files: compared byte for byte, with a line diff on failure, and
// rewritten instead when TOVI_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ToviTesting::Golden {

[[nodiscard]] std::string read(const std::filesystem::path& file);
void write(const std::filesystem::path& file, const std::string& text);

// The first lines where `want` and `got` part, with a little context, in
// unified-diff style ("-" wanted, "+" got); empty when they are equal.
[[nodiscard]] std::string lineDiff(const std::string& want, const std::string& got);

// Compares `text` with the golden file (or rewrites it, see above).
void expectMatchesFile(const std::filesystem::path& file, const std::string& text);

}  // namespace ToviTesting::Golden
