// A stand-in for the Codex program in tests, found as "codex" through the
// test's home. It reads its scenario from $HOME/fake-codex.json and logs
// what it was given and every line it read to $HOME/fake-codex.log (one
// JSON object a line).
//
// Sub-commands: `features list`, `mcp list --json` and `app-server`, which
// answers the handshake, threads, turns, steering and interruption, then
// plays each turn's steps from the scenario's "turns" (one array a turn).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ToviPlatform/Text/Text.h"

extern char** environ;

namespace {

using Json = nlohmann::json;

// `main` makes this an object even when the file is missing or does not parse, so each option then
// takes its default.
Json scenario;
std::FILE* logFile = nullptr;

// Writes no line breaks, which keeps one message to a line, and replaces ill-formed UTF-8 where
// the library would throw by default.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void log(const char* kind, const Json& value) {
    const auto line = dump(Json{{"kind", kind}, {"value", value}}) + "\n";
    std::fwrite(line.data(), 1, line.size(), logFile);
    // Flushed per record because the process may be killed while hanging or leave through `_Exit`,
    // and neither writes out buffered data.
    std::fflush(logFile);
}

// The default stands in only for an absent key; an explicit null in the scenario comes back as
// null.
Json option(const char* key, Json otherwise) {
    const auto found = scenario.find(key);
    return found == scenario.end() ? std::move(otherwise) : *found;
}

// Truth as a script reads it: false, 0, "", [], {} and null are false.
bool truthy(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) return !value.get<std::string>().empty();
    return !value.is_null() && !value.empty();
}

bool flag(const char* key) { return truthy(option(key, false)); }

// A member of an object, or `otherwise` (for anything that is not one).
Json member(const Json& object, const char* key, Json otherwise) {
    if (!object.is_object()) return otherwise;
    const auto found = object.find(key);
    return found == object.end() ? std::move(otherwise) : *found;
}

int status(const char* key) {
    // The exit status a sub-command ends with; a value that is not an integer counts as 0.
    const auto value = option(key, 0);
    return value.is_number_integer() ? value.get<int>() : 0;
}

[[noreturn]] void hang() {
    while (true) ::pause();
}

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A pipe may take only part of the bytes, so the loop goes on from where the last write
        // stopped.
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) std::_Exit(1);
        done += static_cast<std::size_t>(n);
    }
}

void write(const Json& message) { writeAll(1, dump(message) + "\n"); }

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not replaced again without end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct TurnIds {
    std::string thread;
    std::string turn;
};

// The turn's thread and id put in for $thread and $turn.
Json fill(const Json& value, const TurnIds& ids) {
    // Only string values are filled, at any depth; object keys stay as they are. With thread-1,
    // {"threadId": "$thread"} becomes {"threadId": "thread-1"}.
    if (value.is_string())
        return replaceAll(replaceAll(value.get<std::string>(), "$thread", ids.thread), "$turn", ids.turn);
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& element : value) out.push_back(fill(element, ids));
        return out;
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto& [key, element] : value.items()) out[key] = fill(element, ids);
        return out;
    }
    return value;
}

// Lets a step send bytes that JSON text cannot hold: "ff0a" gives the byte 0xFF and a line feed.
// An odd last digit is dropped, and a pair that does not start with a hex digit makes `stoi`
// throw.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Standard input a line at a time; the last line may lack its line feed.
class Input {
public:
    std::optional<std::string> line() {
        while (true) {
            // Lines already buffered are served before the next read, which may block; one read
            // can bring several lines.
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                auto out = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return out;
            }
            char chunk[65536];
            const auto n = ::read(0, chunk, sizeof chunk);
            // At the end of input or on a read error the rest is handed out once as the last line.
            // The exchange empties the buffer, so the next such result gives nothing.
            if (n <= 0) {
                if (buffer_.empty()) return std::nullopt;
                return std::exchange(buffer_, {});
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    std::string buffer_;
};

// Runs on one thread: queued steps are played first, and a message is read only when none are left
// or a step waits for one. Messages read during such a wait are answered as usual and may queue
// further turns behind the current one.
class AppServer {
public:
    [[noreturn]] void run() {
        while (true) {
            while (!pending_.empty()) {
                // Taken off the queue before it is played, because playing can read messages that
                // add steps to the same queue.
                auto [step, ids] = std::move(pending_.front());
                pending_.pop_front();
                play(step, ids);
            }
            (void)readOne();
        }
    }

private:
    // Reads and answers one message; the method of a request or notification.
    std::optional<std::string> readOne() {
        auto line = input_.line();
        // The end of input ends the process with status 0, even from within a step that is
        // waiting.
        if (!line) std::exit(0);
        // The parser rejects ill-formed UTF-8, so the text is sanitised first. Parsing without
        // exceptions then marks what is still broken as discarded.
        const auto text = ToviPlatform::Text::sanitizeUTF8(*line);
        Json message = Json::parse(text, nullptr, false);
        if (message.is_discarded()) {
            log("unreadable", text);
            return std::nullopt;
        }
        log("read", message);
        return handle(message);
    }

    std::optional<std::string> handle(const Json& message) {
        if (!message.is_object()) return std::nullopt;
        const Json method = member(message, "method", Json());
        const Json id = member(message, "id", Json());
        // A message without a method is an answer to one of our own calls. Its id is kept for
        // `replied`, and the empty result cannot match an "await" step.
        if (method.is_null()) {
            replies_.push_back(id);
            return std::nullopt;
        }
        const auto name = method.is_string() ? method.get<std::string>() : dump(method);
        const Json params = member(message, "params", Json::object());
        if (name == "initialize") {
            // With this flag set the handshake request is logged but stays unanswered.
            if (!flag("silentInitialize")) write({{"id", id}, {"result", {{"userAgent", "fake"}}}});
        } else if (name == "account/read") {
            write({{"id", id}, {"result", {{"account", option("account", {{"type", "chatgpt"}})}}}});
        } else if (name == "model/list") {
            write({{"id", id}, {"result", option("models", {{"data", Json::array()}})}});
        } else if (name == "thread/start") {
            // The newest thread is also the one used for a turn whose request names none.
            thread_ = "thread-" + std::to_string(++threads_);
            write({{"id", id}, {"result", {{"thread", {{"id", thread_}}}}}});
        } else if (name == "turn/start") {
            startTurn(id, params);
        } else if (name == "turn/steer") {
            // Any mode other than "accept" or "refuse" leaves the request without an answer.
            const auto mode = option("steer", "accept");
            if (mode == "accept")
                write({{"id", id}, {"result", Json::object()}});
            else if (mode == "refuse")
                write({{"id", id}, {"error", {{"code", 2}, {"message", "no"}}}});
        } else if (name == "turn/interrupt") {
            write({{"id", id}, {"result", Json::object()}});
            // The completion follows the answer and names the newest thread, not the one in the
            // request. Steps still queued for the turn are not removed and play on.
            if (truthy(option("completeOnInterrupt", true)))
                write({{"method", "turn/completed"},
                       {"params",
                        {{"threadId", thread_},
                         {"turn", {{"id", member(params, "turnId", Json())}, {"status", "interrupted"}}}}}});
        } else if (!id.is_null()) {
            // Unknown notifications carry no id and pass in silence; only requests get this error.
            write({{"id", id}, {"error", {{"code", -32601}, {"message", "unknown"}}}});
        }
        return name;
    }

    void startTurn(const Json& id, const Json& params) {
        const auto turn = "turn-" + std::to_string(turns_ + 1);
        const Json script = option("turns", Json::array());
        // Scripts are used in order of turns: the first turn is turn-1 and takes script 0. With
        // two scripts, the third turn gets turn-3 and the default, which just reports completion.
        Json steps =
            turns_ < script.size()
                ? script[turns_]
                : Json::array(
                      {{{"send",
                         {{"method", "turn/completed"},
                          {"params",
                           {{"threadId", "$thread"}, {"turn", {{"id", "$turn"}, {"status", "completed"}}}}}}}}});
        ++turns_;
        // The first step may be a marker that changes the answer to the start request. It is then
        // removed, while the rest of the steps are queued even after a refusal. A refused start
        // has also used up its script.
        const Json first = steps.empty() ? Json::object() : steps[0];
        if (truthy(member(first, "noStartReply", false))) {
            steps.erase(steps.begin());
        } else if (truthy(member(first, "refuseStart", false))) {
            write({{"id", id}, {"error", {{"code", 1}, {"message", "busy"}}}});
            steps.erase(steps.begin());
        } else {
            write({{"id", id}, {"result", {{"turn", {{"id", turn}}}}}});
        }
        const Json thread = member(params, "threadId", thread_);
        const auto threadId = thread.is_string() ? thread.get<std::string>() : thread_;
        // Steps are queued, not played here, so the answer above goes out first and a turn started
        // during another one waits its turn.
        for (const auto& step : steps) pending_.emplace_back(step, TurnIds{.thread = threadId, .turn = turn});
    }

    bool replied(const Json& id) const {
        // Ids are never removed, so an answer that came before the wait counts, and a call that
        // reuses an answered id does not wait.
        for (const auto& seen : replies_)
            if (seen == id) return true;
        return false;
    }

    void play(const Json& step, const TurnIds& ids) {
        // The first key that matches decides; a step with none of them does nothing.
        if (step.contains("send")) {
            write(fill(step["send"], ids));
        } else if (step.contains("raw")) {
            // No line feed is added, so a step can send part of a line or several at once.
            writeAll(1, fill(step["raw"], ids).get<std::string>());
        } else if (step.contains("hex")) {
            writeAll(1, fromHex(step["hex"].get<std::string>()));
        } else if (step.contains("bigLine")) {
            // The number counts only the padding: 100 gives 111 bytes, with 10 for the wrapping
            // and one for the line feed.
            writeAll(1, "{\"pad\":\"" + std::string(step["bigLine"].get<std::size_t>(), 'x') + "\"}\n");
        } else if (step.contains("call")) {
            const Json id = member(step, "id", nextServerId_);
            // The counter advances even when the step brings its own id, so the next default after
            // such a first call is 1001.
            ++nextServerId_;
            write({{"id", id},
                   {"method", member(step, "method", "item/tool/call")},
                   {"params", fill(step["call"], ids)}});
            // Waits for the answer unless "wait" is false, handling everything else that arrives
            // in the meantime.
            if (truthy(member(step, "wait", true)))
                while (!replied(id)) (void)readOne();
        } else if (step.contains("await")) {
            const auto awaited = step["await"].get<std::string>();
            // Answers to our calls and unreadable lines yield no method, so they never end this
            // wait.
            while (readOne() != awaited) {}
        } else if (step.contains("exit")) {
            std::exit(step["exit"].get<int>());
        } else if (step.contains("hang") || step.contains("stopReading")) {
            hang();
        } else if (step.contains("stderrFlood")) {
            const std::string line = std::string(1024, 'x') + "\n";
            // Each line is 1025 bytes, so 64 of them make 65,600. The write blocks if nobody
            // drains standard error.
            for (int i = 0, n = step["stderrFlood"].get<int>(); i < n; ++i) writeAll(2, line);
        }
    }

    Input input_;
    std::deque<std::pair<Json, TurnIds>> pending_;
    std::vector<Json> replies_;  // ids of the answers to our own requests
    // Serves turns started before any thread, and equals the first id that "thread/start" hands
    // out.
    std::string thread_ = "thread-1";
    std::size_t threads_ = 0;
    std::size_t turns_ = 0;
    std::int64_t nextServerId_ = 1000;
};

bool endsWith(const std::vector<std::string>& args, const std::vector<std::string>& tail) {
    // Only the last arguments are compared, so settings may stand before the sub-command. The size
    // check must come first, or the iterator would point before the beginning.
    return args.size() >= tail.size() && std::equal(tail.begin(), tail.end(), args.end() - tail.size());
}

}  // namespace

int main(int argc, char** argv) {
    const char* home = std::getenv("HOME");
    // Without HOME both files are looked up in the working directory.
    const std::filesystem::path folder = home ? home : "";
    std::ifstream in(folder / "fake-codex.json");
    scenario = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
    if (!scenario.is_object()) scenario = Json::object();
    logFile = std::fopen((folder / "fake-codex.log").c_str(), "a");
    if (!logFile) return 70;

    const std::vector<std::string> args(argv + 1, argv + argc);
    Json environment = Json::object();
    for (char** entry = environ; *entry; ++entry) {
        const std::string pair = *entry;
        // Splits at the first equals sign, so "A=b=c" is logged as A with the value "b=c"; entries
        // without one are left out.
        const auto eq = pair.find('=');
        if (eq != std::string::npos) environment[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    log("start", {{"argv", args}, {"env", environment}, {"cwd", std::filesystem::current_path().string()}});
    // Set before the sub-commands are told apart, so a hang in any of them also outlasts TERM.
    if (flag("ignoreTerm")) ::signal(SIGTERM, SIG_IGN);

    if (endsWith(args, {"features", "list"})) {
        if (flag("featuresHang")) hang();
        for (const auto& name : option("features", Json::array({"shell_tool"})))
            std::printf("%s  stable  true\n", name.get<std::string>().c_str());
        return status("featuresStatus");
    }
    if (endsWith(args, {"mcp", "list", "--json"})) {
        // Fails only if that setting was passed; the same command without it goes on to print the
        // list.
        if (flag("mcpRejectsOptional") && std::find(args.begin(), args.end(), "agents.enabled=false") != args.end()) {
            std::fprintf(stderr, "unknown setting\n");
            return 2;
        }
        // "mcpOutput" replaces the printed text as a whole, so a scenario can print something that
        // is not JSON; otherwise the "mcp" value is printed as JSON.
        const auto output = option("mcpOutput", dump(option("mcp", Json::array())));
        std::printf("%s\n", output.get<std::string>().c_str());
        return status("mcpStatus");
    }
    if (!endsWith(args, {"app-server"})) return 64;
    AppServer().run();
}
