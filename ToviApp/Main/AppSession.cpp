#include "ToviApp/Main/AppSession.h"

#include <unistd.h>

#include <QAccessible>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include <exception>
#include <filesystem>
#include <system_error>
#include <iostream>

#include "ToviApp/Entry/QtAppWindows.h"
#include "ToviApp/Main/WindowPlacement.h"
#include "ToviKit/Assembly/ModelPick.h"
#include "ToviPlatform/Linux/FilePreferences.h"
#include "ToviPlatform/Linux/HostDesktop.h"
#include "ToviPlatform/Linux/LoginStart.h"
#include "ToviPlatform/Linux/XOverlayWindows.h"
#include "ToviUI/Settings/DesktopChoice.h"
#include "ToviPlatform/Text/AssistantName.h"
#include "ToviSim/Format/JsonScenes.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviUI/Views/AlertWindow.h"
#include "ToviUI/Views/QtScheduler.h"

namespace ToviApp {

namespace {

// In the person's browser, through the desktop's URL handler.
bool openInBrowser(const std::string& address) {
    return QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode));
}

// What the placement asks: the screen's free area and the windows' sizes.
WindowPlacement::Ask askFor(const QWindow& main, const QScreen& screen, ToviPlatform::Size viewer) {
    const QRect free = screen.availableGeometry();
    return {
        .screen = ToviPlatform::makeRect(free.x(), free.y(), free.width(), free.height()),
        .main = {static_cast<double>(main.width()), static_cast<double>(main.height())},
        .mainMinimum = {static_cast<double>(main.minimumWidth()), static_cast<double>(main.minimumHeight())},
        .viewer = viewer,
    };
}

QRect qrect(const ToviPlatform::Rect& r) {
    return QRect(qRound(r.minX()), qRound(r.minY()), qRound(r.width()), qRound(r.height()));
}

// Sleeps on the continuous clock, which keeps counting while the machine
// sleeps; made once and never destroyed.
std::shared_ptr<ToviCore::Sleeper> continuousSleeper() {
    static const auto* clock = new ToviCore::ContinuousClock();
    static auto* sleeper = new ToviCore::RealSleeper(*clock);
    return {std::shared_ptr<void>(), sleeper};
}

// A floating panel marked, before the display maps it, as above the
// person's apps and out of the taskbar and pager (and, for one clicks pass
// through, with no input shape), over the connection Qt made it on.
void markOverlay(QWindow& window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return;
    if (!ToviPlatform::Linux::markOverlayWindow(
            x11->connection(), static_cast<std::uint32_t>(window.winId()), false,
            {.passesClicks = window.flags().testFlag(Qt::WindowTransparentForInput)}))
        std::cerr << "lanternfly-app: the display did not mark the panel \"" << window.title().toStdString()
                  << "\" as floating.\n";
}

}  // namespace

AppSession::AppSession(AppOptions options, QObject* context)
    : options_(std::move(options)),
      main_(context),
      scheduler_(std::make_shared<ToviUI::QtScheduler>()),
      model_(std::make_shared<ToviUI::AppModel>(scheduler_)),
      router_(ToviUI::ToviRouter::shared()),
      timebase_(ToviCore::systemTime().clock, ToviCore::systemTime().sleeper) {}

AppSession::~AppSession() { stop(); }

std::optional<std::string> AppSession::start() {
    const bool signsIn = options_.account.has_value();
    // The views name the desktop the agent works on from the first.
    model_->desktop.set(options_.desktop);
    model_->signInRequired.set(signsIn);
    model_->signInBusy.set(signsIn);
    view_ = std::make_unique<ToviUI::MainView>(*model_, router_, scheduler_);
    // The sign-in window alone, centred where it maps, whatever other
    // windows the window manager would place it by.
    if (signsIn)
        view_->setPlacement([](const QQuickWindow& window) -> std::optional<QRect> {
            const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
            if (!screen) return std::nullopt;
            return qrect(WindowPlacement::placeAlone(askFor(window, *screen, {0, 0})));
        });
    // The menu's Quit and Ctrl+Q quit on every screen, the sign-in's too.
    auto actions = model_->actions.get();
    actions.quit = [this] { onQuit(); };
    model_->actions.set(std::move(actions));
    if (!view_->load()) return "the main window could not be loaded";
    // Before sign-in nothing of the app runs but this window: closing it
    // quits. Once signed in, closing the last window leaves the app running.
    QObject::connect(view_->window(), &QWindow::visibleChanged, view_->window(), [this](bool visible) {
        if (!visible && model_->signInRequired.get()) onQuit();
    });
    if (!options_.privacyPage.empty())
        view_->setPrivacyPage(options_.privacyPage, [](const std::string& address) { (void)openInBrowser(address); });
    settingsView_ = std::make_unique<ToviUI::SettingsView>(*model_, router_, scheduler_);
    if (!settingsView_->load()) return "the settings window could not be loaded";
    settingsView_->onClosed = [] {
        std::cout << ToviPlatform::AssistantName::named("@NAME@: the settings window closed.\n") << std::flush;
    };
    // Told once, when the main window first has a control taking the keyboard.
    if (auto* window = view_->window()) {
        const auto told = std::make_shared<bool>(false);
        const auto tell = [window, told] {
            if (*told || !window->isActive() || !window->activeFocusItem()) return;
            *told = true;
            std::cout << ToviPlatform::AssistantName::named("@NAME@: the main window has the keyboard.\n")
                      << std::flush;
        };
        QObject::connect(window, &QWindow::activeChanged, window, tell);
        QObject::connect(window, &QQuickWindow::activeFocusItemChanged, window, tell);
    }
    settingsView_->onReady = [] {
        std::cout << ToviPlatform::AssistantName::named("@NAME@: the settings window has the keyboard.\n")
                  << std::flush;
    };
    if (auto problem = buildDesktop()) return problem;
    if (!signsIn) return startSystem();
    account_ = ToviKit::AccountFlow::make({
        .model = model_,
        .main = &main_,
        .keychain = program_->session,
        .service = *options_.account,
        .settings = program_->desktop.preferences,
        .sleeper = continuousSleeper(),
        .start =
            [this](const std::string&) {
                auto problem = startSystem();
                if (problem) {
                    std::cerr << "lanternfly-app: " << *problem << "\n";
                } else {
                    std::cout << ToviPlatform::AssistantName::named("@NAME@: signed in.\n") << std::flush;
                }
                return problem;
            },
        .stop = [this] { stopSystem(); },
        .quit = [this] { onQuit(); },
        // Shown in a window of its own until the person dismisses it, and told on stderr.
        .alert =
            [](const std::string& message, const std::string& info) {
                std::cerr << "lanternfly-app: " << message << " " << info << "\n" << std::flush;
                ToviUI::AlertWindow window(message, info);
                if (window.load()) window.exec();
            },
    });
    accountWatch_ = model_->accountMessage.observe([this] {
        if (const auto message = model_->accountMessage.get())
            std::cout << ToviPlatform::AssistantName::named("@NAME@: the sign-in screen says: ") << *message << "\n"
                      << std::flush;
    });
    // The page's link, as the screen shows it to open in another browser.
    signInPageWatch_ = model_->signInPage.observe([this] {
        const auto& page = model_->signInPage.get();
        if (!page) return;
        std::cout << ToviPlatform::AssistantName::named(page->browserProblem ? "@NAME@: the browser did not open: "
                                                                             : "@NAME@: the sign-in link: ")
                  << page->browserProblem.value_or(page->address) << "\n"
                  << std::flush;
    });
    signInIdleWatch_ = model_->signInBusy.observe([this] {
        if (model_->signInRequired.get() && !model_->signInBusy.get())
            std::cout << ToviPlatform::AssistantName::named("@NAME@: the sign-in screen offers its two ways in.\n")
                      << std::flush;
    });
    raise();
    account_->launch();
    return std::nullopt;
}

std::optional<std::string> AppSession::buildDesktop() {
    const bool here = options_.desktop == ToviPlatform::DesktopKind::thisComputer;
    try {
        ToviPlatform::Files::createFolder(options_.store);
        const bool onDisplay = QGuiApplication::platformName() == QStringLiteral("xcb");
        if (here) {
            // Every facility this host's, the app's windows as Qt knows
            // them, each floating panel marked for the window manager as it
            // is shown.
            appWindows_ = std::make_shared<QtAppWindows>(QtAppWindows::Hooks{.onOverlayShown = markOverlay});
            program_ = ToviKit::assembleProgram(ToviKit::Programs::Program::app,
                                                {.desktop = ToviPlatform::DesktopKind::thisComputer,
                                                 .appWindows = appWindows_,
                                                 .onDisplay = onDisplay});
        } else {
            const auto home = options_.store / "Simulated home";
            ToviPlatform::Files::createFolder(home);
            ToviPlatform::Files::createFolder(home / "Documents");
            sim_ = std::make_unique<ToviSim::SimMachine>(timebase_, ToviSim::namedScene(options_.scene, home.string()));
            // The simulated desktop, with this host's preferences and keychain,
            // sound, network and wakes, and on an X display its shortcuts and
            // the window in front, as the app's profile says.
            program_ = ToviKit::assembleProgram(ToviKit::Programs::Program::app,
                                                {.simulated = sim_->desktop(), .onDisplay = onDisplay});
        }
        if (program_->desktop.displayProblem)
            std::cerr << "lanternfly-app: the shortcuts are not set: " << *program_->desktop.displayProblem << "\n";
        scoped_.emplace(program_->desktop.desktop);
    } catch (const std::exception& error) {
        return std::string(here ? "this computer's desktop could not be reached: "
                                : "the simulated desktop could not be built: ") +
               error.what();
    }
    return std::nullopt;
}

std::optional<std::string> AppSession::startSystem() {
    if (coordinator_) return std::nullopt;
    try {
        auto& time = ToviCore::systemTime();
        // Until a model is chosen: the demo model, unless a request has a script.
        auto settings = program_->openSettings();
        coordinator_ = ToviKit::Coordinator::live({
            .model = model_,
            .main = &main_,
            .storeFolder = options_.store,
            .ownPID = static_cast<std::int32_t>(::getpid()),
            .desktop = options_.desktop,
            .clock = &time.clock,
            .sleeper = &time.sleeper,
            .wall = &time.wall,
            // A request the scripted model has a script for on this scene
            // plays it; the chosen model answers every other.
            .requestModel =
                [scene = sim_ ? std::optional<std::string>(options_.scene) : std::nullopt, script = options_.script](
                    const std::string& request) { return ToviKit::ModelPick::requestScript(script, scene, request); },
            .secrets = program_->keys,
            .settings = settings.settings,
            .settingsStore = settings.store,
            // The chosen model server is asked on this host's network.
            .serverProbe = program_->serverProbe,
            // The simulated desktop refuses links; the person sees them here.
            .openLink = openInBrowser,
        });
    } catch (const std::exception& error) {
        return std::string("the running system could not be built: ") + error.what();
    }
    coordinator_->app.onShowWindow = [this] { raise(); };
    coordinator_->app.onHideWindow = [this] {
        if (view_ && view_->window()) view_->window()->hide();
    };
    coordinator_->app.isMainWindowShowing = [this] { return view_ && view_->window() && view_->window()->isVisible(); };
    coordinator_->app.isMainWindowKey = [this] { return mainWindowIsKey(); };
    coordinator_->app.onQuit = [this] { onQuit(); };
    coordinator_->app.onTaskReturned = [](const ToviAgent::TaskRecord& record) {
        std::cout << ToviPlatform::AssistantName::named("@NAME@: a task ended (")
                  << (record.state ? ToviAgent::rawValue(*record.state) : "running") << ").\n"
                  << std::flush;
    };
    // The talk key or the push-to-talk button.
    talkWatch_ = model_->talkHeld.observe([this] {
        std::cout << ToviPlatform::AssistantName::named(model_->talkHeld.get() ? "@NAME@: push-to-talk is held.\n"
                                                                               : "@NAME@: push-to-talk was let go.\n")
                  << std::flush;
    });
    // The microphone as the listener has it: listening, off, or why it cannot.
    listenWatch_ = model_->listener.observe([this] {
        const auto& state = model_->listener.get();
        const auto* unavailable = std::get_if<ToviUI::UIListenerState::Unavailable>(&state.value);
        const char* told = unavailable           ? "@NAME@: the microphone cannot listen: "
                           : state.isListening() ? "@NAME@: the microphone is listening.\n"
                           : state.isOff()       ? "@NAME@: the microphone is off.\n"
                                                 : nullptr;
        if (!told || told == std::exchange(listenTold_, told)) return;
        std::cout << ToviPlatform::AssistantName::named(told) << (unavailable ? unavailable->reason + "\n" : "")
                  << std::flush;
    });
    auto actions = model_->actions.get();
    actions.quit = [this] { onQuit(); };
    actions.showMainWindow = [this] { raise(); };
    actions.chooseDesktop = [this](ToviPlatform::DesktopKind desktop) { chooseDesktop(desktop); };
    actions.startAtLogin = [this](bool on) { startAtLogin(on); };
    model_->actions.set(std::move(actions));
    // On an X display the app can work there too, and start as the person logs in.
    const bool onDisplay = QGuiApplication::platformName() == QStringLiteral("xcb");
    model_->offersDesktopChoice.set(onDisplay);
    model_->startsAtLogin.set(ToviPlatform::Linux::LoginStart().enabled());
    if (startingNotice)
        (void)model_->showMessage(*std::exchange(startingNotice, std::nullopt), ToviUI::UIMessageKind::notice);
    // This machine's desktop is the person's own screen: nothing to view.
    if (options_.viewer && sim_) {
        viewer_ = std::make_unique<SceneViewer>(sim_->desktop(), QString::fromStdString(options_.scene));
        placeWindows();
        viewer_->show();
    }
    startOverlays();
    raise();
    coordinator_->start();
    if (options_.listen) model_->actions.get().setListenMode(ToviUI::UIListenMode::continuous);
    return std::nullopt;
}

std::function<void(const ToviPlatform::Rect&, bool)> AppSession::ownWindowMirror(ToviSim::WindowSpec spec) {
    // On this machine's desktop the panels are the display's own windows.
    if (!sim_) return [](const ToviPlatform::Rect&, bool) {};
    return [this, spec = std::move(spec)](const ToviPlatform::Rect& frame, bool shown) {
        if (!sim_) return;
        if (mirrored_.insert(spec.key).second) {
            auto added = spec;
            added.frame = frame;
            sim_->addOwnWindow(added);
        }
        sim_->moveOwnWindow(spec.key, frame);
        if (shown) {
            sim_->orderFrontOwnWindow(spec.key);
        } else if (const auto window = sim_->window(spec.key)) {
            (void)sim_->desktop()->appWindows().orderOut(window->number);
        }
    };
}

void AppSession::startOverlays() {
    // The marker points into the viewer, or on this machine's desktop at
    // the point itself; without either its clicks have no place on this screen.
    if (viewer_ || !sim_) {
        auto marker = ToviSim::WindowSpec::make("", {}, "lanternfly.click-marker");
        marker.role = "";  // a window-server row with no accessibility window
        marker.layer = 102;
        marker.panel = true;
        marker.ignoresMouse = true;
        ToviUI::PointerPanelHooks pointerHooks{
            .toScreen = [this](const ToviPlatform::Rect& frame) { return viewer_ ? viewer_->toScreen(frame) : frame; },
            .mirror = ownWindowMirror(marker)};
        marker_ = std::make_unique<ToviUI::PointerMarkerView>(*model_, *scheduler_, std::move(pointerHooks));
        marker_->start();
    }

    auto barWindow = ToviSim::WindowSpec::make(ToviPlatform::AssistantName::named("@NAME@ bar"), {}, "lanternfly.bar");
    barWindow.subrole = "AXFloatingWindow";
    barWindow.layer = 3;
    barWindow.panel = true;
    barWindow.appRole = ToviPlatform::AppWindowRole::bar;
    auto cardWindow =
        ToviSim::WindowSpec::make(ToviPlatform::AssistantName::named("@NAME@ reply"), {}, "lanternfly.reading-card");
    cardWindow.subrole = "AXFloatingWindow";
    cardWindow.layer = 3;
    cardWindow.panel = true;
    cardWindow.appRole = ToviPlatform::AppWindowRole::readingCard;
    // Clicks pass through the glimpse, as through the marker.
    auto glimpseWindow =
        ToviSim::WindowSpec::make(ToviPlatform::AssistantName::named("What @NAME@ saw"), {}, "lanternfly.glimpse");
    glimpseWindow.subrole = "AXFloatingWindow";
    glimpseWindow.layer = 3;
    glimpseWindow.panel = true;
    glimpseWindow.ignoresMouse = true;
    ToviUI::FloatingBarHooks barHooks{
        .mainWindowKey = [this] { return mainWindowIsKey(); },
        .uptime = [] { return ToviCore::systemTime().clock.now(); },
        .mirror = ownWindowMirror(barWindow),
        .showMainWindow = [this] { raise(); },
        .preferences = program_->desktop.preferences,
        .cardMirror = ownWindowMirror(cardWindow),
        .glimpseMirror = ownWindowMirror(glimpseWindow),
        // On this machine's desktop a card takes the keyboard from the app
        // in front and gives it back once answered.
        .cardsTakeKeys = !sim_,
    };
    if (const auto& front = program_->desktop.frontWindow) {
        barHooks.frontApp = [front] { return front->giveBackLater(static_cast<std::int32_t>(::getpid())); };
        barHooks.holdsKeyboard = [front](const QWindow& panel) {
            return front->holdsKeyboard(static_cast<std::uint32_t>(panel.winId()));
        };
    }
    bar_ = std::make_unique<ToviUI::FloatingBar>(*model_, router_, *scheduler_, std::move(barHooks));
    if (view_ && view_->window())
        QObject::connect(view_->window(), &QWindow::activeChanged, view_->window(), [this] {
            if (bar_) bar_->mainWindowChanged();
        });
    bar_->start();
    if (coordinator_)
        coordinator_->app.onSummon = [this] {
            if (bar_) bar_->summon();
        };
}

void AppSession::chooseDesktop(ToviPlatform::DesktopKind desktop) {
    if (desktop == options_.desktop || !program_) return;
    // This machine's desktop, or what it lacks: the app stays where it is.
    if (desktop == ToviPlatform::DesktopKind::thisComputer)
        if (const auto missing = ToviPlatform::Linux::whyNoDesktop()) {
            (void)model_->showMessage(*missing, ToviUI::UIMessageKind::notice);
            return;
        }
    if (!program_->desktop.preferences || !ToviUI::DesktopChoice::store(*program_->desktop.preferences, desktop)) {
        (void)model_->showMessage("The choice of desktop could not be kept.", ToviUI::UIMessageKind::notice);
        return;
    }
    std::cout << ToviPlatform::AssistantName::named("@NAME@: starting again on ")
              << (desktop == ToviPlatform::DesktopKind::thisComputer ? "this computer's desktop"
                                                                     : "the practice desktop")
              << ".\n"
              << std::flush;
    onSwitchDesktop(desktop);
}

void AppSession::startAtLogin(bool on) {
    const ToviPlatform::Linux::LoginStart start;
    std::error_code unknown;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", unknown);
    const bool done = on ? !unknown && start.enable({.program = program}) : start.disable();
    if (!done)
        (void)model_->showMessage(std::string(on ? "The log-in start could not be written to "
                                                 : "The log-in start could not be removed from ") +
                                      start.path().string() + ".",
                                  ToviUI::UIMessageKind::notice);
    const bool enabled = start.enabled();
    model_->startsAtLogin.set(enabled);
    std::cout << ToviPlatform::AssistantName::named(enabled ? "@NAME@: it starts when you log in.\n"
                                                            : "@NAME@: it no longer starts when you log in.\n")
              << std::flush;
}

void AppSession::placeWindows() {
    QWindow* main = view_ ? view_->window() : nullptr;
    const QScreen* screen = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    if (!main || !viewer_ || !screen) return;
    const auto placed = WindowPlacement::place(
        askFor(*main, *screen, {static_cast<double>(viewer_->width()), static_cast<double>(viewer_->height())}));
    main->setGeometry(qrect(placed.main));
    viewer_->setGeometry(qrect(placed.viewer));
}

bool AppSession::mainWindowIsKey() const {
    const QQuickWindow* window = view_ ? view_->window() : nullptr;
    return window && window->isVisible() && window->isActive() && window->visibility() != QWindow::Minimized;
}

void AppSession::raise() {
    if (view_) view_->raise();
}

void AppSession::stopSystem() {
    // An edit still waiting for its quarter second is saved first.
    if (settingsView_) settingsView_->flush();
    if (coordinator_) coordinator_->shutdown();
    coordinator_.reset();
    bar_.reset();
    marker_.reset();
}

void AppSession::stop() {
    if (stopped_) return;
    stopped_ = true;
    // The session check ends before the running system does.
    if (account_) account_->stop();
    stopSystem();
    if (account_) account_->shutdown();
    accountWatch_.reset();
    signInPageWatch_.reset();
    signInIdleWatch_.reset();
    talkWatch_.reset();
    listenWatch_.reset();
    // The views go without telling the accessibility bus of each item
    // they lose: Qt 6.4 can crash telling it while a window is torn down.
    QAccessible::installUpdateHandler([](QAccessibleEvent*) {});
    viewer_.reset();
    settingsView_.reset();
    view_.reset();
    scoped_.reset();
    // The settings saved last are on disk, and the preferences' writer is
    // joined, before the app ends.
    std::shared_ptr<ToviPlatform::Linux::FilePreferences> preferences;
    if (program_) preferences = program_->desktop.preferences;
    program_.reset();
    sim_.reset();
    appWindows_.reset();
    if (preferences && !preferences->close()) std::cerr << "lanternfly-app: the settings could not all be stored.\n";
}

}  // namespace ToviApp
