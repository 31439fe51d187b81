// The system programs' contract against this host, on an X stage of the
// test's own: the fixture app's contract scene in front, "Other" an entry
// of the stage's applications folder (an xterm of its own class), and the
// host's workspace, screen and programs. The host has no AppleScript,
// Shortcuts or Mission Control, and no brightness, media keys, lock or
// Trash of its own to read: those cases skip, saying so.
#include <gtest/gtest.h>
#include <xcb/screensaver.h>

#include <filesystem>
#include <fstream>

#include "ToviPlatform/Desktop/tests/ProgramsContract.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/tests/FixtureApp.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/Linux/tests/XTestApps.h"
#include "ToviPlatform/Linux/tests/XTestKeyboard.h"

namespace ToviPlatform::Linux {
namespace {

namespace fs = std::filesystem;

// What the programs' contract asks of a desktop, all of it this host's.
constexpr Facility programsFacilities[] = {Facility::accessibility,  Facility::events,       Facility::windows,
                                           Facility::workspace,      Facility::pasteboards,  Facility::permissions,
                                           Facility::systemPrograms, Facility::screenCapture};

class HostProgramsHarness : public Contract::ProgramsHarness {
public:
    HostProgramsHarness() {
        if (auto piece = XStage::missingPiece()) {
            missing_ = *piece;
            return;
        }
        if (!fs::exists("/usr/bin/xterm")) {
            missing_ = "xterm is not installed (Debian's xterm, which scripts/setup installs)";
            return;
        }
        stage_.emplace();
        stage_->adoptEnvironment();
        other_ = Testing::applicationsFolder(*stage_) / "org.lanternfly.other.desktop";
        std::ofstream(other_) << "[Desktop Entry]\nType=Application\nName=Other\n"
                                 "Exec=xterm -class Toviother -T Other\nStartupWMClass=Toviother\n";
        app_.emplace(*stage_, "desktop");
        std::string why;
        desktop_ = withHost(std::make_shared<Desktop>(), programsFacilities, {.display = stage_->display()}, &why);
        if (!desktop_->workspaceFacility) missing_ = "the stage's display has no workspace: " + why;
    }
    ~HostProgramsHarness() override {
        // The apps the contract opened are this harness's to end.
        if (desktop_ && desktop_->workspaceFacility)
            for (const auto& app : desktop_->workspace().runningApplications("org.lanternfly.other"))
                (void)desktop_->workspace().forceTerminate(app.pid);
    }

    std::optional<std::string> missing() override { return missing_; }
    std::shared_ptr<const Desktop> desktop() override { return desktop_; }
    pid_t32 appPid() override { return app_ ? app_->pid() : 0; }
    void personPressesKey(std::uint16_t keyCode) override {
        Testing::XTestKeyboard keyboard(XConnection::open(stage_->display()));
        keyboard.macKey(keyCode, true);
        keyboard.macKey(keyCode, false);
    }
    void setProgramSeconds(std::string_view, double) override {}
    std::size_t programsRunning() override { return 0; }
    Contract::SystemReadings readings() override {
        Contract::SystemReadings now;
        auto x = XConnection::open(stage_->display());
        auto* info =
            xcb_screensaver_query_info_reply(x->get(), xcb_screensaver_query_info(x->get(), x->root()), nullptr);
        now.displayAsleep = info && info->state == XCB_SCREENSAVER_STATE_ON;
        std::free(info);
        return now;
    }
    std::vector<std::string_view> missingPrograms() override {
        return {SystemProgram::osascript, SystemProgram::shortcuts, SystemProgram::missionControl};
    }
    bool readsSystemSettings() override { return false; }
    std::string otherAppPath() override { return other_.string(); }

private:
    std::optional<std::string> missing_;
    std::optional<XStage> stage_;
    std::optional<FixtureApp> app_;
    fs::path other_;
    std::shared_ptr<const Desktop> desktop_;
};

std::unique_ptr<Contract::ContractHarness> makeHostProgramsHarness() { return std::make_unique<HostProgramsHarness>(); }

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Host, ProgramsContract,
                         ::testing::Values(HarnessFactory(ToviPlatform::Linux::makeHostProgramsHarness)));
}  // namespace ToviPlatform::Contract
