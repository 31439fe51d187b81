#pragma once
// The macOS command-line programs the agent runs (osascript, open, mdfind,
// shortcuts, screencapture, pmset, Mission Control). The shell and other
// programs run for real through the subprocess runner; it asks here first
// whether the back-end serves the program, and if so runs it here. A
// back-end that does not serve a program answers serves() false, and the
// runner treats it as any missing program.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/System/Cancellation.h"

namespace ToviPlatform {

namespace SystemProgram {
inline constexpr std::string_view osascript = "/usr/bin/osascript";
inline constexpr std::string_view open = "/usr/bin/open";
inline constexpr std::string_view mdfind = "/usr/bin/mdfind";
inline constexpr std::string_view shortcuts = "/usr/bin/shortcuts";
inline constexpr std::string_view screencapture = "/usr/sbin/screencapture";
inline constexpr std::string_view pmset = "/usr/bin/pmset";
inline constexpr std::string_view missionControl =
    "/System/Applications/Mission Control.app/Contents/MacOS/Mission Control";
}  // namespace SystemProgram

struct ProgramRun {
    std::string program;  // absolute path
    std::vector<std::string> arguments;
    std::optional<std::string> standardInput;
    double timeoutSeconds = 0;  // 0: none
    // The program's working folder (none: the caller's own); relative paths
    // among the arguments are read against it.
    std::optional<std::string> workingDirectory;
    // The program's whole environment (none: the caller's own).
    std::optional<std::map<std::string, std::string>> environment;
    // Ends the run early; a token cancelled before the run starts nothing.
    std::shared_ptr<const CancelSignal> cancel;
};

// A run ended from outside (time-out or cancellation) has the program
// killed before it finished: exit status -1, what it wrote until then, and
// none of what it would have done at its end.
struct ProgramOutcome {
    int exitStatus = 0;
    std::string standardOutput;
    std::string standardError;
    bool timedOut = false;
    bool cancelled = false;
    bool operator==(const ProgramOutcome&) const = default;
};

class SystemPrograms {
public:
    virtual ~SystemPrograms() = default;
    [[nodiscard]] virtual bool serves(std::string_view program) = 0;
    // Runs a served program to its end, its time-out or its cancellation,
    // blocking the caller on the back-end's clock; nullopt when the program
    // is not served.
    virtual std::optional<ProgramOutcome> run(const ProgramRun& run) = 0;
};

}  // namespace ToviPlatform
