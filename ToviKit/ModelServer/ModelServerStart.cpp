// Starting the own GPU model server: the models script's "up" form run
// through the starter as a job of the monitor's work, its output lines shown
// as progress, its end turned into the state, and the notice once a probe
// finds the server.
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "ToviKit/ModelServer/ModelServerMonitor.h"
#include "ToviKit/ModelServer/ScriptText.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviKit {

namespace Text = ToviPlatform::Text;
using ToviPlatform::Regex;
using ToviUI::UIModelServer;
using ToviUI::UIServerHost;

namespace {

// failureMessage searches this tail of standard error and nothing earlier, so a phrase it knows
// has to be among the last five error lines to be found.
constexpr std::size_t keptErrorLines = 5;
// Together with upNoticeGap this bounds the wait for the notice: 100 looks, 0.05 s apart, about 5
// seconds.
constexpr int upNoticeLooks = 100;
constexpr double upNoticeGap = 0.05;

// Joins all digits, so it suits a match with one number: "did not come up in 15 minutes" gives
// "15", while two numbers would run together.
std::string digitsOf(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

// The matched text of `regex` in `text`, if any.
std::optional<std::string> matchIn(const Regex& regex, std::string_view text) {
    const auto match = regex.firstMatch(text);
    if (!match) return std::nullopt;
    return match->group(text, 0);
}

// "Still trying (N)…" of a capacity line: N is the match's digits after its last "(".
std::string stillTrying(std::string_view sentence, std::string_view match) {
    std::string count;
    const std::size_t open = match.rfind('(');
    for (std::size_t i = open == std::string_view::npos ? match.size() : open + 1; i < match.size(); ++i) {
        if (match[i] < '0' || match[i] > '9') break;
        count += match[i];
    }
    std::string text = std::string(sentence) + " Still trying (" + count + ")…";
    if (count == "1") text += " Nothing is charged while waiting.";
    return text;
}

// Lines at any line end: LF, CR, VT, FF, NEL, LS and PS.
std::vector<std::string_view> splitAtLineEnds(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t width = 0;
        const auto c = static_cast<unsigned char>(text[i]);
        // Each of these ends a line by itself, so CR LF leaves an empty line in between; both
        // callers pass over empty lines.
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f')
            width = 1;
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            width = 2;
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            width = 3;
        if (width == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += width;
        start = i;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// Whether some line of the (lowercased) text holds `head`, then later on
// the same line `tail`: the regex "head.*tail" without its backtracking.
bool headThenTail(std::string_view lower, std::string_view head, std::string_view tail) {
    for (std::string_view line : splitAtLineEnds(lower)) {
        // The first head and the last tail are enough: if some head on the line comes before some
        // tail, this pair does too.
        const std::size_t first = line.find(head);
        if (first == std::string_view::npos) continue;
        const std::size_t last = line.rfind(tail);
        // The tail must start past the head's end. In "the sso session has expired" the head is 16
        // long and the tail starts at 15, sharing a space, so there is no match.
        if (last != std::string_view::npos && last >= first + head.size()) return true;
    }
    return false;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The line without its first AWS error head, the regex
// "An error occurred \([^)]*\) when calling the \S+ operation[^:]*:\s*"
// found in one forward scan (every try shares the next ")" and ":").
std::string withoutAWSErrorHead(std::string_view line) {
    constexpr std::string_view opening = "An error occurred (";
    constexpr std::string_view calling = ") when calling the ";
    constexpr std::string_view operation = " operation";
    // close and colon carry over from try to try and are searched again only once they lie behind
    // the current try, so the line is scanned about once in all. failed starts at a value no found
    // ")" can have.
    std::size_t close = 0, colon = 0, failed = std::string_view::npos;
    for (std::size_t at = line.find(opening); at != std::string_view::npos; at = line.find(opening, at + 1)) {
        if (close < at + opening.size()) close = line.find(')', at + opening.size());
        if (close == std::string_view::npos) break;
        // What follows the ")" decides alike for every try that shares it.
        if (close == failed) continue;
        failed = close;
        if (line.substr(close).substr(0, calling.size()) != calling) continue;
        std::size_t name = close + calling.size();
        std::size_t end = name;
        while (end < line.size() && !isSpace(line[end])) ++end;
        if (end == name || line.substr(end).substr(0, operation.size()) != operation) continue;
        if (colon < end + operation.size()) colon = line.find(':', end + operation.size());
        if (colon == std::string_view::npos) break;
        std::size_t after = colon + 1;
        while (after < line.size() && isSpace(line[after])) ++after;
        // Text before the head stays: "x: An error occurred (E) when calling the RunInstances
        // operation: No room" becomes "x: No room".
        return std::string(line.substr(0, at)) + std::string(line.substr(after));
    }
    return std::string(line);
}

struct Plain {
    std::string_view text;
    std::string_view message;
};

}  // namespace

// Kept off the main thread by the line handler, each holder behind its own lock.
struct ModelServerMonitor::StartRun {
    std::int64_t generation = 0;
    UIServerHost host = UIServerHost::aws;
    std::shared_ptr<ServerStarting> starter;
    // Set on the main executor when the start is given up.
    std::atomic<bool> abandoned{false};
    // Cancelled with it: reaches the run even before the starter has begun it.
    std::shared_ptr<ToviCore::CancelToken> cancel = ToviCore::CancelToken::make();

    std::mutex errorsLock;
    std::deque<std::string> errors;  // guarded by errorsLock
    std::mutex lastLock;
    std::optional<std::string> lastOutput;  // guarded by lastLock

    // Secrets are cut before the line is stored, so output() has no raw text to hand on.
    void keep(const std::string& line, bool isError) {
        std::string cut = ScriptText::cutSecrets(line);
        if (isError) {
            std::lock_guard<std::mutex> guard(errorsLock);
            errors.push_back(std::move(cut));
            while (errors.size() > keptErrorLines) errors.pop_front();
        } else {
            std::lock_guard<std::mutex> guard(lastLock);
            lastOutput = std::move(cut);
        }
    }
    // The error lines if any, else the last output line, joined.
    std::optional<std::string> output() {
        {
            // This lock is released before lastLock is taken, so the two are never held together
            // and cannot deadlock.
            std::lock_guard<std::mutex> guard(errorsLock);
            if (!errors.empty()) {
                std::string joined;
                for (const std::string& line : errors) joined += (joined.empty() ? "" : "\n") + line;
                return joined;
            }
        }
        std::lock_guard<std::mutex> guard(lastLock);
        return lastOutput;
    }
};

// Gives up the current start in three ways: the flag stops a job that has not yet reached the
// starter, the token goes with the run, and the starter itself is told too, even when there is no
// run. starting_ and the generation are left alone, so the job's posted outcome still ends the
// start in endStart unless these have changed by then.
void ModelServerMonitor::cancelRun() {
    if (startRun_) {
        startRun_->abandoned = true;
        startRun_->cancel->cancel("start given up");
    }
    startRun_.reset();
    parts_.starter->cancel();
}

// Begins a start and returns without waiting for it. The script runs in a job of parts_.work;
// progress and the outcome come back as posts to the main executor, where endStart finishes the
// start. A call that may not start returns silently, with the state unchanged.
void ModelServerMonitor::start(UIServerHost on) {
    if (starting_ || closed_ || !textURL_ || !canStart()) return;
    const auto script = parts_.scriptURL ? parts_.scriptURL() : std::nullopt;
    if (!script) return;
    // A start is accepted after a failure, while starting with retryHold_ set, or when down with
    // canStart. In other states, such as up, it is ignored.
    const bool mayStart =
        state_.asFailed() || (state_.asStarting() && retryHold_) || (state_.asDown() && state_.asDown()->canStart);
    if (!mayStart) return;

    // Cleared only after mayStart has read it; sooner, a held start would be refused.
    retryHold_ = false;
    starting_ = true;
    lastStartHost_ = on;
    ++startGeneration_;
    setState(UIModelServer::starting("Starting…"));

    auto run = std::make_shared<StartRun>();
    run->generation = startGeneration_;
    run->host = on;
    run->starter = parts_.starter;
    startRun_ = run;
    const double budget = startTimeoutFor(on);
    auto weak = weakSelf();
    auto main = parts_.main;
    // Runs off the main thread: it stores the line, works out the text from its arguments and
    // leaves the monitor's state to the post. There the weak reference is tested before any member
    // is read, because the monitor may be gone, and the generation drops text from an earlier
    // start.
    ScriptLineHandler onLine = [run, main, weak, this](const std::string& line, bool isError) {
        run->keep(line, isError);
        if (isError) return;
        std::string text = progress(line, run->host);
        if (text.empty()) return;
        main->post([weak, this, generation = run->generation, text = std::move(text)] {
            if (weak.expired() || !starting_ || startGeneration_ != generation) return;
            setState(UIModelServer::starting(text));
        });
    };
    parts_.work->start("start", [run, main, weak, this, script = *script, budget, onLine = std::move(onLine)] {
        // This value stands if the start was given up before the job began; the script is then not
        // run at all.
        ServerStartOutcome outcome = ServerStartOutcome::cancelled();
        if (!run->abandoned) {
            try {
                outcome = run->starter->run(script, run->host, budget, onLine, run->cancel);
            } catch (...) {
                // An exception must not leave the start hanging. As a nonzero exit it takes
                // endStart's failure branch; 127 is the code shells use for a command that was not
                // found.
                outcome = ServerStartOutcome::exited(127);
            }
        }
        // Posted on every path, since endStart is what clears starting_, and start() refuses new
        // starts until that is done.
        main->post([weak, this, run, outcome] {
            if (!weak.expired()) endStart(run, outcome);
        });
    });
}

void ModelServerMonitor::endStart(const std::shared_ptr<StartRun>& run, const ServerStartOutcome& outcome) {
    if (startGeneration_ != run->generation || !starting_) return;
    starting_ = false;
    startRun_.reset();
    if (outcome.isCancelled()) {
        setState(UIModelServer::down(canStart()));
    } else if (outcome.isTimedOut()) {
        setState(UIModelServer::failed(std::string(tooLongMessage)));
    } else if (outcome.asExited()->code == 0) {
        // Exit code 0 says that the script has finished, not that the server answers. The state
        // therefore goes to checking, a probe decides, and the notice waits for its result.
        setState(UIModelServer::checking());
        check();
        awaitUpNotice(0);
    } else {
        setState(UIModelServer::failed(failureMessage(run->output(), run->host)));
    }
}

// Looks for the up state after a successful start, one look per pause. slept counts the earlier
// pauses: it is 0 at first, and the look made with 99 is the hundredth and last. Waiting through
// work->after keeps the main thread free between looks.
void ModelServerMonitor::awaitUpNotice(int slept) {
    auto weak = weakSelf();
    // A pause cut short counts as a finished one.
    parts_.work->after(upNoticeGap, nullptr, [weak, this, slept](bool) {
        if (weak.expired() || closed_) return;
        if (state_.isUp()) {
            if (onNotice) onNotice(std::string(upNotice));
            return;
        }
        // With no probe under way there is no result to wait for, so the looks end early and
        // without a notice.
        if (!probing_ || slept + 1 >= upNoticeLooks) return;
        awaitUpNotice(slept + 1);
    });
}

// Turns one output line into the text shown while starting; on an empty result start() leaves the
// shown text as it is. The first check that fits wins. The line handler calls this off the main
// thread, so it must not read the monitor's state.
std::string ModelServerMonitor::progress(std::string_view rawLine, UIServerHost host) {
    static const Regex awsWaiting(R"(AWS has no machine of this size free right now; trying again \((\d+)\))");
    static const Regex runpodWaiting(R"(Runpod has no GPU of this kind free right now; trying again \((\d+)\))");
    const std::string line = Text::trimmed(rawLine);
    if (auto match = matchIn(awsWaiting, line)) return stillTrying("AWS has no machine free right now.", *match);
    if (auto match = matchIn(runpodWaiting, line)) return stillTrying("Runpod has no GPU free right now.", *match);
    // Pairs of a line's beginning and the text shown for it. They come before the "Starting "
    // check below, so a Runpod line keeps its own text even if "i-" occurs somewhere in it.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> early = {{
        {"Looking for a free GPU on Runpod", "Looking for a free GPU on Runpod…"},
        {"Starting a Runpod machine", "Starting a Runpod machine…"},
        {"Waiting for the Runpod machine to boot", "Waiting for the machine to start up…"},
        {"Downloading and loading the models",
         "Downloading and loading the models (about 10 minutes on a new machine)…"},
    }};
    for (const auto& [begins, shown] : early)
        if (line.starts_with(begins)) return std::string(shown);
    // EC2 instance ids begin with "i-"; the second form allows words before the id, as in
    // "Starting machine i-0abc".
    if (line.starts_with("Starting i-") || (line.starts_with("Starting ") && Text::contains(line, "i-")))
        return "Starting the machine…";
    if (line.starts_with("SSH now allowed")) return "Letting this Mac connect…";
    if (line.starts_with("Tunnel open")) return "Connected to the machine.";
    if (line.starts_with("Waiting for the models to load"))
        return host == UIServerHost::runpod ? "Waiting for the models to load…"
                                            : "Waiting for the models to load (a few minutes)…";
    if (line.starts_with("Waiting for the machine to finish stopping"))
        return "Waiting for the machine to finish stopping…";
    if (line.starts_with("Both models are ready")) return "Both models are ready.";
    return ScriptText::clean(line);
}

// Picks one sentence for a failed start. The order is the rule: missing jq, then the chosen host's
// own causes, then causes common to both hosts, then the last line of output. Where several
// phrases occur the earliest check wins, so place a new rule with regard to those it could
// overlap. No output gives "Starting failed."
std::string ModelServerMonitor::failureMessage(const std::optional<std::string>& given, UIServerHost host) {
    const std::string output = given.value_or("");
    const std::string lower = Text::asciiLowercased(output);
    const auto has = [&](std::string_view text) { return Text::contains(lower, Text::asciiLowercased(text)); };
    const auto first = [&](const std::initializer_list<Plain>& rules) -> std::optional<std::string> {
        for (const Plain& rule : rules)
            if (has(rule.text)) return std::string(rule.message);
        return std::nullopt;
    };

    static const Regex jqMissing(R"(\bjq: (command )?not found\b)", {.caseInsensitive = true});
    if (jqMissing.matches(output)) return "The jq tool is not installed.";

    if (host == UIServerHost::runpod) {
        // The capacity rule includes ". Try again later" because the waiting line reads "; trying
        // again (3)" at that place. A wait that happens to be the last output is thus not taken
        // for the final refusal.
        if (auto message = first({
                {"No Runpod API key found",
                 "Runpod isn't signed in on this Mac. Sign in with `runpod login` in Terminal, then press Start "
                 "server."},
                {"Runpod refused the API key",
                 "Runpod refused the API key. Sign in again with `runpod login` in Terminal, then press Start server."},
                {"Runpod account is out of credit",
                 "The Runpod account is out of credit. Add credit, then press Start server."},
                {"Runpod has no GPU of this kind free right now. Try again later",
                 "Runpod has no GPU free right now. Try again later."},
                {"Runpod did not accept the request for a machine", "Runpod did not accept the request for a machine."},
                {"The Runpod machine stopped before it was ready",
                 "The Runpod machine stopped before it was ready. Press Start server to try again."},
                {"The Runpod machine stopped while the models were loading",
                 "The Runpod machine stopped while the models were loading. Press Start server to try again."},
            }))
            return *message;
        static const Regex noBoot(R"(The Runpod machine did not boot in \d+ minutes)", {.caseInsensitive = true});
        if (auto match = matchIn(noBoot, output))
            return "The Runpod machine did not start up within " + digitsOf(*match) + " minutes.";
        if (has("Could not reach Runpod") || has("Could not resolve host"))
            return "This Mac is offline, or Runpod can't be reached.";
    } else {
        static const Regex awsMissing(R"(\baws: (command )?not found\b)", {.caseInsensitive = true});
        if (awsMissing.matches(output) || has("aws: No such file"))
            return "The AWS command-line tool is not installed.";
        if (auto message = first({
                {"AWS has no machine of this size free right now. Try again later",
                 "AWS has no GPU machine free right now. Try again later."},
                {"InsufficientInstanceCapacity", "AWS has no GPU machines free right now. Try again in a few minutes."},
            }))
            return *message;
        if (has("Could not connect to the endpoint URL") || has("Could not resolve host") ||
            has("Could not find this Mac's public address"))
            return "This Mac is offline, or AWS can't be reached.";
        static const Regex awsAuth(
            R"(\b(ExpiredToken|InvalidClientTokenId|AuthFailure|UnrecognizedClientException|SignatureDoesNotMatch)\b)",
            {.caseInsensitive = true});
        // headThenTail compares case as it stands, hence the lowercased text and lowercase
        // phrases; the session or profile name may stand between the two parts.
        if (awsAuth.matches(output) || has("Unable to locate credentials") ||
            headThenTail(lower, "the sso session ", " has expired") || has("Error loading SSO Token") ||
            headThenTail(lower, "the config profile (", ") could not be found"))
            return "AWS sign-in isn't working. Check `aws` in Terminal, then press Start server.";
    }

    // "No such file" alone could concern any file, so it counts only along with ".pem" or
    // "Identity file". They may stand on different lines, since has() searches the whole output.
    if (has("Permission denied (publickey)") || (has("No such file") && (has(".pem") || has("Identity file"))))
        return "The SSH key for the model server is missing or refused.";
    if (has("Could not reach the machine over SSH")) return "Could not connect to the model server machine over SSH.";
    static const Regex notUp(R"(did not come up in \d+ minutes)", {.caseInsensitive = true});
    if (auto match = matchIn(notUp, output)) return "The models did not start within " + digitsOf(*match) + " minutes.";
    static const Regex noMachine(R"(No \S+ machine found)", {.caseInsensitive = true});
    if (noMachine.matches(output))
        return ToviPlatform::AssistantName::named("@NAME@'s model server machine was not found.");

    std::string_view last;
    for (std::string_view line : splitAtLineEnds(output))
        if (!Text::trimmed(line).empty()) last = line;
    // The AWS head goes first, so that the sentence shows the reason after it and not the name of
    // the failed call.
    const std::string shown = ScriptText::clean(withoutAWSErrorHead(last));
    return shown.empty() ? "Starting failed." : "Starting failed. " + shown;
}

}  // namespace ToviKit
