#pragma once
// The model server at the command line: asks a server whether it answers,
// and opens the shared server's tunnel until the person closes it, saying
// each change as it happens.
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ToviKit/ModelServer/ServerConnecting.h"
#include "ToviKit/ModelServer/ServerProbe.h"

namespace LanternflyServer {

inline constexpr const char* usage =
    "usage: lanternfly-server probe URL [--timeout SECONDS]\n"
    "       lanternfly-server tunnel --script FILE\n"
    "\n"
    "  probe URL        asks the model server at URL for its model list once: up,\n"
    "                   refused (it turns the key away) or down\n"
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
};

[[nodiscard]] Exit run(const std::vector<std::string>& arguments, const Tool& tool, std::ostream& out,
                       std::ostream& err);

}  // namespace LanternflyServer
