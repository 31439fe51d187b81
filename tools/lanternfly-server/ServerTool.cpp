/*
 * Carries out one command per call and turns its outcome into an exit code, with progress going to
 * one stream and complaints to the other. The first argument picks the command, which checks the
 * form of the rest before it touches anything the Tool supplies. Probing and tunnelling run
 * straight through on the calling thread. Starting instead runs an event loop there: a monitor
 * reports each state of the server to a callback, and that callback decides when to begin the
 * start and when to quit the loop. The first result settled on is the one returned.
 */
#include "tools/lanternfly-server/ServerTool.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "ToviKit/ModelServer/ModelServerMonitor.h"
#include "ToviKit/ModelServer/MonitorWork.h"
#include "ToviKit/Settings/ToviSettings.h"
#include "ToviPlatform/System/Dispatch.h"

namespace LanternflyServer {
namespace {

// The switch has no default, so a compiler can warn when a new result is left out; down shares the
// final return.
const char* said(ToviKit::ServerProbeResult result) {
    switch (result) {
        case ToviKit::ServerProbeResult::up:
            return "up";
        case ToviKit::ServerProbeResult::refused:
            return "refused";
        case ToviKit::ServerProbeResult::down:
            break;
    }
    return "down";
}

// Accepts a finite number above zero that fills the whole text. "2.5" gives 2.5, "5s" leaves the s
// unread, "nan" parses but is not finite, and "0" fails the last test.
std::optional<double> seconds(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// One state of the own server as a line.
std::string said(const ToviUI::UIModelServer& state) {
    if (state.isChecking()) return "checking …";
    if (state.isUp()) return "up";
    if (const auto* down = state.asDown()) return down->canStart ? "down; it can be started" : "down";
    if (const auto* starting = state.asStarting()) return starting->progress;
    if (const auto* failed = state.asFailed()) return "failed: " + failed->message;
    return "no model server to check";
}

Exit usageError(std::ostream& err, std::string_view why) {
    err << "lanternfly-server: " << why << "\n" << usage;
    return Exit::usage;
}

Exit probe(const std::vector<std::string>& arguments, const Tool& tool, std::ostream& out, std::ostream& err) {
    if (arguments.size() != 2 && arguments.size() != 4) return usageError(err, "probe takes a URL");
    double timeout = 10;
    if (arguments.size() == 4) {
        // A wrong option name and an unusable number both end up as no value, so one message
        // answers both.
        const auto given = arguments[2] == "--timeout" ? seconds(arguments[3]) : std::nullopt;
        if (!given) return usageError(err, "--timeout takes a number of seconds above 0");
        timeout = *given;
    }
    out << "checking " << arguments[1] << " …" << std::endl;
    const auto result = tool.probe->check(arguments[1], timeout);
    out << said(result) << std::endl;
    // A refusal counts as a failure too, although the server did answer.
    return result == ToviKit::ServerProbeResult::up ? Exit::ok : Exit::failed;
}

Exit tunnel(const std::vector<std::string>& arguments, const Tool& tool, std::ostream& out, std::ostream& err) {
    if (arguments.size() != 3 || arguments[1] != "--script") return usageError(err, "tunnel takes --script FILE");
    // A Tool without a connector function and a function that returns none take the same way out.
    const auto connector = tool.connector ? tool.connector() : nullptr;
    if (!connector) {
        err << "lanternfly-server: " << tool.noConnector << "\n";
        return Exit::failed;
    }
    out << "opening the tunnel …" << std::endl;
    const auto outcome = connector->connect(arguments[2], tool.connectTimeout);
    out << outcome << std::endl;
    // Nothing is open on this path, so it returns without a disconnect. Off is a success, unlike a
    // failed attempt.
    if (!outcome.isConnected()) return outcome.isOff() ? Exit::ok : Exit::failed;
    // This answer is only reported: the tunnel stays open and the command still ends in ok when
    // the shared model is not served yet.
    out << (tool.probe->servesTamarin(10) ? "the tunnel serves the shared model"
                                          : "the tunnel does not serve the shared model yet")
        << std::endl;
    out << "open; Return closes it" << std::endl;
    if (tool.waitToClose) tool.waitToClose();
    out << "closing the tunnel …" << std::endl;
    connector->disconnect();
    out << "closed" << std::endl;
    return Exit::ok;
}

// Checks the own server; when it is down, starts it and follows the start
// until a check finds it up, the start fails or the person gives it up.
// The monitor does the work on a loop of this thread.
Exit start(const std::vector<std::string>& arguments, const Tool& tool, std::ostream& out, std::ostream& err) {
    if (arguments.size() != 4 || arguments[2] != "--script")
        return usageError(err, "start takes aws or runpod and --script FILE");
    const auto host = ToviUI::fromRaw<ToviUI::UIServerHost>(arguments[1]);
    if (!host) return usageError(err, "start takes aws or runpod, not " + arguments[1]);
    const ToviPlatform::Files::Path script = arguments[3];
    std::error_code error;
    // With the error code passed in, a path that cannot be examined reads as no regular file
    // instead of throwing.
    if (!std::filesystem::is_regular_file(script, error)) {
        err << "lanternfly-server: no models script at " << script.string() << "\n";
        return Exit::failed;
    }

    auto main = std::make_shared<ToviPlatform::LoopMainExecutor>();
    ToviKit::ModelServerMonitor monitor({
        .main = main,
        .clock = tool.clock,
        .work = std::make_shared<ToviKit::ThreadedMonitorWork>(main, tool.sleeper),
        .probe = tool.probe,
        .starter = tool.starter,
        .scriptURL = [script] { return std::optional<ToviPlatform::Files::Path>(script); },
        .windowVisible = [] { return true; },
    });
    std::optional<Exit> result;
    bool started = false;
    // Keeps the first result and ignores later ones, so a change that arrives while the loop is
    // ending cannot alter the exit code.
    const auto finish = [&](Exit exit) {
        if (result) return;
        result = exit;
        main->quit();
    };
    // The same state means different things before and after the start. A startable down first
    // sets the start going; once started is true, it means the script ended without a server that
    // answers. Checking and starting are printed but decide nothing.
    monitor.onChange = [&](const ToviUI::UIModelServer& now, const ToviUI::UIModelServer&) {
        out << said(now) << std::endl;
        if (result || now.isChecking() || now.asStarting()) return;
        if (started) {
            if (now.isUp()) {
                out << ToviKit::ModelServerMonitor::upNotice << std::endl;
                finish(Exit::ok);
            } else {
                if (now.asDown()) out << "the script ended, but the model server does not answer" << std::endl;
                finish(Exit::failed);
            }
            return;
        }
        if (now.isUp()) {
            out << "the model server is up already; nothing to start" << std::endl;
            finish(Exit::ok);
        } else if (now.asDown() && now.asDown()->canStart) {
            started = true;
            // Outside this change, which the start's own changes would nest in.
            main->post([&, on = *host] {
                // An interruption can settle the result between the post and this job, and then no
                // start may begin.
                if (result) return;
                monitor.start(on);
                // A start that did not get going may bring no further change, so the loop is ended
                // here.
                if (!monitor.isStarting()) finish(Exit::failed);
            });
        } else {
            finish(Exit::failed);
        }
    };
    // The job runs on the loop or not at all, so what it points to is alive then.
    const auto interrupted = [&] {
        if (result) return;
        out << (started ? "giving the start up …" : "stopping …") << std::endl;
        // Settled before the cancel, because the cancel brings a change of its own: that one is
        // still printed but finds the result taken.
        finish(Exit::failed);
        monitor.cancelStart(std::nullopt);
    };
    // The interruption may come on any thread, so the handler only posts; the job itself, which
    // touches the monitor and the result, runs on the loop.
    if (tool.onInterrupt) tool.onInterrupt([main, job = &interrupted] { main->post([job] { (*job)(); }); });
    ToviKit::ToviSettings settings;
    settings.serverHost = *host;
    out << "the own model server is " << settings.baseURL << std::endl;
    // Queued ahead of run, so the first check and the changes it brings happen on the loop.
    main->post([&] { monitor.configure(settings, true); });
    main->run();
    if (tool.onInterrupt) tool.onInterrupt(nullptr);
    // Ends a script still running (its whole group) and waits for the checks.
    monitor.shutdown();
    // Holds a value here, since finish is what quits the loop and it sets the result first.
    return *result;
}

}  // namespace

Exit run(const std::vector<std::string>& arguments, const Tool& tool, std::ostream& out, std::ostream& err) {
    if (arguments.empty()) return usageError(err, "say what to do");
    if (arguments[0] == "probe") return probe(arguments, tool, out, err);
    if (arguments[0] == "start") return start(arguments, tool, out, err);
    if (arguments[0] == "tunnel") return tunnel(arguments, tool, out, err);
    if (arguments[0] == "--help" || arguments[0] == "-h") {
        out << usage;
        return Exit::ok;
    }
    return usageError(err, "unknown command " + arguments[0]);
}

}  // namespace LanternflyServer
