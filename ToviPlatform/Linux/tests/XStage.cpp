/*
 * Runs a private X display for tests, with an optional window manager, session bus and
 * accessibility bus, as child processes that share one scratch folder. The pieces start in order
 * of need, and each start waits until its piece reports that it is ready, on a pipe or by taking a
 * bus name. The display's name and the bus address found on the way go into the environment given
 * to later pieces. Ending a piece ends its whole process group, clients before the servers they
 * use, and the scratch folder goes last.
 */
#include "ToviPlatform/Linux/tests/XStage.h"

#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "ToviPlatform/Linux/BusConnection.h"

namespace ToviPlatform::Linux {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* xvfbProgram = "/usr/bin/Xvfb";
constexpr const char* openboxProgram = "/usr/bin/openbox";
constexpr const char* busDaemonProgram = "/usr/bin/dbus-daemon";
constexpr const char* launcherProgram = "/usr/libexec/at-spi-bus-launcher";
// Every wait of the stage: generous for a loaded machine, and only ever a failure.
constexpr auto startGuard = std::chrono::seconds(30);
// Counted for each signal, so a piece that ignores SIGTERM can take up to twenty seconds to end.
constexpr auto endGuard = std::chrono::seconds(10);

// What `fd` gives before `guard` runs out, up to the first line that
// `ends` accepts (that line, without its end); none when the writer closed
// or the guard ran out first.
std::optional<std::string> lineFrom(int fd, std::chrono::seconds guard,
                                    const std::function<bool(std::string_view)>& ends = {}) {
    std::string got;
    // One deadline covers the whole call, so a writer that keeps sending unwanted lines cannot
    // stretch the wait.
    const auto deadline = Clock::now() + guard;
    for (;;) {
        // One read may bring several lines, so all complete lines are tried before the next poll.
        // Text after the accepted line is dropped with the buffer, so each pipe is good for one
        // call.
        for (auto end = got.find('\n'); end != std::string::npos; end = got.find('\n')) {
            const std::string line = got.substr(0, end);
            got.erase(0, end + 1);
            if (!ends || ends(line)) return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd wait{.fd = fd, .events = POLLIN, .revents = 0};
        // The time left is checked first because poll takes a negative timeout as a wait without
        // end. A poll that fails counts as no line, just as one that times out does.
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return std::nullopt;
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

// A scratch folder of its own under the temporary folder.
Files::Path makeScratch() {
    const auto base = std::filesystem::temp_directory_path() / "lanternfly-stage.XXXXXX";
    std::string name = base.string();
    // mkdtemp writes the chosen name over the six X's, so it needs the string's own buffer, and it
    // makes the folder for this user alone.
    if (!::mkdtemp(name.data()))
        throw XStage::Failure("no scratch folder could be made: " + std::string(strerror(errno)));
    return Files::Path(name);
}

// A D-Bus connection of the stage's own to the bus at `address`, on the
// calling thread's default main context.
struct BusLink {
    GDBusConnection* bus = nullptr;
    explicit BusLink(const std::string& address) : bus(connectToBus(address)) {
        if (!bus) throw XStage::Failure("the stage's bus at " + address + " cannot be reached");
    }
    ~BusLink() {
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
    }
    // The link owns its connection, and a copy would close and release it a second time.
    BusLink(const BusLink&) = delete;
    BusLink& operator=(const BusLink&) = delete;

    // The reply of one call, or the failure's message in `why`.
    GVariant* call(const char* name, const char* path, const char* interface, const char* method, GVariant* parameters,
                   const char* replyType, bool autoStart, std::string& why) {
        // The caller owns the reply and must unref it. On failure the result is null and `why` is
        // set; on success `why` is left as it was. A null reply type accepts any reply.
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, name, path, interface, method, parameters, replyType ? G_VARIANT_TYPE(replyType) : nullptr,
            autoStart ? G_DBUS_CALL_FLAGS_NONE : G_DBUS_CALL_FLAGS_NO_AUTO_START,
            static_cast<int>(std::chrono::milliseconds(startGuard).count()), nullptr, &error);
        if (!reply) why = error ? error->message : "no reply";
        g_clear_error(&error);
        return reply;
    }
};

// Whether `name` gets an owner on `link`'s bus within the guard, told by
// the bus's NameOwnerChanged signal.
bool waitForOwner(BusLink& link, const char* name) {
    // Signals are delivered to the context that is the thread's default at the time of
    // subscribing. A context of its own lets this wait run its callbacks without also running
    // other work of the thread.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    bool owned = false;
    // Subscribed before the name is asked about: a name taken between a question and a later
    // subscription would be missed by both.
    const guint watch = g_dbus_connection_signal_subscribe(
        link.bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", name,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            // The signal carries the name, its old owner and its new owner. An empty new owner
            // means that the name was given up, which does not count.
            const gchar* owner = nullptr;
            g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &owner);
            if (owner && *owner) *static_cast<bool*>(data) = true;
        },
        &owned, nullptr);
    std::string why;
    if (GVariant* has = link.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", name), "(b)", false, why)) {
        gboolean answer = FALSE;
        g_variant_get(has, "(b)", &answer);
        owned = owned || answer;
        g_variant_unref(has);
    }
    bool late = false;
    // The loop below blocks until something happens on its context, so the guard has to be a
    // source there too, or a name that never gets an owner would block for good.
    GSource* guard = g_timeout_source_new(static_cast<guint>(std::chrono::milliseconds(startGuard).count()));
    g_source_set_callback(
        guard,
        [](gpointer data) {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &late, nullptr);
    g_source_attach(guard, context);
    while (!owned && !late) g_main_context_iteration(context, TRUE);
    // The guard and the subscription hold pointers to locals of this function, so both are
    // removed, and the calls still queued are run, before it returns.
    g_source_destroy(guard);
    g_source_unref(guard);
    g_dbus_connection_signal_unsubscribe(link.bus, watch);
    while (g_main_context_iteration(context, FALSE)) {}
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return owned;
}

// Checks `condition` until it holds or `guard` runs out (false), the pause
// between checks growing from a yield to a millisecond.
template <class F>
bool within(std::chrono::seconds guard, F condition) {
    // The condition is tried at least once, and the time is looked at after a failed try only.
    const auto until = Clock::now() + guard;
    std::chrono::microseconds pause{0};
    while (!condition()) {
        if (Clock::now() > until) return false;
        if (pause.count() == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(pause);
        // The pause goes 0, 1, 2, 4 and so on to 512 microseconds, then stays at 1000. The inner
        // max gets it off zero, which doubling alone would not.
        pause = std::min(std::chrono::microseconds(1000), std::max(2 * pause, std::chrono::microseconds(1)));
    }
    return true;
}

}  // namespace

// Finds a group's processes by reading /proc, since descendants that are not the caller's own
// children cannot be waited for. Processes may end while the folder is read, so a stat that cannot
// be read is passed over.
std::vector<int> XStage::liveMembers(int group) {
    std::vector<int> out;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid pgrp ...: the name may hold spaces and brackets.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        // Reading starts after the last bracket: "812 (a) b) S 1 800" leaves "S 1 800", which
        // gives state S, parent 1 and group 800.
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        int parent = 0, pgrp = 0;
        rest >> state >> parent >> pgrp;
        // Zombies and dead processes stay listed until they are reaped, but no signal can end them
        // further, so waiting for them would only run out the guard.
        if (pgrp == group && state != 'Z' && state != 'X') out.push_back(std::stoi(name));
    }
    return out;
}

// Gives the reason for a skip, naming the first program that is not there, or none if a stage with
// these options can be started. Pieces the options leave out are not looked for.
std::optional<std::string> XStage::missingPiece(const Options& options) {
    std::vector<std::pair<const char*, const char*>> pieces = {{xvfbProgram, "xvfb"}};
    if (options.windowManager) pieces.emplace_back(openboxProgram, "openbox");
    if (options.accessibility) {
        pieces.emplace_back(busDaemonProgram, "dbus-daemon");
        pieces.emplace_back(launcherProgram, "at-spi2-core");
    }
    for (const auto& [program, package] : pieces)
        if (!Files::exists(Files::Path(program)))
            return std::string("no X stage here: ") + program + " is not installed (Debian's " + package +
                   ", which scripts/setup installs)";
    return std::nullopt;
}

XStage::XStage(const Options& options) : scratch_(makeScratch()) {
    try {
        // The XDG base directory rules want the runtime folder open to its owner alone, and mode
        // 0700 gives that to all six.
        for (const char* folder : {"home", "runtime", "cache", "config", "data", "logs"})
            Files::createFolder(scratch_ / folder, 0700);
        startDisplay(options);
        if (options.windowManager) startWindowManager();
        if (options.accessibility) {
            startSessionBus();
            startAccessibilityBus();
        }
    } catch (...) {
        // No destructor runs for an object whose constructor threw, so the pieces already started
        // are ended here. The failure has its log text by now, which matters because this also
        // removes the logs.
        endAll();
        throw;
    }
}

XStage::~XStage() {
    // Restored last to first, so that after two adoptions the oldest value wins: the second saved
    // the stage's own HOME, the first the real one, and the real one is set last. A variable that
    // was unset is unset again, not left empty.
    for (auto it = adopted_.rbegin(); it != adopted_.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
    endAll();
}

// Built anew for each piece from what is known at that moment: Xvfb gets no DISPLAY, while a piece
// started after it does. Apart from PATH, nothing of the process's own environment is passed on.
XStage::Environment XStage::environment() const {
    const char* path = std::getenv("PATH");
    Environment env = {
        {"PATH", path ? path : "/usr/bin:/bin"},
        {"HOME", (scratch_ / "home").string()},
        {"XDG_RUNTIME_DIR", (scratch_ / "runtime").string()},
        {"XDG_CACHE_HOME", (scratch_ / "cache").string()},
        {"XDG_CONFIG_HOME", (scratch_ / "config").string()},
        {"XDG_DATA_HOME", (scratch_ / "data").string()},
        {"LANG", "C.UTF-8"},
        // Settings kept in memory and files read directly: no settings or
        // file-system daemons started on the session bus.
        {"GSETTINGS_BACKEND", "memory"},
        {"GIO_USE_VFS", "local"},
    };
    if (!display_.empty()) env.emplace_back("DISPLAY", display_);
    if (!sessionBus_.empty()) env.emplace_back("DBUS_SESSION_BUS_ADDRESS", sessionBus_);
    return env;
}

void XStage::adoptEnvironment() {
    for (const auto& [name, value] : environment()) {
        // PATH is the process's own value already, or a fallback meant for the children, so there
        // is nothing to adopt.
        if (name == "PATH") continue;
        const char* was = std::getenv(name.c_str());
        adopted_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // An address the process was given outright would bypass the stage's bus.
    for (const char* name : {"AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE"}) {
        const char* was = std::getenv(name);
        adopted_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
        ::unsetenv(name);
    }
}

// Removes an earlier log of the same piece first, so the text quoted in a failure comes from the
// latest start.
Files::Descriptor XStage::log(const std::string& piece) const {
    (void)Files::remove(logPath(piece));
    return Files::createExclusive(logPath(piece));
}

Files::Path XStage::logPath(const std::string& piece) const { return scratch_ / "logs" / (piece + ".log"); }

std::string XStage::logged(const std::string& piece) const {
    auto read = Files::read(logPath(piece));
    return read.ok() ? read.data : std::string("(no log)");
}

void XStage::startDisplay(const Options& options) {
    // Xvfb writes the display's number to its output once it takes clients.
    auto ready = Process::openPipe();
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    // The log's descriptor is a temporary that lives to the end of this statement, so it is still
    // open while the child is spawned.
    xvfb_.emplace(Piece{"Xvfb", Process::spawn({.program = Files::Path(xvfbProgram),
                                                .arguments = {"-displayfd", "1", "-screen", "0", screen, "-nolisten",
                                                              "tcp", "-noreset"},
                                                .environment = environment(),
                                                .output = ready.write.fd(),
                                                .error = log("Xvfb").fd(),
                                                .holdUntilReleased = true})});
    // Closes this process's copy of the write end. While it stayed open, a server that died early
    // would give no end of file, and the read below would wait out its whole guard.
    ready.write = {};
    const auto number = lineFrom(ready.read.fd(), startGuard);
    if (!number || number->empty()) throw Failure("Xvfb did not start: " + logged("Xvfb"));
    // The server picks the number itself, so stages can run side by side; a line reading "99"
    // becomes ":99".
    display_ = ":" + *number;
}

void XStage::startWindowManager() {
    // Openbox runs its start-up command once it manages the display.
    auto ready = Process::openPipe();
    windowManager_.emplace(Piece{"openbox", Process::spawn({.program = Files::Path(openboxProgram),
                                                            .arguments = {"--sm-disable", "--startup", "echo started"},
                                                            .environment = environment(),
                                                            .output = ready.write.fd(),
                                                            .error = log("openbox").fd(),
                                                            .holdUntilReleased = true})});
    ready.write = {};
    // Other lines on openbox's output are passed over; only the echo of the start-up command shows
    // that it manages the display.
    if (!lineFrom(ready.read.fd(), startGuard, [](std::string_view line) { return line == "started"; }))
        throw Failure("openbox did not start managing the display: " + logged("openbox"));
}

void XStage::startSessionBus() {
    auto ready = Process::openPipe();
    // The socket lies in the scratch folder, so the bus is the stage's own. With --nofork the
    // daemon remains the spawned child, whose pid the ending code relies on.
    const std::string address = "unix:path=" + (scratch_ / "runtime" / "bus").string();
    sessionBusDaemon_.emplace(
        Piece{"dbus-daemon", Process::spawn({.program = Files::Path(busDaemonProgram),
                                             .arguments = {"--session", "--nofork", "--nopidfile",
                                                           "--address=" + address, "--print-address=1"},
                                             .environment = environment(),
                                             .output = ready.write.fd(),
                                             .error = log("dbus-daemon").fd(),
                                             .holdUntilReleased = true})});
    ready.write = {};
    const auto printed = lineFrom(ready.read.fd(), startGuard);
    if (!printed || printed->empty()) throw Failure("the session bus did not start: " + logged("dbus-daemon"));
    // The printed address is kept rather than the one asked for, since the daemon adds its own id
    // to it.
    sessionBus_ = *printed;
}

void XStage::startAccessibilityBus() {
    if (sessionBus_.empty()) throw Failure("the accessibility bus needs the session bus");
    busLauncher_.emplace(Piece{"at-spi-bus-launcher", Process::spawn({.program = Files::Path(launcherProgram),
                                                                      .arguments = {"--launch-immediately"},
                                                                      .environment = environment(),
                                                                      .error = log("at-spi-bus-launcher").fd(),
                                                                      .holdUntilReleased = true})});
    // The launcher prints no line to wait for, so it counts as ready once it owns its name on the
    // session bus.
    BusLink session(sessionBus_);
    if (!waitForOwner(session, "org.a11y.Bus"))
        throw Failure("at-spi-bus-launcher did not take its name: " + logged("at-spi-bus-launcher"));
    std::string why;
    GVariant* address =
        session.call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, "(s)", false, why);
    if (!address) throw Failure("the accessibility bus has no address: " + why);
    const gchar* text = nullptr;
    g_variant_get(address, "(&s)", &text);
    // The text points into the reply, so it is copied before the reply is released.
    accessibilityBus_ = text ? text : "";
    g_variant_unref(address);
    setToolkitAccessibility(true);
    // The registry, started by the accessibility bus on the first call to it.
    BusLink accessibility(accessibilityBus_);
    // The one call here that lets the bus start a service. The count itself is not used: any reply
    // shows that the registry is running.
    GVariant* count = accessibility.call(
        "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.atspi.Accessible", "ChildCount"), "(v)", true, why);
    if (!count) throw Failure("the accessibility registry did not start: " + why);
    g_variant_unref(count);
}

void XStage::setToolkitAccessibility(bool on) {
    BusLink session(sessionBus_);
    std::string why;
    GVariant* set = session.call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                                 g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(on)),
                                 nullptr, false, why);
    if (!set) throw Failure(std::string("toolkit accessibility could not be turned ") + (on ? "on: " : "off: ") + why);
    g_variant_unref(set);
}

// Leaves the session bus running and clears the address, which belonged to the launcher that has
// just ended.
void XStage::endAccessibilityBus() {
    end(busLauncher_);
    accessibilityBus_.clear();
}

// The window manager is a client of the display and goes first. The display's name is kept, so
// environment() still gives it.
void XStage::endDisplay() {
    end(windowManager_);
    end(xvfb_);
}

std::vector<int> XStage::groups() const {
    std::vector<int> out;
    for (const auto* piece : {&xvfb_, &windowManager_, &sessionBusDaemon_, &busLauncher_})
        if (*piece) out.push_back((*piece)->child.pid());
    return out;
}

// Does nothing for a piece that never started or has already ended, so endAll can follow
// endDisplay or a start that failed halfway. The child's pid also serves as the id of its group.
void XStage::end(std::optional<Piece>& piece) {
    if (!piece) return;
    Process::Child& child = piece->child;
    const int group = child.pid();
    // Asked first, so each cleans up its sockets; then made to. The group
    // goes too: the buses' activated services and the launcher's own bus.
    for (int signal : {SIGTERM, SIGKILL}) {
        (void)child.signalGroup(signal);
        // Both halves matter: the child may be gone while services it started live on in its
        // group. Once SIGKILL's wait is over the piece is let go, whatever is left.
        if (within(endGuard, [&] { return !child.alive() && liveMembers(group).empty(); })) break;
    }
    child.release();
    piece.reset();
}

// The launcher needs the session bus and the window manager needs the display, so each ends before
// what it depends on. The folder holds the logs and the bus socket and goes last; an error there
// is dropped, since this also runs in the destructor.
void XStage::endAll() {
    end(busLauncher_);
    end(sessionBusDaemon_);
    end(windowManager_);
    end(xvfb_);
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
}

}  // namespace ToviPlatform::Linux
