// The demo account service on this machine: the sign-in page, the account
// calls the app's sign-in uses and the account's hosted model (the demo
// model, for signed-in sessions), until SIGINT or SIGTERM.
//
//   lanternfly-account [--port N] [--approve ADDRESS]...
#include <cstdlib>
#include <iostream>
#include <string>
#include <system_error>
#include <thread>

#include "ToviKit/Account/DemoAccountService.h"
#include "ToviKit/Backends/DemoHostedModel.h"
#include "ToviPlatform/System/QuitSignals.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace {

const std::string usage = ToviPlatform::AssistantName::named(
    "usage: lanternfly-account [--port N] [--approve ADDRESS]...\n"
    "\n"
    "A stand-in for the @NAME@ account service on 127.0.0.1, for trying the sign-in:\n"
    "its page asks for an e-mail address and sends the browser back to the app.\n"
    "Signed-in sessions reach the account's hosted model under api/model/v1/,\n"
    "which answers as the demo model does.\n"
    "\n"
    "  --port N           the port to listen on (default: one the system picks)\n"
    "  --approve ADDRESS  an address allowed in (repeatable; default: every address)\n"
    "  --help             this text\n");

}  // namespace

// Exits with 0 after --help or a stop by signal, 1 when the signals cannot be watched or the port
// cannot be opened, and 2 for bad arguments. Arguments are handled left to right, so a bad one
// ahead of --help still ends in 2.
int main(int argc, char** argv) {
    // First, so that every thread started later leaves them to the wait below.
    ToviPlatform::QuitSignals quitting;
    // Zero lets the system pick the port; the address printed below uses the one the listener
    // reports.
    int port = 0;
    ToviKit::DemoAccountService::Options options{.hostedModel = ToviKit::DemoHostedModel::answer};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::cout << usage;
            return 0;
        }
        if (arg == "--port" && i + 1 < argc) {
            const std::string value = argv[++i];
            // Runs left to right, so std::stoi sees only one to five digits and cannot throw: "-1"
            // and "8o" stop at the digit test, while 70000 passes it and fails the range.
            if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(value) > 65535) {
                std::cerr << usage;
                return 2;
            }
            port = std::stoi(value);
        } else if (arg == "--approve" && i + 1 < argc) {
            // Takes the next argument as it stands, even one that begins with dashes.
            options.approved.insert(argv[++i]);
        } else {
            std::cerr << usage;
            return 2;
        }
    }
    if (quitting.fd() < 0) {
        std::cerr << "lanternfly-account: cannot watch for SIGTERM and SIGINT.\n";
        return 1;
    }
    std::optional<ToviKit::LoopbackHttp::Listener> listener;
    try {
        listener.emplace(port);
    } catch (const std::system_error& error) {
        std::cerr << "lanternfly-account: " << error.what() << "\n";
        return 1;
    }
    const std::string origin = "http://127.0.0.1:" + std::to_string(listener->port()) + "/";
    std::cout << "The demo account service is at " << origin << "\n"
              << ToviPlatform::AssistantName::named("Start @NAME@ with: lanternfly-app --account ") << origin << "\n"
              << std::flush;

    ToviKit::DemoAccountService service(std::move(options));
    const auto cancel = ToviCore::CancelToken::make();
    // The thread borrows the listener, the service and the token by reference, so all three are
    // declared before it and outlive the join.
    std::thread server([&] { service.serve(*listener, *cancel); });
    (void)quitting.wait();
    // Cancelling has to come before the join, which otherwise waits on a serve that nobody has
    // told to end.
    cancel->cancel("quitting");
    server.join();
    std::cout << "The demo account service stopped.\n";
    return 0;
}
