// The Drops suite against this machine's desktop, on an X stage of its own:
// Mail's message (the fixture app's drops scene) in front of Finder's two
// folder windows (its drop-finder scene, named as the stage's Finder), the
// files dragged between them by XTest and dropped over XDND, which Qt
// speaks on both sides. The home bounds both apps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ToviPlatform/Desktop/tests/DropsContract.h"
#include "ToviPlatform/Linux/tests/MacAppsStage.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Linux {
namespace {

namespace fs = std::filesystem;

class HostDropsHarness : public Testing::BasicMacAppsHarness<Contract::DropsHarness> {
public:
    HostDropsHarness() {
        if (!standStage()) return;
        outside_ = stage_->scratch() / "Outside";
        fs::create_directories(home_ / "Documents" / "Archive");
        fs::create_directories(home_ / "Desktop");
        fs::create_directories(outside_);
        std::ofstream(home_ / "Documents" / "report.txt", std::ios::binary) << "numbers\n";
        std::ofstream(home_ / "Documents" / "notes.txt", std::ios::binary) << "notes\n";
        std::ofstream(outside_ / "secret.txt", std::ios::binary) << "keep";
        FixtureStart finder = start("com.apple.finder", {"--outside", outside_.string()});
        finder.scene = "dropfinder";
        finder_.emplace(*stage_, finder);
        mail_.emplace(*stage_, FixtureStart{.scene = "drops", .arguments = {"--home", home_.string()}});
        if (!standDesktop()) return;
        if (!Testing::windowsKnown(*desktop_, mail_->pid()) || !Testing::windowsKnown(*desktop_, finder_->pid())) {
            missing_ = "the accessibility bus did not tell the stage's windows";
            return;
        }
        // Mail's message, shown last, is in front.
        if (!ToviTesting::eventually([&] {
                const auto front = desktop_->workspace().frontmostApplication();
                return front && front->pid == mail_->pid();
            }))
            missing_ = "Mail's message did not come to the front of the stage";
    }

    pid_t32 appPid() override { return mail_ ? mail_->pid() : 0; }
    std::optional<std::string> cannotStage(std::string_view test) override {
        if (test == "WithOptionHeldTheDropCopies")
            return "the stage's window manager takes Alt with the left button to move the window (openbox's own "
                   "binding), so a drag with Option held never reaches the app";
        return std::nullopt;
    }
    fs::path home() override { return home_; }
    fs::path outside() override { return outside_; }

private:
    fs::path outside_;
    std::optional<FixtureApp> finder_;
    std::optional<FixtureApp> mail_;
};

std::unique_ptr<Contract::DropsHarness> makeHostDropsHarness() { return std::make_unique<HostDropsHarness>(); }

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Host, DropsContract,
                         ::testing::Values(DropsFactory(ToviPlatform::Linux::makeHostDropsHarness)));
}  // namespace ToviPlatform::Contract
