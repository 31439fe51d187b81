#pragma once
// The person's browser opened on the sign-in page by a command of this
// machine (xdg-open, which follows the desktop's choice of browser and
// $BROWSER), and what became of it: the command runs in a process group of
// its own with its output in an unnamed file, and a command that ends with
// a failure says why in its last line. A command still running when the
// caller stops waiting (a browser that stays in the foreground) is left to
// run; it is never ended from here.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/System/Cancellation.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Process.h"

namespace ToviKit {

struct BrowserCommand {
    // An absolute path; empty: no command was found.
    ToviPlatform::Files::Path program;
    // Before the address, which comes last.
    std::vector<std::string> arguments;

    // xdg-open, from the first absolute folder of PATH that has it.
    [[nodiscard]] static BrowserCommand desktopDefault();
};

class BrowserOpener {
public:
    explicit BrowserOpener(BrowserCommand command) : command_(std::move(command)) {}

    // Runs the command on `address` and blocks until it ends (nothing when
    // it ended well, else why the browser did not open) or `cancel` is
    // cancelled (nothing; the command runs on).
    [[nodiscard]] std::optional<std::string> open(const std::string& address,
                                                  const ToviPlatform::CancelSignal& cancel) const;

    // Why a command that ended so failed, in plain words: the last line it
    // wrote (the address in it said as "the link", escapes and controls
    // left out, at most 200 characters), else its status.
    [[nodiscard]] static std::string reason(std::string_view name, std::string_view output,
                                            const ToviPlatform::Process::ExitStatus& status, std::string_view address);

private:
    BrowserCommand command_;
};

}  // namespace ToviKit
