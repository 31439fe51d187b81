/*
 * Turns a message into one redacted log line and sends it to stderr and syslog. Logger::log masks
 * secrets first, then either hands the record to a test sink and stops there, or drops it below
 * the minimum level, formats it with a timestamp and writes it out. Redaction is three passes over
 * the text, for standalone keys, then headers, then named members, and the later passes meet masks
 * left by the earlier ones. The sink, the minimum level and the output streams are process-wide
 * state shared by all loggers.
 */
#include "ToviPlatform/System/Log.h"

#include <syslog.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ToviPlatform {

namespace {

std::mutex sinkMutex;
std::function<void(const LogRecord&)> testSink;
// Held across both outputs, so concurrent lines do not mix and stderr and syslog get them in the
// same order.
std::mutex outputMutex;

// The match is exact and case-sensitive: "error" works, while "ERROR" or an unknown word falls
// back to info.
LogLevel levelFromEnvironment() {
    const char* v = std::getenv("TOVI_LOG_LEVEL");
    if (!v) return LogLevel::info;
    for (LogLevel level : {LogLevel::debug, LogLevel::info, LogLevel::notice, LogLevel::error, LogLevel::fault})
        if (logLevelName(level) == v) return level;
    return LogLevel::info;
}

// The environment is read once, on first use; later changes to the variable have no effect. A
// function-local static also works for logging done during static initialization.
std::atomic<int>& minimumLevel() {
    static std::atomic<int> level{static_cast<int>(levelFromEnvironment())};
    return level;
}

int syslogPriority(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return LOG_DEBUG;
        case LogLevel::info:
            return LOG_INFO;
        case LogLevel::notice:
            return LOG_NOTICE;
        case LogLevel::error:
            return LOG_ERR;
        case LogLevel::fault:
            return LOG_CRIT;
    }
    return LOG_INFO;
}

// --- redaction -------------------------------------------------------------

constexpr std::string_view kMask = "***";

// ASCII only, so the result does not depend on the locale and UTF-8 bytes pass through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    if (at + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[at + i]) != lower(word[i])) return false;
    return true;
}

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Counting '-' keeps a hyphenated name in one piece: in "my-token=1" the name is "my-token", not
// "token".
bool isKeyChar(char c) { return isWordChar(c) || c == '-'; }

// Characters that end a credential written bare (header value, query value).
bool endsCredential(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '\'' || c == ',' || c == ';' ||
           c == '&' || c == '#' || c == ')' || c == ']' || c == '}' || c == '>' || c == '<';
}

// The masked form of one secret value.
std::string masked(std::string_view value, bool keepPrefix) {
    // A key masked by an earlier pass arrives here again: "sk-a***" is 7 bytes and would otherwise
    // shrink to "***", losing its prefix.
    if (value.find(kMask) != std::string_view::npos) return std::string(value);  // already masked
    if (!keepPrefix || value.size() <= 8) return std::string(kMask);
    // Four bytes stay at most, fewer when the cut would split a UTF-8 character or leave a
    // backslash that escapes what follows: abc\ndefgh gives abc***. The size check above keeps
    // value[keep] in range.
    std::size_t keep = 4;
    while (keep > 0 && (static_cast<unsigned char>(value[keep]) & 0xC0) == 0x80) --keep;
    while (keep > 0 && value[keep - 1] == '\\') --keep;  // never end on an escape
    return std::string(value.substr(0, keep)) + std::string(kMask);
}

std::size_t skipSpaces(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at;
}

std::size_t credentialEnd(std::string_view text, std::size_t at) {
    while (at < text.size() && !endsCredential(text[at])) ++at;
    return at;
}

// "sk-…" keys standing as a word of their own.
std::string redactKeys(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (startsWithNoCase(text, i, "sk-") && text[i] == 's' && (i == 0 || !isKeyChar(text[i - 1]))) {
            std::size_t end = i;
            while (end < text.size() && isKeyChar(text[end])) ++end;
            // Three bytes of prefix plus at least 16 more; anything shorter is copied as ordinary
            // text.
            if (end - i >= 3 + 16) {
                out += masked(text.substr(i, end - i), true);
                i = end;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// "Bearer <token>", and the values of the x-api-key and Authorization headers.
std::string redactHeaders(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        bool atWord = i == 0 || !isKeyChar(text[i - 1]);
        std::size_t valueStart = std::string_view::npos;
        if (atWord && startsWithNoCase(text, i, "bearer ")) {
            valueStart = skipSpaces(text, i + 7);
        } else if (atWord && (startsWithNoCase(text, i, "x-api-key") || startsWithNoCase(text, i, "authorization"))) {
            // The lengths of "x-api-key" and "authorization"; the first letter tells which one
            // matched.
            std::size_t nameEnd = i + (lower(text[i]) == 'x' ? 9 : 13);
            std::size_t colon = nameEnd;
            if (colon < text.size() && text[colon] == '"') ++colon;  // "x-api-key": "…"
            colon = skipSpaces(text, colon);
            if (colon < text.size() && (text[colon] == ':' || text[colon] == '=')) {
                valueStart = skipSpaces(text, colon + 1);
                if (valueStart < text.size() && text[valueStart] == '"') ++valueStart;
                if (startsWithNoCase(text, valueStart, "bearer ")) {
                    // The bearer rule masks the token on the next step.
                    out.append(text.substr(i, valueStart - i));
                    // The character before valueStart is a separator, blank or quote, so the next
                    // turn sees a word start and the bearer rule can match.
                    i = valueStart;
                    continue;
                }
                // Another scheme word ("Basic") stays; the credential after it is masked.
                std::size_t word = valueStart;
                while (word < text.size() && isWordChar(text[word])) ++word;
                // For "Authorization: Basic dXNlcjpw" the value start moves past "Basic ". A word
                // with no space after it is itself the credential.
                if (word > valueStart && word < text.size() && text[word] == ' ') valueStart = skipSpaces(text, word);
            }
        }
        if (valueStart != std::string_view::npos && valueStart < text.size()) {
            std::size_t end = credentialEnd(text, valueStart);
            // After a bare "bearer", only a token-length word counts ("the bearer of").
            bool bare = startsWithNoCase(text, i, "bearer ");
            if (end > valueStart && (!bare || end - valueStart >= 8)) {
                out.append(text.substr(i, valueStart - i));
                out += masked(text.substr(valueStart, end - valueStart), true);
                // The ending character is left for the next turn to copy, so the text around the
                // secret survives.
                i = end;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// Which member or parameter names hold secrets; passwords are masked whole.
enum class SecretName { none, key, password };

// Names must match whole, apart from the suffix: "access_token" counts as a key, "max_tokens" does
// not.
SecretName secretName(std::string_view name) {
    std::string n;
    for (char c : name) n += lower(c);
    if (n == "password" || n == "passwd") return SecretName::password;
    if (n == "api_key" || n == "apikey" || n == "api-key" || n == "token") return SecretName::key;
    if (n.size() > 6 && n.compare(n.size() - 6, 6, "_token") == 0) return SecretName::key;
    return SecretName::none;
}

// api_key=…, token=…, password=… (queries) and "api_key": "…" (JSON).
std::string redactMembers(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        bool quoted = text[i] == '"';
        std::size_t nameStart = quoted ? i + 1 : i;
        if ((quoted || isKeyChar(text[i])) && (i == 0 || !isKeyChar(text[i - 1]))) {
            std::size_t nameEnd = nameStart;
            while (nameEnd < text.size() && isKeyChar(text[nameEnd])) ++nameEnd;
            SecretName kind = secretName(text.substr(nameStart, nameEnd - nameStart));
            if (kind != SecretName::none) {
                bool keep = kind == SecretName::key;
                if (quoted && nameEnd < text.size() && text[nameEnd] == '"') {
                    std::size_t colon = skipSpaces(text, nameEnd + 1);
                    if (colon < text.size() && text[colon] == ':') {
                        std::size_t open = skipSpaces(text, colon + 1);
                        if (open < text.size() && text[open] == '"') {
                            std::size_t close = open + 1;
                            while (close < text.size() && text[close] != '"') close += text[close] == '\\' ? 2 : 1;
                            // An escape skips two bytes, so \" does not end the string, but a
                            // trailing backslash can carry close past the end. An unterminated
                            // string is masked to the end of the text.
                            close = std::min(close, text.size());
                            out.append(text.substr(i, open + 1 - i));
                            out += masked(text.substr(open + 1, close - open - 1), keep);
                            i = close;
                            continue;
                        }
                    }
                } else if (!quoted && nameEnd < text.size() && text[nameEnd] == '=') {
                    std::size_t end = credentialEnd(text, nameEnd + 1);
                    // An empty query value stays as it is, whereas an empty JSON string becomes
                    // "***".
                    if (end > nameEnd + 1) {
                        out.append(text.substr(i, nameEnd + 1 - i));
                        out += masked(text.substr(nameEnd + 1, end - nameEnd - 1), keep);
                        i = end;
                        continue;
                    }
                }
            }
            // Skips a harmless name in one go. After a quote only the quote is copied, so the next
            // turn tries the name unquoted, which catches "token=abc" inside quotes.
            if (!quoted && nameEnd > i) {
                out.append(text.substr(i, nameEnd - i));
                i = nameEnd;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

}  // namespace

std::string_view logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::notice:
            return "notice";
        case LogLevel::error:
            return "error";
        case LogLevel::fault:
            return "fault";
    }
    return "info";
}

// log() cuts the line at its first '[' to leave the timestamp out of syslog, so that bracket must
// stay and nothing before it may contain one.
std::string formatLogLine(Date at, const LogRecord& record) {
    return Dates::iso8601(at) + " [" + record.subsystem + ":" + record.category + "] " +
           std::string(logLevelName(record.level)) + ": " + record.message;
}

std::string redactSecrets(std::string_view text) { return redactMembers(redactHeaders(redactKeys(text))); }

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::log(LogLevel level, std::string_view message) const {
    // Redaction comes before the sink and the level check, so tests see the masked text, at any
    // level.
    LogRecord record{subsystem_, category_, level, redactSecrets(message)};
    std::function<void(const LogRecord&)> sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex);
        // Copied so the sink runs without the lock; a sink that logs or replaces itself would
        // otherwise deadlock.
        sink = testSink;
    }
    if (sink) {
        sink(record);
        return;
    }
    // Relies on the numeric values of LogLevel rising with severity.
    if (static_cast<int>(level) < minimumLevel().load()) return;
    std::string line = formatLogLine(systemNow(), record);
    static std::once_flag opened;
    std::call_once(opened, [] { openlog(nullptr, LOG_PID, LOG_USER); });
    std::lock_guard<std::mutex> lock(outputMutex);
    std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
    // The message goes in as an argument, never as the format.
    syslog(syslogPriority(level), "%s", line.c_str() + line.find('['));
}

// An empty function brings back the normal output.
void setLogSinkForTesting(std::function<void(const LogRecord&)> sink) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    testSink = std::move(sink);
}

void setMinimumLogLevel(LogLevel level) { minimumLevel().store(static_cast<int>(level)); }

}  // namespace ToviPlatform
