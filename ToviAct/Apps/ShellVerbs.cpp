// The shell and AppleScript verbs: the text run once, unchanged, as a child
// process (the safety gate has judged it before the dispatch gets here),
// and the one wording of a child's outcome for the model.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "ToviAct/Apps/HomeFolders.h"
#include "ToviAct/Apps/Subprocess.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/TextCap.h"
#include "ToviPlatform/Desktop/SystemPrograms.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/AssistantName.h"

namespace ToviAct {

namespace {

using R = ToviCore::ActionResult;
using A = ToviCore::Action;

constexpr double defaultShellTimeout = 20;
constexpr double longestShellTimeout = 24 * 60 * 60;

// Line breaks as the platform counts them: LF, VT, FF, CR, NEL, LS, PS.
std::string_view trimLineBreaks(std::string_view text) {
    constexpr std::string_view breaks[] = {"\n", "\v", "\f", "\r", "\u0085", "\u2028", "\u2029"};
    for (bool cut = true; cut && !text.empty();) {
        cut = false;
        for (auto b : breaks) {
            if (text.starts_with(b)) {
                text.remove_prefix(b.size());
                cut = true;
            }
            if (text.ends_with(b)) {
                text.remove_suffix(b.size());
                cut = true;
            }
        }
    }
    return text;
}

const std::string automationSentence = ToviPlatform::AssistantName::named(
    ". @NAME@ needs Automation permission for that app (System Settings > Privacy & Security > Automation)");

}  // namespace

ChildRuns& MacActuator::childRuns() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!childRuns_) childRuns_ = std::make_shared<ChildRuns>(time_);
    return *childRuns_;
}

double MacActuator::shellTimeout() const {
    const double seconds = settings().shellTimeout;
    if (!std::isfinite(seconds) || !(seconds > 0)) return defaultShellTimeout;
    return std::min(seconds, longestShellTimeout);
}

R MacActuator::result(const SubprocessResult& run, std::string_view via, double timeout) {
    const std::string output = TextCap::cap(trimLineBreaks(run.output), shellOutputCap);
    std::string message;
    if (run.cancelled) {
        message = "stopped";
    } else if (run.timedOut) {
        // Held to a day, so the whole seconds always fit.
        const double seconds = std::isfinite(timeout) ? std::clamp(timeout, 0.0, longestShellTimeout) : 0;
        message = "timed out after " + std::to_string(static_cast<long long>(seconds)) + " s and was stopped";
    } else {
        message = "exit " + std::to_string(run.status);
    }
    const bool ok = !run.cancelled && !run.timedOut && run.status == 0;
    return R{.ok = ok, .via = std::string(via), .message = message, .output = output};
}

R MacActuator::shell(const A::Shell& act, const Acting& acting) {
    const auto run = childRuns().run({.program = "/bin/zsh",
                                      .arguments = {"-lc", act.command},
                                      .cwd = HomeFolders::home(),
                                      .env = Subprocess::minimalEnvironment(),
                                      .timeout = shellTimeout(),
                                      .cancel = acting.context.cancel});
    return result(run, "shell", shellTimeout());
}

R MacActuator::appleScript(const A::AppleScript& act, const Acting& acting) {
    const auto run = childRuns().run({.program = std::string(ToviPlatform::SystemProgram::osascript),
                                      .arguments = {"-e", act.source},
                                      .env = Subprocess::minimalEnvironment(),
                                      .timeout = shellTimeout(),
                                      .cancel = acting.context.cancel});
    R answer = result(run, "applescript", shellTimeout());
    if (!answer.ok && (run.output.find("-1743") != std::string::npos ||
                       ToviPlatform::Text::containsFolded(run.output, "not allowed")))
        answer.message += automationSentence;
    return answer;
}

}  // namespace ToviAct
