#pragma once
// The model server at the command line: asks a server whether it answers,
// starts the own GPU server with the models script, and opens the shared
// server's tunnel until the person closes it, saying each change as it
// happens.
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviKit/ModelServer/ScriptServerStarter.h"
#include "ToviKit/ModelServer/ServerConnecting.h"
#include "ToviKit/ModelServer/ServerProbe.h"

namespace LanternflyServer {

inline constexpr const char* usage =
    "usage: lanternfly-server probe URL [--timeout SECONDS]\n"
    "       lanternfly-server start aws|runpod --script FILE\n"
    "       lanternfly-server tunnel --script FILE\n"
    "\n"
    "  probe URL        asks the model server at URL for its model list once: up,\n"
    "                   refused (it turns the key away) or down\n"
    "  start            starts the own model server on AWS or Runpod with the models\n"
    "                   script FILE unless it is up already, and waits until it\n"
    "                   answers; Ctrl-C gives the start up\n"
    "  tunnel           opens the tunnel to the shared model server with the models\n"
    "                   script FILE and keeps it open until Return, the end of the\n"
    "                   input or Ctrl-C; needs the shared server's credentials in the\n"
    "                   resource folder\n";

enum class Exit { ok = 0, failed = 1, usage = 2 };

struct Tool {
    std::shared_ptr<const ToviKit::ServerProbing> probe;
    // The shared server's tunnel, or none without its credentials.
    std::function<std::shared_ptr<ToviKit::ServerConnecting>()> connector;
    // Why there is no tunnel, said when `connector` gives none.
    std::string noConnector;
    // Blocks until the person wants the open tunnel closed.
    std::function<void()> waitToClose;
    // Seconds for one attempt to open the tunnel.
    double connectTimeout = 30;
    // What start runs the script with, and the clock (uptime) and its
    // sleeper its checks and timers keep time on.
    std::shared_ptr<ToviKit::ServerStarting> starter;
    std::shared_ptr<const ToviCore::Clock> clock;
    std::shared_ptr<ToviCore::Sleeper> sleeper;
    // Sets what an interruption (Ctrl-C) calls, from any thread; none ends it.
    std::function<void(std::function<void()>)> onInterrupt;
};

[[nodiscard]] Exit run(const std::vector<std::string>& arguments, const Tool& tool, std::ostream& out,
                       std::ostream& err);

}  // namespace LanternflyServer
