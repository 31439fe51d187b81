#include "ToviKit/Account/BrowserOpener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>

#include "ToviPlatform/System/SystemError.h"
#include "ToviPlatform/System/Timebase.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

namespace Files = ToviPlatform::Files;
namespace Process = ToviPlatform::Process;
namespace Text = ToviPlatform::Text;

constexpr std::string_view opener = "xdg-open";
// The most of the command's output read back: its last lines.
constexpr std::size_t tailBytes = 4096;
constexpr std::size_t reasonLength = 200;

// A file without a name in the temporary folder, for the command's output:
// nothing fills a pipe nobody reads once the wait is over.
Files::Descriptor unnamedFile() {
    const Files::Path folder = Files::folder(Files::Folder::temporary);
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string name = (folder / "lanternfly-browser.XXXXXX").string();
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0) throw Files::FileError("cannot make a file in " + folder.string(), errno);
    return Files::Descriptor(fd, folder);
}

// The file's last `limit` bytes.
std::string tail(const Files::Descriptor& file, std::size_t limit) {
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0 || info.st_size <= 0) return {};
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::size_t from = size > limit ? size - limit : 0;
    std::string bytes(size - from, '\0');
    const ssize_t read = ::pread(file.fd(), bytes.data(), bytes.size(), static_cast<off_t>(from));
    bytes.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
    return bytes;
}

// A line without its terminal escapes (ESC [ … final byte, or ESC and one
// byte) and control characters, trimmed.
std::string plainLine(std::string_view line) {
    std::string kept;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte == 0x1b) {
            if (i + 1 < line.size() && line[i + 1] == '[') {
                i += 2;
                while (i < line.size() && !(line[i] >= 0x40 && line[i] <= 0x7e)) ++i;
            } else {
                ++i;
            }
            continue;
        }
        kept += byte < 0x20 || byte == 0x7f ? ' ' : line[i];
    }
    std::vector<char32_t> scalars;
    for (const char32_t scalar : Text::scalars(kept))
        if (!Text::isControl(scalar)) scalars.push_back(scalar);
    return Text::trimmed(Text::fromScalars(scalars));
}

}  // namespace

BrowserCommand BrowserCommand::desktopDefault() {
    const char* path = std::getenv("PATH");
    for (const std::string& folder : Text::components(path ? path : "/usr/bin:/bin", ":")) {
        // Only an absolute place: a relative entry names whatever the working folder holds.
        if (folder.empty() || folder.front() != '/') continue;
        const Files::Path candidate = Files::Path(folder) / opener;
        if (::access(candidate.c_str(), X_OK) == 0) return {.program = candidate};
    }
    return {};
}

std::optional<std::string> BrowserOpener::open(const std::string& address,
                                               const ToviPlatform::CancelSignal& cancel) const {
    if (command_.program.empty()) return "there is no " + std::string(opener) + " on this computer to open it";
    const std::string name = command_.program.filename().string();
    try {
        auto output = unnamedFile();
        Process::Spawn spawn{.program = command_.program, .arguments = command_.arguments};
        spawn.arguments.push_back(address);
        spawn.output = output.fd();
        spawn.error = output.fd();
        auto child = Process::spawn(spawn);
        // Held by the handler too: a cancel that took it before the wait
        // ended may still be running it after removeHandler returns.
        const auto clock = std::make_shared<ToviPlatform::SystemTimebase>();
        const auto key = cancel.addHandler([clock] { clock->wake(); });
        const auto status = child.waitUntil(*clock, std::numeric_limits<double>::infinity(),
                                            [&cancel] { return cancel.isCancelled(); });
        cancel.removeHandler(key);
        if (!status) {
            // A browser that stays in the foreground: it is the person's now.
            child.leaveRunning();
            return std::nullopt;
        }
        if (status->code == 0) return std::nullopt;
        return reason(name, tail(output, tailBytes), *status, address);
    } catch (const Process::ProcessError& error) {
        return name + " could not start (" + ToviPlatform::errnoText(error.code) + ")";
    } catch (const Files::FileError& error) {
        return "no file for what " + name + " writes (" + ToviPlatform::errnoText(error.code) + ")";
    }
}

std::string BrowserOpener::reason(std::string_view name, std::string_view output,
                                  const ToviPlatform::Process::ExitStatus& status, std::string_view address) {
    std::string last;
    for (const std::string& line : Text::components(output, "\n"))
        if (auto plain = plainLine(line); !plain.empty()) last = std::move(plain);
    if (!last.empty()) {
        if (!address.empty()) last = Text::replacingAll(last, address, "the link");
        if (Text::clusterCount(last) > reasonLength) last = Text::prefix(last, reasonLength - 1) + "…";
        return last;
    }
    if (status.code) return std::string(name) + " ended with status " + std::to_string(*status.code);
    if (status.signal) return std::string(name) + " was ended by signal " + std::to_string(*status.signal);
    return std::string(name) + " ended without opening it";
}

}  // namespace ToviKit
