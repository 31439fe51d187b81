#pragma once
// The macOS programs the agent runs, served by what this host has: open is
// the workspace's open (open -a APP [FILE…], open FILE-OR-ADDRESS…), mdfind
// the installed applications' names searched (the application-bundle
// query lists them all), screencapture the screen facility's picture of
// the main display as a PNG file, pmset displaysleepnow the display put to
// sleep (DPMS, else the screen saver) unless logind holds an "idle"
// inhibitor that blocks it, and pmset -g assertions those inhibitors. There
// is no AppleScript, no Shortcuts and no Mission Control here: those are
// not served, and the runner answers as for any missing program.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/SystemPrograms.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviPlatform/Linux/XWorkspace.h"

namespace ToviPlatform::Linux {

// One of logind's inhibitors (ListInhibitors).
struct Inhibitor {
    std::string what;  // "idle:sleep"
    std::string who;
    std::string why;
    std::string mode;  // "block" or "delay"
    std::uint32_t uid = 0;
    std::uint32_t pid = 0;
    bool operator==(const Inhibitor&) const = default;
};
// The inhibitor that keeps the display from sleeping: the first that
// blocks "idle"; none when none does.
[[nodiscard]] std::optional<Inhibitor> idleBlocker(const std::vector<Inhibitor>& inhibitors);
// logind's inhibitors on the system bus; none without logind.
[[nodiscard]] std::optional<std::vector<Inhibitor>> logindInhibitors();

struct HostProgramsParts {
    std::shared_ptr<XWorkspace> workspace;
    std::shared_ptr<ScreenCapture> capture;
    // Which display is the main one.
    std::shared_ptr<Windows> windows;
    // The display put to sleep; none: $DISPLAY.
    std::optional<std::string> display;
    // logind's inhibitors now; none: logindInhibitors.
    std::function<std::optional<std::vector<Inhibitor>>()> inhibitors;
};

class HostPrograms : public SystemPrograms {
public:
    explicit HostPrograms(HostProgramsParts parts);
    [[nodiscard]] bool serves(std::string_view program) override;
    std::optional<ProgramOutcome> run(const ProgramRun& run) override;

private:
    [[nodiscard]] ProgramOutcome open(const ProgramRun& run);
    [[nodiscard]] ProgramOutcome mdfind(const ProgramRun& run) const;
    [[nodiscard]] ProgramOutcome screencapture(const ProgramRun& run) const;
    [[nodiscard]] ProgramOutcome pmset(const ProgramRun& run) const;

    HostProgramsParts parts_;
};

}  // namespace ToviPlatform::Linux
