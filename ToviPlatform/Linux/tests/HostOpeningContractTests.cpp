// The Opening suite against this machine's desktop, on an X stage of its
// own: the Mac's apps are the stage's (MacAppsStage.h), Finder running with
// no window and Calculator with one, and opens go through the host's
// workspace (GIO, the default applications list). A test the host cannot
// stage skips with its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ToviPlatform/Desktop/tests/OpeningContract.h"
#include "ToviPlatform/Linux/tests/MacAppsStage.h"
#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Linux {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class HostOpeningHarness : public Testing::BasicMacAppsHarness<Contract::OpeningHarness> {
public:
    HostOpeningHarness() {
        if (!standStage()) return;
        const fs::path documents = home_ / "Documents";
        fs::create_directories(documents / "Trip");
        write(documents / "Notes.txt", "alpha\n");
        write(documents / "broken.png", "not a picture");
        for (const char* name : {"b.txt", "A.txt", ".trip"}) write(documents / "Trip" / name, name);
        write(documents / "Trip" / "photo.png", *Png::encode(Picture(40, 30, Colour{200, 120, 40, 255})));
        calculator_.emplace(*stage_, start("com.apple.calculator"));
        finder_.emplace(*stage_, start("com.apple.finder"));
        if (!standDesktop()) return;
        // Finder, with no window, runs once the accessibility bus knows it.
        if (!Testing::windowsKnown(*desktop_, calculator_->pid()) || !ToviTesting::eventually([&] {
                return !desktop_->workspace().runningApplications("com.apple.finder").empty();
            }))
            missing_ = "the accessibility bus did not tell the stage's apps";
    }

    pid_t32 appPid() override { return finder_ ? finder_->pid() : 0; }
    std::optional<std::string> cannotStage(std::string_view test) override {
        if (test == "ATextFileOpensInTextEditStartedForIt")
            return "X apps tell no window's document over AT-SPI (no frame serves the Document interface's DocURL), "
                   "so the host back-end has no AXDocument of a window";
        return std::nullopt;
    }
    fs::path home() override { return home_; }

private:
    std::optional<FixtureApp> calculator_;
    std::optional<FixtureApp> finder_;
};

std::unique_ptr<Contract::OpeningHarness> makeHostOpeningHarness() { return std::make_unique<HostOpeningHarness>(); }

}  // namespace
}  // namespace ToviPlatform::Linux

namespace ToviPlatform::Contract {
INSTANTIATE_TEST_SUITE_P(Host, OpeningContract,
                         ::testing::Values(OpeningFactory(ToviPlatform::Linux::makeHostOpeningHarness)));
}  // namespace ToviPlatform::Contract
