// The model server at the command line (see ServerTool.h):
//
//   lanternfly-server probe URL [--timeout SECONDS] | start aws|runpod --script FILE
//                   | tunnel --script FILE
#include <poll.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <mutex>

#include "ToviKit/Assembly/ProgramAssembly.h"
#include "ToviKit/ModelServer/ModelsScript.h"
#include "ToviKit/ModelServer/ScriptServerConnector.h"
#include "ToviKit/ModelServer/SharedConnection.h"
#include "tools/lanternfly-server/ServerTool.h"
#include "tools/lanternfly/Interrupts.h"

namespace {

// Ctrl-C closes the tunnel: it cancels an attempt still opening it, and
// ends the wait for Return by closing the pipe that wait also watches. It
// also calls what the command running now asked for.
class Interruptions {
public:
    Interruptions() {
        if (::pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    }
    ~Interruptions() {
        for (int fd : wake_)
            if (fd >= 0) ::close(fd);
    }

    void interrupt() {
        std::shared_ptr<ToviKit::ServerConnecting> connector;
        std::function<void()> handler;
        {
            std::lock_guard<std::mutex> guard(lock_);
            connector = connector_;
            handler = handler_;
            if (wake_[1] >= 0) {
                ::close(wake_[1]);
                wake_[1] = -1;
            }
        }
        if (connector) connector->disconnect();
        if (handler) handler();
    }
    void whenInterrupted(std::function<void()> handler) {
        std::lock_guard<std::mutex> guard(lock_);
        handler_ = std::move(handler);
    }
    void track(std::shared_ptr<ToviKit::ServerConnecting> connector) {
        std::lock_guard<std::mutex> guard(lock_);
        connector_ = std::move(connector);
    }
    // Until a line or the end of the input, or an interruption.
    void waitForReturn() const {
        pollfd fds[2] = {{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0},
                         {.fd = wake_[0], .events = POLLIN, .revents = 0}};
        while (::poll(fds, 2, -1) > 0) {
            if (fds[1].revents != 0) return;
            if (fds[0].revents == 0) continue;
            char c = 0;
            const auto n = ::read(STDIN_FILENO, &c, 1);
            if (n <= 0 || c == '\n') return;
        }
    }

private:
    std::mutex lock_;
    std::shared_ptr<ToviKit::ServerConnecting> connector_;
    std::function<void()> handler_;
    int wake_[2] = {-1, -1};
};

}  // namespace

int main(int argc, char** argv) {
    Interruptions interruptions;
    // Before any other thread, so Ctrl-C reaches only the watcher.
    const Lanternfly::InterruptWatch watch([&] { interruptions.interrupt(); });
    const auto program = ToviKit::assembleProgram(ToviKit::Programs::Program::server, {});
    const ToviPlatform::ScopedDesktop host(program.desktop.desktop);
    const auto clock = std::make_shared<ToviCore::SystemClock>();
    const LanternflyServer::Tool tool{
        .probe = program.serverProbe,
        .connector = [&]() -> std::shared_ptr<ToviKit::ServerConnecting> {
            const auto& shared = ToviKit::SharedConnection::bundled();
            if (!shared) return nullptr;
            auto connector = std::make_shared<ToviKit::ScriptServerConnector>(
                *shared, ToviKit::ScriptServerConnector::defaultStateDirectory());
            interruptions.track(connector);
            return connector;
        },
        .noConnector = "no shared-server credentials in " +
                       (ToviKit::ModelsScript::resourceFolder() / ToviKit::SharedConnection::subfolder).string() +
                       " (runpod-key and tunnel-key, put there when the program is installed)",
        .waitToClose = [&] { interruptions.waitForReturn(); },
        .starter = std::make_shared<ToviKit::ScriptServerStarter>(),
        .clock = clock,
        .sleeper = std::make_shared<ToviCore::RealSleeper>(*clock),
        .onInterrupt = [&](std::function<void()> handler) { interruptions.whenInterrupted(std::move(handler)); },
    };
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto exit = LanternflyServer::run(arguments, tool, std::cout, std::cerr);
    interruptions.track(nullptr);
    return static_cast<int>(exit);
}
