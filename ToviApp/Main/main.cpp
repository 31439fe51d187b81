// The window app: the main window and a viewer of the simulated desktop
// the agent operates, or the floating bar over this machine's own apps,
// one running copy per person.
//
//   lanternfly-app [--desktop this|practice] [--scene NAME] [--store DIR] [--no-viewer] [--account URL]
//                  [--privacy URL] [--listen]
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <iostream>
#include <string>

#include "ToviApp/Entry/AccessibilityWatch.h"
#include "ToviApp/Entry/DesktopLook.h"
#include "ToviApp/Entry/SingleCopy.h"
#include "ToviApp/Main/AppSession.h"
#include "ToviKit/Assembly/StoreFolder.h"
#include "ToviPlatform/Linux/FilePreferences.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/PortalAppearance.h"
#include "ToviPlatform/System/Memory.h"
#include "ToviPlatform/System/ProcessEnd.h"
#include "ToviPlatform/System/QuitSignals.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviSim/Format/JsonScenes.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviUI/Settings/DesktopChoice.h"
#include "ToviUI/Values/UISettings.h"
#include "ToviUI/Views/ThemeBridge.h"

namespace {

using ToviPlatform::AssistantName::named;

const std::string usage = ToviPlatform::AssistantName::named(
    "usage: lanternfly-app [--desktop this|practice] [--scene NAME] [--store DIR] [--no-viewer]\n"
    "                      [--account URL] [--privacy URL] [--listen]\n"
    "\n"
    "The @NAME@ window on a simulated desktop, shown in a viewer window of its own, or\n"
    "over this machine's own apps.\n"
    "\n"
    "  --desktop D    this: work in this machine's own apps on the X display DISPLAY names\n"
    "                 (it needs the accessibility bus); practice (the default): on the\n"
    "                 simulated desktop of --scene\n"
    "  --scene NAME   the simulated desktop to start from (default: editor)\n"
    "  --script FILE  the replies the scripted model gives for the script's request\n"
    "                 (lanternfly --help says how one is written)\n"
    "  --store DIR    where the history, the audit log and the notes are kept\n"
    "  --no-viewer    no viewer window of the simulated desktop\n"
    "  --account URL  sign in to the account service at URL first (https, or\n"
    "                 http on 127.0.0.1: lanternfly-account serves a demo one);\n"
    "                 its hosted model is the account's model\n"
    "  --privacy URL  the privacy page the sign-in screen links to\n"
    "  --listen       listen to this machine's microphone from the start: spoken\n"
    "                 requests run as typed ones do\n"
    "  --help         this text\n");

// The program up to its orderly end; its exit status.
int run(int argc, char** argv) {
    // First, so that every thread started later leaves the signals to the loop.
    ToviPlatform::QuitSignals signals;
    ToviApp::AppOptions options{.store = ToviKit::defaultStoreFolder()};
    std::optional<std::string> scriptFile;
    bool desktopGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::cout << usage;
            return 0;
        }
        if (arg == "--desktop" && i + 1 < argc) {
            const auto desktop = ToviPlatform::desktopKindFromRaw(argv[++i]);
            if (!desktop) {
                std::cerr << "lanternfly-app: --desktop is this or practice.\n";
                return 2;
            }
            options.desktop = *desktop;
            desktopGiven = true;
        } else if (arg == "--scene" && i + 1 < argc) {
            options.scene = argv[++i];
        } else if (arg == "--script" && i + 1 < argc) {
            scriptFile = argv[++i];
        } else if (arg == "--store" && i + 1 < argc) {
            options.store = argv[++i];
        } else if (arg == "--no-viewer") {
            options.viewer = false;
        } else if (arg == "--listen") {
            options.listen = true;
        } else if (arg == "--privacy" && i + 1 < argc) {
            options.privacyPage = argv[++i];
        } else if (arg == "--account" && i + 1 < argc) {
            // The sign-in page and the calls under one address.
            std::string origin = argv[++i];
            if (!origin.ends_with("/")) origin += "/";
            options.account =
                ToviKit::AccountService{.base = origin + "api/mac/", .authorizeEndpoint = origin + "oauth2/authorize"};
            // The account's hosted model is the same service's.
            if (!ToviUI::UIModelSettings::useSharedModelURL(origin + "api/model/v1")) {
                std::cerr << "lanternfly-app: the account service must be at an https address, or http on "
                             "127.0.0.1.\n";
                return 2;
            }
        } else {
            std::cerr << usage;
            return 2;
        }
    }
    // Without --desktop, the one the person chose (the practice desktop until they do).
    std::optional<std::string> startingNotice;
    if (!desktopGiven) {
        ToviPlatform::Linux::FilePreferences stored(ToviPlatform::Linux::FilePreferences::defaultFolder());
        options.desktop = ToviUI::DesktopChoice::stored(stored);
        (void)stored.close();
    }
    // This machine's own desktop, or a sentence of what it lacks: asked for
    // with --desktop this, never the practice desktop in its place; chosen
    // in the settings, the practice desktop with that sentence in the window.
    if (options.desktop == ToviPlatform::DesktopKind::thisComputer)
        if (const auto missing = ToviPlatform::Linux::whyNoDesktop()) {
            std::cerr << "lanternfly-app: " << *missing << "\n";
            if (desktopGiven) return 2;
            options.desktop = ToviPlatform::DesktopKind::practice;
            startingNotice =
                named("@NAME@ is on the practice desktop, since this computer's cannot be worked on: ") + *missing;
        }
    if (scriptFile) {
        auto read = ToviKit::ModelPick::scriptFile(*scriptFile);
        if (const auto* problem = std::get_if<std::string>(&read)) {
            std::cerr << "lanternfly-app: the script " << *scriptFile << " " << *problem << "\n";
            return 2;
        }
        options.script = std::get<ToviKit::ModelPick::GivenScript>(std::move(read));
        if (options.script->desktop != options.desktop ||
            (options.desktop == ToviPlatform::DesktopKind::practice && options.script->scene != options.scene)) {
            std::cerr << "lanternfly-app: the script is for another desktop or scene.\n";
            return 2;
        }
    }
    const auto scenes = ToviSim::allSceneNames();
    if (std::find(scenes.begin(), scenes.end(), options.scene) == scenes.end()) {
        std::cerr << "lanternfly-app: there is no scene \"" << options.scene << "\" (lanternfly --list-scenes).\n";
        return 2;
    }
    if (signals.fd() < 0) {
        std::cerr << "lanternfly-app: cannot watch for SIGTERM and SIGINT.\n";
        return 1;
    }

    ToviApp::SingleCopy copy(ToviApp::SingleCopy::defaultFolder());
    if (copy.role() == ToviApp::SingleCopy::Role::second) {
        if (!copy.raiseFirst()) {
            std::cerr << named("lanternfly-app: @NAME@ is already running and did not answer.\n");
            return 1;
        }
        std::cout << named("@NAME@ is already running; its window was brought forward.\n");
        return 0;
    }
    if (copy.role() == ToviApp::SingleCopy::Role::failed) {
        std::cerr << "lanternfly-app: cannot make sure only one copy runs: " << copy.problem() << "\n";
        return 1;
    }

    ToviPlatform::handLargeBlocksBack();
    // Drawn by the CPU, as the view tests draw it: no GL stack held for a
    // window of text and cards (set QT_QUICK_BACKEND to choose another).
    if (!std::getenv("QT_QUICK_BACKEND")) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    // The views are drawn for the Basic controls, as their tests and pictures
    // draw them; the platform's default (Fusion here) paints its own
    // highlight and grounds over the theme's (set QT_QUICK_CONTROLS_STYLE to
    // choose another).
    if (!std::getenv("QT_QUICK_CONTROLS_STYLE")) QQuickStyle::setStyle(QStringLiteral("Basic"));

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(
        QString::fromUtf8(ToviPlatform::AssistantName::display.data(), ToviPlatform::AssistantName::display.size()));
    // Closing the last window does not quit; the menu, a signal or a quit request does.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // The windows' look follows the desktop's, read from its portal.
    ToviApp::DesktopLook look(ToviPlatform::Linux::PortalAppearance::make(), ToviUI::ThemeBridge::shared());
    // Whether an assistive technology's bus has turned the app's accessibility on.
    const ToviApp::AccessibilityWatch accessibility([](bool on) {
        std::cout << named(on ? "@NAME@: accessibility is on.\n" : "@NAME@: accessibility is off.\n") << std::flush;
    });

    // The session on the desktop chosen; started again on another when the person chooses it.
    std::unique_ptr<ToviApp::AppSession> session;
    std::function<void()> begin = [&] {
        session = std::make_unique<ToviApp::AppSession>(options, &app);
        session->onQuit = [] { QCoreApplication::quit(); };
        session->startingNotice = std::exchange(startingNotice, std::nullopt);
        session->onSwitchDesktop = [&](ToviPlatform::DesktopKind desktop) {
            // Once the action that asked has returned.
            QTimer::singleShot(0, [&, desktop] {
                session->stop();
                session.reset();
                options.desktop = desktop;
                begin();
            });
        };
        if (const auto problem = session->start()) {
            std::cerr << "lanternfly-app: " << *problem << "\n";
            QCoreApplication::exit(1);
            return;
        }
        std::cout << named(options.desktop == ToviPlatform::DesktopKind::thisComputer
                               ? "@NAME@ is running on this computer's desktop.\n"
                               : "@NAME@ is running on the simulated desktop.\n")
                  << std::flush;
    };

    QSocketNotifier quitWatch(signals.fd(), QSocketNotifier::Read);
    QObject::connect(&quitWatch, &QSocketNotifier::activated, [&signals] {
        const auto arrived = signals.take();
        if (arrived.empty()) return;
        std::cout << named("@NAME@: ") << strsignal(arrived.front()) << ", quitting.\n" << std::flush;
        QCoreApplication::quit();
    });
    QSocketNotifier raiseWatch(copy.listenFD(), QSocketNotifier::Read);
    QObject::connect(&raiseWatch, &QSocketNotifier::activated, [&copy, &session] {
        if (copy.takeRequests() > 0) {
            std::cout << named("@NAME@: another copy was started; this window comes forward.\n") << std::flush;
            if (session) session->raise();
        }
    });

    QTimer::singleShot(0, [&begin] { begin(); });
    const int status = QGuiApplication::exec();
    if (session) session->stop();
    session.reset();
    std::cout << named("@NAME@ stopped.\n") << std::flush;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Everything of the app's own is gone by then: nothing at exit waits.
    return ToviPlatform::endProcess(run(argc, argv));
}
