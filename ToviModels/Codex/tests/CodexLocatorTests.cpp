/*
 * Checks how the codex program is found, what environment and folder it gets, and which flags are
 * worked out for it. Most tests build a FakeHome, whose JSON scenario decides what the fake
 * program reports and whether it fails or hangs. The program's path goes into leanFlags with the
 * surroundings it was found in, and leanFlags starts the program to learn its features and MCP
 * servers before it returns flags. Probing that fails arrives as an LLMError, and the time limit
 * is tested on a manual clock.
 */
#include "ToviModels/Codex/CodexLocator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ToviCore/Models/LLMTypes.h"
#include "ToviModels/Codex/tests/CodexFakes.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviModels::CodexLocator {
namespace {

using Testing::FakeHome;
using ToviCore::LLMError;

// Appends the parts in the order given and keeps repeats, so an expected flag list can be built
// from named pieces such as base and optionalSettings.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(CodexLocator, SearchFoldersKeepTheirPlacesAndDropRepeats) {
    // This PATH splits into five entries, two of them empty (the double colon and the trailing
    // one). The empty entries vanish, and /opt/homebrew/bin keeps its earlier place instead of
    // appearing again.
    const Surroundings around{.home = "/home/p", .environment = {{"PATH", "/usr/bin::/opt/homebrew/bin:/home/p/own:"}}};
    EXPECT_EQ(searchDirectories(around),
              (std::vector<std::string>{"/home/p/.local/bin", "/opt/homebrew/bin", "/usr/local/bin",
                                        "/home/p/.codex/packages/standalone/current/bin", "/home/p/.npm-global/bin",
                                        "/usr/bin", "/home/p/own"}));
    // With no PATH at all there are still six folders, so the search does not depend on that
    // variable being set.
    EXPECT_EQ(searchDirectories(Surroundings{.home = "/h", .environment = {}}).size(), 6u);
}

TEST(CodexLocator, FindsOnlyAnExecutableAtANamedPlace) {
    FakeHome fake(JSON::object());
    EXPECT_EQ(find(fake.surroundings()), fake.program());
    ::chmod(fake.program().c_str(), 0644);
    // Not executable: the next place is tried (and this host has no codex).
    EXPECT_NE(find(fake.surroundings()), fake.program());
    // A named program is the only one used.
    ::chmod(fake.program().c_str(), 0755);
    auto named = fake.surroundings();
    named.environment[overrideVariable] = fake.program().string();
    EXPECT_EQ(find(named), fake.program());
    // The override has to be a path. A bare name is not looked up in the search folders, although
    // an executable codex lies in one of them at this point.
    named.environment[overrideVariable] = "codex";
    EXPECT_EQ(find(named), std::nullopt);
    // A named file that is missing gives no program at all; find does not fall back to the one it
    // would otherwise have found.
    named.environment[overrideVariable] = (fake.home() / "missing").string();
    EXPECT_EQ(find(named), std::nullopt);
    // A relative PATH entry is never searched.
    FakeHome other(JSON::object(), false);
    auto around = other.surroundings();
    // A dot would make the result depend on the folder this process happens to run in.
    around.environment["PATH"] = ".";
    EXPECT_EQ(find(around), std::nullopt);
}

TEST(CodexLocator, TheChildsEnvironmentHoldsNoKey) {
    FakeHome fake(JSON::object());
    const auto environment = childEnvironment(fake.surroundings());
    // The map allows lookup by name. The key is checked with count, because operator[] would
    // insert an empty value and hide whether the name was there.
    std::map<std::string, std::string> found(environment.begin(), environment.end());
    EXPECT_EQ(found.count("OPENAI_API_KEY"), 0u);
    EXPECT_EQ(found["HOME"], fake.home().string());
    EXPECT_EQ(found["NO_COLOR"], "1");
    EXPECT_EQ(found["LANG"], "C.UTF-8");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the child's PATH begins with the search folders in their usual order.
    EXPECT_EQ(found["PATH"].rfind(fake.home().string() + "/.local/bin:/opt/homebrew/bin:", 0), 0u);
}

TEST(CodexLocator, TheScratchFolderIsPrivate) {
    const auto folder = scratchDirectory();
    struct stat info {};
    // lstat does not follow links, so a symbolic link to a folder would fail the S_ISDIR check
    // below.
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask takes in the setuid, setgid and sticky bits too, so the mode must be exactly 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(folder.filename().string().rfind("tovi-codex-" + std::to_string(::getpid()), 0), 0u);
    // Repeated calls in one process give the same folder. The flag test below relies on this when
    // it compares each start's working folder with a new call.
    EXPECT_EQ(scratchDirectory(), folder);
}

TEST(CodexLocator, LeanFlags) {
    // A name holding a dot or an equals sign is quoted, so that it stays one part of the dotted
    // key; a plain name such as docs is left bare.
    const std::vector<std::string> servers = {"-c", "mcp_servers.docs.enabled=false", "-c",
                                              "mcp_servers.\"a.b=1\".enabled=false"};
    // The result is either flags or an error, so one comparison covers both kinds of ending.
    struct Case {
        const char* name;
        JSON scenario;
        std::variant<std::vector<std::string>, LLMError> result;
    };
    const auto notConfigured = [](const char* message) { return LLMError(LLMError::Kind::notConfigured, message); };
    // The order is fixed by leanFlags and not by the program: the second case lists apps before
    // shell_tool and still expects shell_tool first.
    const std::vector<std::string> base{"--disable", "shell_tool", "--disable",
                                        "apps",      "-c",         "web_search=\"disabled\""};
    // Features that leanFlags does not know are ignored, and server entries without a text name
    // are skipped. When the optional settings are rejected, the model_catalog_lookup flag goes
    // with them although the feature is listed, while the server flags stay. A missing shell_tool
    // or an unusable server list is an error, never a shorter list of flags.
    const std::vector<Case> cases{
        {"two features, no servers", JSON::object({{"features", JSON::array({"shell_tool", "apps", "unknown_one"})}}),
         joined({base, optionalSettings})},
        {"the catalogue feature and two servers",
         JSON::object({{"features", JSON::array({"apps", "model_catalog_lookup", "shell_tool"})},
                       {"mcp", JSON::array({JSON::object({{"name", "docs"}}), JSON(3),
                                            JSON::object({{"name", "a.b=1"}}), JSON::object({{"name", 4}})})}}),
         joined({base, {"--disable", "model_catalog_lookup"}, optionalSettings, servers})},
        {"a Codex that rejects the optional settings",
         JSON::object({{"features", JSON::array({"shell_tool", "apps", "model_catalog_lookup"})},
                       {"mcpRejectsOptional", true},
                       {"mcp", JSON::array({JSON::object({{"name", "docs"}})})}}),
         joined({base, {servers[0], servers[1]}})},
        {"features list fails", JSON::object({{"featuresStatus", 3}}),
         notConfigured("Codex did not start (\"codex features list\" failed). Try updating Codex.")},
        {"no shell_tool", JSON::object({{"features", JSON::array({"apps"})}}),
         notConfigured("This version of Codex cannot turn off its own shell, so Lanternfly will not use it. Update "
                       "Codex and try again.")},
        {"an unreadable server list", JSON::object({{"mcpOutput", "{\"not\":\"a list\"}"}}),
         notConfigured("Lanternfly could not read Codex's list of MCP servers, so it will not start Codex with them "
                       "possibly turned on. Run `codex mcp list` in Terminal to see what is wrong.")},
        {"a failing server list", JSON::object({{"mcpStatus", 1}}),
         notConfigured("Lanternfly could not read Codex's list of MCP servers, so it will not start Codex with them "
                       "possibly turned on. Run `codex mcp list` in Terminal to see what is wrong.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHome fake(c.scenario);
        using Result = std::variant<std::vector<std::string>, LLMError>;
        Result got = std::vector<std::string>{};
        try {
            got = leanFlags(fake.program(), fake.surroundings());
        } catch (const LLMError& error) {
            got = error;
        }
        EXPECT_EQ(got, c.result);
        // Each recorded start of the program is checked, in failing cases too: the key must be
        // absent, which the lookup shows as a null pointer, and the working folder must be the
        // scratch folder.
        for (const JSON& start : fake.starts()) {
            const JSON* env = start["env"];
            ASSERT_TRUE(env);
            EXPECT_EQ((*env)["OPENAI_API_KEY"], nullptr);
            EXPECT_EQ(*start["cwd"], JSON(scratchDirectory().string()));
        }
    }
}

TEST(CodexLocator, AFeatureListThatNeverEndsIsStoppedAfterTwentySeconds) {
    ToviCore::ManualClock clock;
    FakeHome fake(JSON::object({{"featuresHang", true}}));
    // leanFlags blocks until the program ends or time runs out, so it runs on another thread while
    // this one moves the clock.
    auto probing = ToviTesting::runAsync([&] {
        return leanFlags(fake.program(), fake.surroundings(), CodexTiming{.clock = &clock, .sleeper = &clock});
    });
    // The clock may move only once the wait is registered on it; time that passed earlier would
    // not count towards the limit.
    ASSERT_TRUE(clock.waitForSleepers(1));
    // At 19.9 s the probe must still be waiting; the next 0.1 s makes 20. A program that hangs is
    // reported with the same message as one that fails.
    clock.advance(19.9);
    EXPECT_EQ(probing.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    clock.advance(0.1);
    ASSERT_TRUE(ToviTesting::settles(probing));
    try {
        (void)probing.get();
        FAIL() << "probed";
    } catch (const LLMError& error) {
        EXPECT_EQ(error.message, "Codex did not start (\"codex features list\" failed). Try updating Codex.");
    }
}

TEST(CodexLocator, ReadersOfTheProgramsOutput) {
    // The name ends at the first space after the leading ones, so a tab does not end it and
    // "apps\tx" stays whole. Blank lines give nothing, and the last line counts without a newline.
    EXPECT_EQ(featureNames("  shell_tool  stable true\n\napps\tx\n   \nlast"),
              (std::vector<std::string>{"shell_tool", "apps\tx", "last"}));
    // An empty list means there are no servers, while nullopt means the output was not a list.
    // leanFlags has to tell them apart, since it refuses to go on in the second case.
    EXPECT_EQ(mcpServerNames("[]"), std::vector<std::string>{});
    EXPECT_EQ(mcpServerNames("{}"), std::nullopt);
    EXPECT_EQ(mcpServerNames("[{\"name\":\"a\"},{\"name\":null},\"b\"]"), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace ToviModels::CodexLocator
