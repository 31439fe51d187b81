#pragma once
// The Mac's apps as an X stage plays them, for the suites that open and
// bring forward apps by their bundle identifiers: each is a desktop entry of
// the stage's applications folder named by the identifier, starting a scene
// of the fixture app under a program name of its own (a link to the app),
// so the workspace tells them apart by WM_CLASS and process name as it does
// any app. The default applications list gives folders to Finder, text to
// TextEdit, pictures to Preview and settings addresses to System Settings.
// What they start, the workspace ends with the stage (endMacApps).
// A harness on such a stage builds on BasicMacAppsHarness.
#include <filesystem>
#include <fstream>
#include <string>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/tests/FixtureApp.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/Linux/tests/XTestApps.h"
#include "ToviPlatform/Linux/tests/XTestKeyboard.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviPlatform::Linux::Testing {

struct MacApp {
    const char* id;       // the bundle identifier, the entry's id
    const char* program;  // the name it runs as: the identifier's last part
    const char* scene;
    const char* name;
    const char* types;  // the entry's MimeType
};

inline constexpr MacApp macApps[] = {
    {"com.apple.finder", "finder", "finder", "Finder", "inode/directory;"},
    {"com.apple.TextEdit", "textedit", "textedit", "TextEdit", "text/plain;"},
    {"com.apple.Preview", "preview", "preview", "Preview", "image/png;image/jpeg;"},
    {"com.apple.systempreferences", "systempreferences", "settings", "System Settings",
     "x-scheme-handler/x-apple.systempreferences;"},
    {"com.apple.calculator", "calculator", "activation", "Calculator", ""},
};

// The program `app` runs as on `stage`: a link to the fixture app.
inline std::filesystem::path macProgram(const XStage& stage, const MacApp& app) {
    const auto folder = stage.scratch() / "programs";
    std::filesystem::create_directories(folder);
    const auto link = folder / app.program;
    if (!std::filesystem::exists(link)) std::filesystem::create_symlink(TOVI_FIXTURE_APP, link);
    return link;
}

// The entries and the default applications list on `stage`, Finder's home at `home`.
inline void stageMacApps(const XStage& stage, const std::filesystem::path& home) {
    const auto applications = applicationsFolder(stage);
    std::string defaults = "[Default Applications]\n";
    for (const MacApp& app : macApps) {
        std::ofstream entry(applications / (std::string(app.id) + ".desktop"));
        entry << "[Desktop Entry]\nType=Application\nName=" << app.name << "\nExec=" << macProgram(stage, app).string()
              << " " << app.scene << " --launched";
        if (std::string(app.id) == "com.apple.finder") entry << " --home " << home.string();
        entry << " %U\nStartupWMClass=" << app.program << "\n";
        if (*app.types) entry << "MimeType=" << app.types << "\n";
        for (std::string types = app.types; !types.empty();) {
            const auto semicolon = types.find(';');
            defaults += types.substr(0, semicolon) + "=" + app.id + ".desktop\n";
            types.erase(0, semicolon + 1);
        }
    }
    const auto config = stage.scratch() / "config";
    std::filesystem::create_directories(config);
    std::ofstream(config / "mimeapps.list") << defaults;
}

inline const MacApp& macApp(std::string_view id) {
    for (const MacApp& app : macApps)
        if (id == app.id) return app;
    throw std::invalid_argument("no such app on the stage");
}

// `id` started by the test itself, as running before the suite begins.
inline FixtureStart macAppStart(const XStage& stage, std::string_view id, std::vector<std::string> arguments = {}) {
    const MacApp& app = macApp(id);
    return {.scene = app.scene, .arguments = std::move(arguments), .program = macProgram(stage, app)};
}

// Whether the accessibility bus knows the windows of `pid`, within the wait's bound.
inline bool windowsKnown(const Desktop& desktop, pid_t32 pid) {
    auto& ax = desktop.accessibility();
    return ToviTesting::eventually([&] {
        auto windows = ax.copyAttributeValue(ax.applicationElement(pid), AXAttr::windows);
        return windows.ok() && !windows.value->as<AttributeValue::Array>()->empty();
    });
}

// Ends every app of the stage's entries that runs (those the suite opened).
inline void endMacApps(const Desktop& desktop) {
    if (!desktop.workspaceFacility) return;
    for (const MacApp& app : macApps)
        for (const auto& running : desktop.workspace().runningApplications(app.id))
            (void)desktop.workspace().forceTerminate(running.pid);
}

// What a suite's harness on such a stage holds: the stage, Finder's home
// (its "Home" folder, with Documents), and the host's desktop with its
// workspace and programs. `Base` is the suite's harness interface.
template <class Base>
class BasicMacAppsHarness : public Base {
public:
    ~BasicMacAppsHarness() override {
        if (desktop_) endMacApps(*desktop_);
    }
    std::optional<std::string> missing() override { return missing_; }
    std::shared_ptr<const Desktop> desktop() override { return desktop_; }
    void personPressesKey(std::uint16_t keyCode) override {
        XTestKeyboard keyboard(XConnection::open(stage_->display()));
        keyboard.macKey(keyCode, true);
        keyboard.macKey(keyCode, false);
    }

protected:
    // Stands the stage and its apps' entries; false, with the reason in missing_, when it cannot.
    bool standStage() {
        if (auto piece = XStage::missingPiece()) {
            missing_ = *piece;
            return false;
        }
        stage_.emplace();
        stage_->adoptEnvironment();
        home_ = stage_->scratch() / "Home";
        std::filesystem::create_directories(home_ / "Documents");
        stageMacApps(*stage_, home_);
        return true;
    }
    // The host's desktop on the stage; false, with the reason, when it has no workspace.
    bool standDesktop() {
        static constexpr Facility facilities[] = {Facility::accessibility,  Facility::events,
                                                  Facility::windows,        Facility::workspace,
                                                  Facility::systemPrograms, Facility::permissions};
        std::string why;
        desktop_ = withHost(std::make_shared<Desktop>(), facilities, {.display = stage_->display()}, &why);
        if (!desktop_->workspaceFacility) missing_ = "the stage's display has no workspace: " + why;
        return !missing_;
    }
    FixtureStart start(std::string_view id, std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), {"--home", home_.string()});
        return macAppStart(*stage_, id, std::move(arguments));
    }

    std::optional<std::string> missing_;
    std::optional<XStage> stage_;
    std::filesystem::path home_;
    std::shared_ptr<const Desktop> desktop_;
};

}  // namespace ToviPlatform::Linux::Testing
