#pragma once
// Mousepad (a GTK 3 editor, Debian's mousepad) on an X stage: a real app of
// another toolkit than the fixture app's, with a menu bar, a text area and
// a toolbar it hides, whose tree GTK serves with its cache. Started on an
// empty document of its own, without its single-instance server; its
// process group ended with the object.
//
//   if (auto missing = MousepadApp::missing()) GTEST_SKIP() << *missing;
//   MousepadApp mousepad(stage);
#include <optional>
#include <string>

#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/System/Files.h"
#include "ToviPlatform/System/Process.h"

namespace ToviPlatform::Linux {

class MousepadApp {
public:
    static constexpr const char* program = "/usr/bin/mousepad";

    // Why it cannot run here; nothing when it can.
    [[nodiscard]] static std::optional<std::string> missing() {
        if (!Files::exists(Files::Path(program))) return std::string("Mousepad is not installed (Debian's mousepad)");
        return std::nullopt;
    }

    explicit MousepadApp(const XStage& stage)
        : child_(Process::spawn({.program = Files::Path(program),
                                 .arguments = {"--disable-server", (stage.scratch() / "notes.txt").string()},
                                 .environment = stage.environment()})) {}
    MousepadApp(const MousepadApp&) = delete;
    MousepadApp& operator=(const MousepadApp&) = delete;

    [[nodiscard]] int pid() const { return child_.pid(); }
    [[nodiscard]] Process::Child& child() { return child_; }

private:
    Process::Child child_;
};

}  // namespace ToviPlatform::Linux
