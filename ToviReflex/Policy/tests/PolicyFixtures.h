/*
 * Gives the policy tests ready-made apps, and brings the shared element and look builders into one
 * namespace, so that a test can put an app in front of a look in one expression.
 */
#pragma once
// The apps of the safety policy's tests, and the shared builders of
// elements and looks.
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Screen/Observation.h"
#include "ToviTesting/Looks.h"

namespace ToviReflex::PolicyFixtures {

using ToviTesting::element;
using ToviTesting::look;

inline ToviCore::AppInfo app(std::string name, std::optional<std::string> bundle = std::nullopt, std::int32_t pid = 0) {
    return ToviCore::AppInfo{std::move(name), std::move(bundle), pid};
}

// Each preset has its own process id, 200 to 600, while app() defaults to 0.
inline ToviCore::AppInfo safari() { return app("Safari", "com.apple.Safari", 200); }
inline ToviCore::AppInfo terminalApp() { return app("Terminal", "com.apple.Terminal", 300); }
inline ToviCore::AppInfo vscode() { return app("Code", "com.microsoft.VSCode", 400); }
inline ToviCore::AppInfo xcode() { return app("Xcode", "com.apple.dt.Xcode", 500); }
inline ToviCore::AppInfo textEdit() { return app("TextEdit", "com.apple.TextEdit", 600); }

}  // namespace ToviReflex::PolicyFixtures
