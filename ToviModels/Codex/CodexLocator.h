#pragma once
// Finding the person's Codex program and preparing every run of it: the
// folders searched, the child's environment and working folder, short
// sub-commands with a time-out, and the flags that start it as a bare
// model with its own tools, browsing and MCP servers switched off.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ToviModels/Codex/CodexConnection.h"
#include "ToviPlatform/System/Files.h"

namespace ToviModels::CodexLocator {

// What the search reads of this process: its home folder and environment.
struct Surroundings {
    std::string home;
    std::map<std::string, std::string> environment;
    // This process's own.
    [[nodiscard]] static Surroundings current();
};

[[nodiscard]] std::vector<std::string> searchDirectories(const Surroundings& around);
// The program named by this variable (an absolute path) is the only one
// used when it is set.
extern const char* const overrideVariable;
// The named program, or else the first "codex" of the search folders that
// is an executable file.
[[nodiscard]] std::optional<ToviPlatform::Files::Path> find(const Surroundings& around);
// Only the variables a program needs to run as this person (no keys of
// other services), PATH set to the search folders and NO_COLOR to 1.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> childEnvironment(const Surroundings& around);
// The working folder of every Codex child: a fresh folder inside a private
// (0700, this user's, not a link) one. Throws LLMError when there is none.
[[nodiscard]] ToviPlatform::Files::Path scratchDirectory();

struct RunResult {
    int status = 0;  // the exit code, or 128 plus the signal
    std::string output;
};
// Runs the program with its output read (at most `maxOutput` bytes kept);
// after `timeout` seconds it is asked to end (and killed 5 s later). Throws
// LLMError when it cannot be started.
[[nodiscard]] RunResult run(const ToviPlatform::Files::Path& executable, const std::vector<std::string>& arguments,
                            double timeout, const Surroundings& around, CodexTiming timing = {},
                            std::size_t maxOutput = std::size_t{4} << 20);

extern const std::vector<std::string> leanFeatures;
extern const std::vector<std::string> optionalSettings;

// The flags for this program, probed on every call (the MCP servers the
// person configured may change between connects). Throws LLMError.
[[nodiscard]] std::vector<std::string> leanFlags(const ToviPlatform::Files::Path& executable,
                                                 const Surroundings& around, CodexTiming timing = {});

// Readers of the program's output.
[[nodiscard]] std::vector<std::string> featureNames(std::string_view output);
// The names of the MCP server list, or nothing when it is not a JSON array.
[[nodiscard]] std::optional<std::vector<std::string>> mcpServerNames(std::string_view output);

}  // namespace ToviModels::CodexLocator
