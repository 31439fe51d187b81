// The window app: the main window and a viewer of the simulated desktop
// the agent operates, one running copy per person.
//
//   lanternfly-app [--scene NAME] [--store DIR] [--no-viewer] [--account URL] [--privacy URL] [--listen]
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "ToviApp/Entry/AccessibilityWatch.h"
#include "ToviApp/Entry/DesktopLook.h"
#include "ToviApp/Entry/SingleCopy.h"
#include "ToviApp/Main/AppSession.h"
#include "ToviKit/Assembly/StoreFolder.h"
#include "ToviPlatform/Linux/PortalAppearance.h"
#include "ToviPlatform/System/Memory.h"
#include "ToviPlatform/System/ProcessEnd.h"
#include "ToviPlatform/System/QuitSignals.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviSim/Format/JsonScenes.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviUI/Values/UISettings.h"
#include "ToviUI/Views/ThemeBridge.h"

namespace {

using ToviPlatform::AssistantName::named;

const std::string usage = ToviPlatform::AssistantName::named(
    "usage: lanternfly-app [--scene NAME] [--store DIR] [--no-viewer] [--account URL] [--privacy URL]\n"
    "                      [--listen]\n"
    "\n"
    "The @NAME@ window on a simulated desktop, shown in a viewer window of its own.\n"
    "\n"
    "  --scene NAME   the simulated desktop to start from (default: editor)\n"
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
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::cout << usage;
            return 0;
        }
        if (arg == "--scene" && i + 1 < argc) {
            options.scene = argv[++i];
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

    ToviApp::AppSession session(options, &app);
    session.onQuit = [] { QCoreApplication::quit(); };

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
            session.raise();
        }
    });

    QTimer::singleShot(0, [&session] {
        if (const auto problem = session.start()) {
            std::cerr << "lanternfly-app: " << *problem << "\n";
            QCoreApplication::exit(1);
            return;
        }
        std::cout << named("@NAME@ is running on the simulated desktop.\n") << std::flush;
    });
    const int status = QGuiApplication::exec();
    session.stop();
    std::cout << named("@NAME@ stopped.\n") << std::flush;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Everything of the app's own is gone by then: nothing at exit waits.
    return ToviPlatform::endProcess(run(argc, argv));
}
