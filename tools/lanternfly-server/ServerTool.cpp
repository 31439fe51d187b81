#include "tools/lanternfly-server/ServerTool.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace LanternflyServer {
namespace {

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

std::optional<double> seconds(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

Exit usageError(std::ostream& err, std::string_view why) {
    err << "lanternfly-server: " << why << "\n" << usage;
    return Exit::usage;
}

Exit probe(const std::vector<std::string>& arguments, const Tool& tool, std::ostream& out, std::ostream& err) {
    if (arguments.size() != 2 && arguments.size() != 4) return usageError(err, "probe takes a URL");
    double timeout = 10;
    if (arguments.size() == 4) {
        const auto given = arguments[2] == "--timeout" ? seconds(arguments[3]) : std::nullopt;
        if (!given) return usageError(err, "--timeout takes a number of seconds above 0");
        timeout = *given;
    }
    out << "checking " << arguments[1] << " …" << std::endl;
    const auto result = tool.probe->check(arguments[1], timeout);
    out << said(result) << std::endl;
    return result == ToviKit::ServerProbeResult::up ? Exit::ok : Exit::failed;
}

Exit tunnel(const std::vector<std::string>& arguments, const Tool& tool, std::ostream& out, std::ostream& err) {
    if (arguments.size() != 3 || arguments[1] != "--script") return usageError(err, "tunnel takes --script FILE");
    const auto connector = tool.connector ? tool.connector() : nullptr;
    if (!connector) {
        err << "lanternfly-server: " << tool.noConnector << "\n";
        return Exit::failed;
    }
    out << "opening the tunnel …" << std::endl;
    const auto outcome = connector->connect(arguments[2], tool.connectTimeout);
    out << outcome << std::endl;
    if (!outcome.isConnected()) return outcome.isOff() ? Exit::ok : Exit::failed;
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

}  // namespace

Exit run(const std::vector<std::string>& arguments, const Tool& tool, std::ostream& out, std::ostream& err) {
    if (arguments.empty()) return usageError(err, "say what to do");
    if (arguments[0] == "probe") return probe(arguments, tool, out, err);
    if (arguments[0] == "tunnel") return tunnel(arguments, tool, out, err);
    if (arguments[0] == "--help" || arguments[0] == "-h") {
        out << usage;
        return Exit::ok;
    }
    return usageError(err, "unknown command " + arguments[0]);
}

}  // namespace LanternflyServer
