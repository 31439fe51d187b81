#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "ToviReflex/Commands/KnownCommands.h"
#include "ToviReflex/Commands/ShellPlain.h"
#include "ToviReflex/Commands/ShellRisk.h"

using namespace ToviReflex;
namespace fs = std::filesystem;

namespace {

// A folder of its own for the probe, with executables named on request.
class ProbeFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tovi-known-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        KnownCommands::setProbeFoldersForTesting({dir_.string()});
        KnownCommands::cache().clear();
    }
    void TearDown() override {
        KnownCommands::setProbeFoldersForTesting({});
        KnownCommands::cache().clear();
        fs::remove_all(dir_);
    }
    void addFile(const std::string& name, bool executable) {
        const auto path = dir_ / name;
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), executable ? 0755 : 0644);
    }
    fs::path dir_;
};

}  // namespace

TEST(KnownCommandsWords, FixedSetsAndWordShape) {
    struct Case {
        std::string word;
        bool command;
    } cases[] = {
        {"LS", true},         {"Git", true},          {"/usr/bin/ls", true},
        {"./ls", true},       {"/usr/bin/ls/", true}, {"bin/ls", false},
        {"../ls", false},     {"/", false},           {"[", true},
        {".", true},          {"rm", true},           {"sudo", true},
        {"xargs", true},      {"pwsh", true},         {"gtimeout", true},
        {"aria2c", true},     {"uudecode", true},     {"sw_vers", true},
        {"mise", true},       {"swiftlint", true},    {std::string(65, 'a'), false},
        {"two words", false}, {"it's", false},        {"caf\xC3\xA9", false},
        {"-rf", false},       {"_x", false},          {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(KnownCommands::isCommand(c.word), c.command) << c.word;
}

TEST(KnownCommandsWords, StatedSizesAndTheUnion) {
    EXPECT_EQ(KnownCommands::neverListPrograms().size(), 48u);
    EXPECT_EQ(KnownCommands::common().size(), 191u);
    EXPECT_EQ(KnownCommands::named().size(), 280u);

    const auto& named = KnownCommands::named();
    const auto& risk = ShellRisk::tables();
    const auto& plain = ShellPlain::tables();
    for (const auto* set : {&KnownCommands::common(), &KnownCommands::neverListPrograms(), &risk.wrappers, &risk.shells,
                            &risk.interpreters, &risk.fetchers, &risk.encoders, &plain.interpreters})
        for (const auto& word : *set) EXPECT_TRUE(named.count(word)) << word;
    for (const auto& [name, spec] : plain.specs) EXPECT_TRUE(named.count(name)) << name;
    EXPECT_EQ(KnownCommands::probeFolders(), (std::vector<std::string>{"/bin", "/usr/bin", "/usr/sbin", "/sbin",
                                                                       "/usr/local/bin", "/opt/homebrew/bin"}));
}

TEST_F(ProbeFolder, FindsExecutablesAndRemembersTheAnswer) {
    addFile("python3.12", true);
    addFile("notes", false);
    fs::create_directory(dir_ / "folder");
    EXPECT_TRUE(KnownCommands::isCommand("Python3.12"));
    EXPECT_FALSE(KnownCommands::isCommand("notes"));
    EXPECT_FALSE(KnownCommands::isCommand("folder"));
    EXPECT_FALSE(KnownCommands::isCommand("absent"));
    EXPECT_EQ(KnownCommands::cache().find("python3.12"), true);
    EXPECT_EQ(KnownCommands::cache().find("absent"), false);

    // A second call answers from the cache, not the disk.
    fs::remove(dir_ / "python3.12");
    addFile("absent", true);
    EXPECT_TRUE(KnownCommands::isCommand("python3.12"));
    EXPECT_FALSE(KnownCommands::isCommand("absent"));
    // Words of the fixed sets are never probed.
    EXPECT_TRUE(KnownCommands::isCommand("git"));
    EXPECT_EQ(KnownCommands::cache().find("git"), std::nullopt);
}

TEST_F(ProbeFolder, CacheIsEmptiedWholePastItsLimit) {
    for (std::size_t i = 0; i <= KnownCommands::Cache::kMaxEntries; ++i)
        EXPECT_FALSE(KnownCommands::isCommand("probe" + std::to_string(i)));
    EXPECT_EQ(KnownCommands::cache().size(), KnownCommands::Cache::kMaxEntries + 1);
    addFile("late", true);
    EXPECT_TRUE(KnownCommands::isCommand("late"));
    EXPECT_EQ(KnownCommands::cache().size(), 1u);
    EXPECT_EQ(KnownCommands::cache().find("probe0"), std::nullopt);
}
