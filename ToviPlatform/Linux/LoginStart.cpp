#include "ToviPlatform/Linux/LoginStart.h"

#include <cstdlib>
#include <system_error>

#include "ToviPlatform/Text/AssistantName.h"

namespace ToviPlatform::Linux {

namespace {

// The person's configuration folder.
Files::Path personsConfig() {
    if (const char* given = std::getenv("XDG_CONFIG_HOME"); given && *given == '/') return Files::Path(given);
    const char* home = std::getenv("HOME");
    return Files::Path(home ? home : "/") / ".config";
}

// One argument of an Exec line: quoted, with the characters a quoted
// argument escapes escaped, a percent sign doubled (no field code), then
// the backslashes of a string value escaped once more.
std::string execArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        // A line break cannot stand in a desktop entry's value.
        quoted += (c == '\n' || c == '\r') ? ' ' : c;
    }
    quoted += '"';
    std::string value;
    for (const char c : quoted) value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return value;
}

}  // namespace

LoginStart::LoginStart(std::optional<Files::Path> configFolder)
    : path_((configFolder ? *configFolder : personsConfig()) / "autostart" / "com.lanternfly.app.desktop") {}

bool LoginStart::enabled() const {
    const auto read = Files::read(path_);
    return read.ok() && read.data.find("\nHidden=true") == std::string::npos;
}

bool LoginStart::enable(const Entry& entry) const {
    try {
        std::error_code ignored;
        std::filesystem::create_directories(path_.parent_path(), ignored);
        Files::writeAtomic(path_, entryText(entry), 0644);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool LoginStart::disable() const {
    try {
        (void)Files::remove(path_);
        return !std::filesystem::exists(path_);
    } catch (const std::exception&) {
        return false;
    }
}

std::string LoginStart::entryText(const Entry& entry) {
    std::string exec = execArgument(entry.program.string());
    for (const auto& argument : entry.arguments) exec += " " + execArgument(argument);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           std::string(AssistantName::display) +
           "\n"
           "Comment=Starts as you log in\n"
           "Exec=" +
           exec +
           "\n"
           "Icon=com.lanternfly.app\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace ToviPlatform::Linux
