#pragma once
// The one system log: subsystem, category and level, to stderr and syslog.
// Messages pass through redactSecrets, so a key that slips into a message
// is not written.
#include <functional>
#include <string>
#include <string_view>

#include "ToviPlatform/Data/Dates.h"

namespace ToviPlatform {

enum class LogLevel { debug, info, notice, error, fault };

struct LogRecord {
    std::string subsystem;
    std::string category;
    LogLevel level;
    std::string message;
};

class Logger {
public:
    Logger(std::string subsystem, std::string category);
    void log(LogLevel level, std::string_view message) const;
    void debug(std::string_view m) const { log(LogLevel::debug, m); }
    void info(std::string_view m) const { log(LogLevel::info, m); }
    void notice(std::string_view m) const { log(LogLevel::notice, m); }
    void error(std::string_view m) const { log(LogLevel::error, m); }

private:
    std::string subsystem_;
    std::string category_;
};

// Replaces the output (stderr + syslog) for the whole process, for tests;
// an empty function restores it. Records of every level arrive, already
// redacted.
void setLogSinkForTesting(std::function<void(const LogRecord&)> sink);
// Least level written to stderr (default: info; TOVI_LOG_LEVEL=debug lowers it).
void setMinimumLogLevel(LogLevel level);

// "debug", "info", "notice", "error", "fault".
std::string_view logLevelName(LogLevel level);
// The stderr form of a record: "<ISO time> [<subsystem>:<category>] <level>: <message>".
[[nodiscard]] std::string formatLogLine(Date at, const LogRecord& record);

// Masks what looks like a credential: "sk-…"/"sk-ant-…" keys, bearer tokens,
// "x-api-key: …" and "Authorization: …" header values, and api_key/token/
// password query or JSON members (also *_token names). Keeps the first 4
// characters of a key longer than 8 and masks the rest as "***"; shorter
// values and passwords are masked whole.
[[nodiscard]] std::string redactSecrets(std::string_view text);

}  // namespace ToviPlatform
