#pragma once
// Golden files under tests/data/prompts: compared byte for byte, rewritten
// when TOVI_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ToviAgent::Golden {

inline std::filesystem::path path(const std::string& name) {
    return std::filesystem::path(TOVI_TEST_DATA) / "prompts" / name;
}

inline std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

inline void expectMatches(const std::string& name, const std::string& text) {
    auto file = path(name);
    const char* update = std::getenv("TOVI_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        write(file, text);
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(file)) << "missing golden file " << file << "; run with TOVI_UPDATE_GOLDEN=1";
    std::string want = read(file);
    EXPECT_TRUE(want == text) << "golden " << name << " differs\n--- want\n" << want << "\n--- got\n" << text;
}

}  // namespace ToviAgent::Golden
