#pragma once
// An X desktop of the tests' own: a display (Xvfb, its number chosen by the
// server itself), a window manager on it (openbox), a private D-Bus session
// bus and the accessibility bus of that session (at-spi-bus-launcher, with
// the registry the bus starts), toolkit accessibility turned on. Everything
// runs with a scratch folder for its home, runtime and cache folders, so
// nothing lands under the person's own, and ends with the stage: every
// process it started (and each one those started in their process groups),
// the display's socket and the scratch folder.
//
//   if (auto missing = XStage::missingPiece()) GTEST_SKIP() << *missing;
//   XStage stage;  // throws XStage::Failure when a piece does not start
//   spawn({..., .environment = stage.environment()});
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Process.h"

namespace ToviPlatform::Linux {

// What a stage stands.
struct XStageOptions {
    int width = 1440;
    int height = 900;
    bool windowManager = true;
    bool accessibility = true;
};

class XStage {
public:
    using Options = XStageOptions;
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    using Environment = std::vector<std::pair<std::string, std::string>>;

    // Why this machine cannot stage `options`: the program that is not
    // installed; nothing when every piece is there.
    [[nodiscard]] static std::optional<std::string> missingPiece(const Options& options = {});

    explicit XStage(const Options& options = {});
    ~XStage();
    XStage(const XStage&) = delete;
    XStage& operator=(const XStage&) = delete;

    // ":N".
    [[nodiscard]] const std::string& display() const { return display_; }
    [[nodiscard]] const std::string& sessionBus() const { return sessionBus_; }
    // Empty without accessibility.
    [[nodiscard]] const std::string& accessibilityBus() const { return accessibilityBus_; }
    [[nodiscard]] const Files::Path& scratch() const { return scratch_; }
    // The whole environment of a program started on the stage.
    [[nodiscard]] Environment environment() const;
    // The stage's pieces as the process's own, so that code under test
    // finds them as it finds the person's: set on construction, put back as
    // they were by the end.
    void adoptEnvironment();

    // Toolkit accessibility turned on or off, as the desktop's settings turn
    // it (org.a11y.Status's IsEnabled on the stage's session).
    void setToolkitAccessibility(bool on);
    // Faults: the accessibility bus (the launcher, its bus and registry)
    // ends, and starts anew with a new address; the display ends.
    void endAccessibilityBus();
    void startAccessibilityBus();
    void endDisplay();

    // The process groups of the pieces still running (their leaders' pids).
    [[nodiscard]] std::vector<int> groups() const;
    // The processes of `group` that have not ended.
    [[nodiscard]] static std::vector<int> liveMembers(int group);

private:
    struct Piece {
        std::string name;
        Process::Child child;
    };
    void startDisplay(const Options& options);
    void startWindowManager();
    void startSessionBus();
    void end(std::optional<Piece>& piece);
    // The standard error of `piece`, kept in the scratch folder, and what it holds.
    [[nodiscard]] Files::Descriptor log(const std::string& piece) const;
    [[nodiscard]] Files::Path logPath(const std::string& piece) const;
    [[nodiscard]] std::string logged(const std::string& piece) const;
    void endAll();

    Files::Path scratch_;
    std::string display_;
    std::string sessionBus_;
    std::string accessibilityBus_;
    std::optional<Piece> xvfb_;
    std::optional<Piece> windowManager_;
    std::optional<Piece> sessionBusDaemon_;
    std::optional<Piece> busLauncher_;
    // The process's own environment variables the stage replaced, as they were.
    std::vector<std::pair<std::string, std::optional<std::string>>> adopted_;
};

}  // namespace ToviPlatform::Linux
