#pragma once
// Small builders of looks and elements for the safety policy's tests.
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Screen/Observation.h"

namespace ToviReflex::PolicyFixtures {

inline ToviCore::UIElementInfo el(std::int64_t id, std::string role, std::string label,
                                  ToviCore::Rect frame = {0, 0, 10, 10}, std::string value = "") {
    ToviCore::UIElementInfo e;
    e.id = id;
    e.role = std::move(role);
    e.label = std::move(label);
    e.value = std::move(value);
    e.frame = frame;
    e.enabled = true;
    return e;
}

inline ToviCore::AppInfo app(std::string name, std::optional<std::string> bundle = std::nullopt, std::int32_t pid = 0) {
    return ToviCore::AppInfo{std::move(name), std::move(bundle), pid};
}

inline ToviCore::Observation look(std::optional<ToviCore::AppInfo> front,
                                  std::vector<ToviCore::UIElementInfo> elements = {},
                                  std::optional<std::string> url = std::nullopt, std::string title = "") {
    ToviCore::Observation o;
    o.id = 1;
    o.app = std::move(front);
    o.elements = std::move(elements);
    o.url = std::move(url);
    o.windowTitle = std::move(title);
    return o;
}

inline ToviCore::AppInfo safari() { return app("Safari", "com.apple.Safari", 200); }
inline ToviCore::AppInfo terminalApp() { return app("Terminal", "com.apple.Terminal", 300); }
inline ToviCore::AppInfo vscode() { return app("Code", "com.microsoft.VSCode", 400); }
inline ToviCore::AppInfo xcode() { return app("Xcode", "com.apple.dt.Xcode", 500); }
inline ToviCore::AppInfo textEdit() { return app("TextEdit", "com.apple.TextEdit", 600); }

}  // namespace ToviReflex::PolicyFixtures
