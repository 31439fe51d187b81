#pragma once
// Chromium (Debian's chromium) on an X stage, showing a page of the test's
// own from a file in the stage's scratch folder, its web content's tree
// served over AT-SPI (--force-renderer-accessibility), in a profile of its
// own; its process group ended with the object.
//
//   if (auto missing = ChromiumApp::missing()) GTEST_SKIP() << *missing;
//   ChromiumApp chromium(stage, "<title>Checkout</title>...");
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Process.h"

namespace ToviPlatform::Linux {

class ChromiumApp {
public:
    static constexpr const char* program = "/usr/bin/chromium";

    // Why it cannot run here; nothing when it can.
    [[nodiscard]] static std::optional<std::string> missing() {
        if (!Files::exists(Files::Path(program))) return std::string("Chromium is not installed (Debian's chromium)");
        return std::nullopt;
    }

    ChromiumApp(const XStage& stage, std::string_view page) : child_(start(stage, page)) {}
    ChromiumApp(const ChromiumApp&) = delete;
    ChromiumApp& operator=(const ChromiumApp&) = delete;

    [[nodiscard]] int pid() const { return child_.pid(); }

private:
    static Process::Child start(const XStage& stage, std::string_view page) {
        const Files::Path file = stage.scratch() / "page.html";
        Files::writeAtomic(file, page);
        std::vector<std::string> arguments = {"--user-data-dir=" + (stage.scratch() / "chromium").string(),
                                              "--no-first-run",
                                              "--no-default-browser-check",
                                              "--disable-gpu",
                                              "--force-renderer-accessibility",
                                              "--password-store=basic",
                                              "--window-position=0,0",
                                              "--window-size=1100,800"};
        // Its sandbox refuses to run as root.
        if (::getuid() == 0) arguments.emplace_back("--no-sandbox");
        arguments.push_back("file://" + file.string());
        return Process::spawn(
            {.program = Files::Path(program), .arguments = std::move(arguments), .environment = stage.environment()});
    }

    Process::Child child_;
};

}  // namespace ToviPlatform::Linux
