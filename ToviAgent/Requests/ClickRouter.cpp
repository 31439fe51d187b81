/*
 * Asks a decision model whether a request is one left click and on which listed element, and turns
 * its answers into a route only if local checks agree. report drives it: eligibility and back-off
 * first, then candidates picks the elements to offer, ask builds the questions, and the call races
 * the time budget. decide then checks the answers against the same questions, keys and elements
 * that were offered. Doubt at any stage yields no route. The end of the quiet period is the state
 * that calls share, and lock_ guards it.
 */
#include "ToviAgent/Requests/ClickRouter.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "ToviAgent/Privacy/ControlPrivacy.h"
#include "ToviAgent/ScreenText/ObservationRenderer.h"
#include "ToviCore/Models/ServerAddress.h"
#include "ToviCore/Screen/ElementRoles.h"
#include "ToviPlatform/Net/HttpTransfer.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {
namespace Text = ToviPlatform::Text;
namespace Roles = ToviCore::ElementRoles;
using ToviCore::DecisionAnswer;
using ToviCore::DecisionOption;
using ToviCore::DecisionQuestion;
using ToviCore::LLMError;
using ToviCore::UIElementInfo;

namespace {

// Stands in for private text in what is sent to the model.
constexpr std::string_view mask = "\u2022\u2022\u2022\u2022";

bool isControlRole(const std::string& role) {
    static const std::set<std::string_view> roles{Roles::button,     Roles::link, Roles::checkBox,
                                                  Roles::menuItem,   Roles::tab,  Roles::switchButton,
                                                  Roles::radioButton};
    return roles.contains(role);
}

// What the decision call produced: answers on success, otherwise the kind of error. A missing
// Outcome, as opposed to one with an error, means the race ended without a result.
struct Outcome {
    std::optional<ToviCore::DecisionClient::Answers> answers;
    std::optional<LLMError::Kind> error;
};

bool equalWords(const std::vector<std::string>& a, const std::vector<std::string>& b) { return a == b; }

// Ignores order and extra words, so {draft, save, now} contains {save, draft}. An empty needles
// list is contained in anything.
bool containsAll(const std::vector<std::string>& haystack, const std::vector<std::string>& needles) {
    return std::all_of(needles.begin(), needles.end(), [&](const std::string& w) {
        return std::find(haystack.begin(), haystack.end(), w) != haystack.end();
    });
}

// Labels offered under the named question, used to tell whether an answer gave a probability for
// each of them. Empty if no question has that name or it is not a choice, and probability then
// skips its full-sum check.
std::vector<std::string> optionLabels(const std::vector<DecisionQuestion>& questions, std::string_view name) {
    for (const auto& q : questions) {
        if (q.name != name) continue;
        std::vector<std::string> out;
        if (auto choice = q.kind.asChoice())
            for (const auto& o : choice->options) out.push_back(o.label);
        return out;
    }
    return {};
}

}  // namespace

ClickRouter::ClickRouter(std::shared_ptr<ToviCore::DecisionClient> client, ClickRouterSettings settings,
                         const ToviCore::Clock& clock, ToviCore::Sleeper& sleeper, ToviCore::Waits::Spawn spawn)
    : client_(std::move(client)),
      settings_(settings),
      clock_(clock),
      sleeper_(sleeper),
      spawn_(spawn ? std::move(spawn) : ToviCore::Waits::onGroup(threads_)) {}

bool ClickRouter::acceptsServer(std::string_view address) { return ToviCore::ServerAddress::secureOrLocal(address); }

// Passes when the grammar accepts the request and its count of blank-separated words is within
// maxWords. That count includes "please", "on" and articles, which the grammar's own target limit
// leaves out.
bool ClickRouter::isEligible(std::string_view request) const {
    if (!ClickGrammar::request(request)) return false;
    std::size_t count = 0;
    bool inWord = false;
    for (char32_t c : Text::scalars(request)) {
        bool blank = Text::isWhiteSpace(c);
        if (!blank && !inWord) ++count;
        inWord = !blank;
    }
    // A negative setting counts as zero, since a direct cast to an unsigned type would turn it
    // into a huge limit.
    return count <= static_cast<std::size_t>(std::max(settings_.maxWords, 0));
}

// The quiet period ends at the stored instant itself: with quietUntil_ at 120, a clock at 119.9 is
// still backing off and one at 120 is not.
bool ClickRouter::backingOff() const {
    double now = clock_.now();
    std::lock_guard<std::mutex> guard(lock_);
    return quietUntil_ && now < *quietUntil_;
}

bool ClickRouter::shouldAsk(std::string_view request) const { return isEligible(request) && !backingOff(); }

std::string ClickRouter::optionText(const UIElementInfo& element) {
    // Masks a copy, so the caller's element keeps its real label and value for the later local
    // checks.
    UIElementInfo shown = element;
    shown.label = ControlPrivacy::masked(shown.label, mask);
    if (!shown.secure && !shown.value.empty() && ControlPrivacy::isSensitive(shown.value))
        shown.value = std::string(mask);
    return ObservationRenderer::optionLine(shown);
}

// Starts from an empty observation and copies in only what may be shown, so a field not copied
// here cannot reach the line.
std::string ClickRouter::header(const ToviCore::Observation& observation) {
    ToviCore::Observation shown;
    shown.app = observation.app;
    shown.windowTitle = ControlPrivacy::masked(observation.windowTitle, mask);
    // Only the page's origin leaves the machine: paths and queries may carry private values.
    if (observation.url && !observation.url->empty()) {
        auto parts = ToviPlatform::Http::splitURL(*observation.url);
        if (parts.scheme && !parts.host.empty()) shown.url = *parts.scheme + "://" + parts.host;
    }
    std::string line;
    ObservationRenderer::appendAppLine(line, shown);
    // Keeps the first line only, so the result adds a single line to the state. If there is no
    // line break, find gives npos and the whole text stays.
    return line.substr(0, line.find('\n'));
}

// Builds the state text, the two questions and the map that leads from an option key back to its
// element. decide looks the questions up by the names "kind" and "target" and tests for the labels
// "click" and "none", so a change to any of these must be made in both places.
ClickRouter::Asked ClickRouter::ask(const std::string& request, const ToviCore::Observation& observation,
                                    const std::vector<UIElementInfo>& candidates, bool exact) {
    Asked out;
    out.state = "Request: " + ObservationRenderer::clip(request, 300);
    // In exact mode the state holds just the clipped request; the window header is left out.
    if (!exact) out.state += "\n" + header(observation);
    std::vector<DecisionOption> kindOptions;
    if (exact)
        kindOptions = {{"click", "Exactly one click on a named visible control. A control name can itself be a verb."},
                       {"other",
                        "Anything else, including a question, a key, a modified click, multiple steps, "
                        "conditional or ambiguous instructions. If uncertain choose this."}};
    else
        kindOptions = {{"click",
                        "Yes: one single plain left click on one element does everything the request asks, with "
                        "nothing typed, chosen, pressed or checked before or after it."},
                       {"other",
                        "No, or unsure: it needs typing, a key press or keyboard shortcut, a click with Command, "
                        "Shift, Option or Control held, more than one step or click, a right click, double click, drag "
                        "or scroll, an answer about the screen, opening, quitting or switching apps, a menu or system "
                        "command, or no element of the window fits. When in doubt, choose this."}};
    std::vector<DecisionOption> targetOptions;
    for (const auto& element : candidates) {
        std::string key = "e" + std::to_string(element.id);
        targetOptions.push_back({key, optionText(element)});
        // An element with id 12 is offered as "e12". The map keeps the unmasked element, while the
        // option text beside it is masked.
        out.keys.emplace(key, element);
    }
    // "none" has no entry in keys, so it cannot resolve to an element.
    targetOptions.push_back({"none", "None of these elements."});
    out.questions.push_back(DecisionQuestion{
        "kind",
        exact ? "Classify the user's instruction, not the effect of a button. Does the user ask for a single ordinary "
                "left click on a named control?"
              : "Is the request completely done by exactly one single plain left click on one element of the "
                "frontmost window?",
        DecisionQuestion::Kind::choice(std::move(kindOptions))});
    out.questions.push_back(DecisionQuestion{
        "target",
        exact ? "Which visible control has the exact name requested for the click? Match the full label. Choose none "
                "if absent or ambiguous."
              : "Which element should be clicked to do the request? Each option is one element of the frontmost "
                "window. Choose none when no option fits.",
        DecisionQuestion::Kind::choice(std::move(targetOptions))});
    return out;
}

// Chooses the elements to offer. In the broad mode that is the full list, or nothing when it
// exceeds the cap. In exact mode it is each element sharing a word with the target, and exactly
// one of them must bear the target as its whole label. An empty optional means the fast path does
// not apply.
std::optional<std::vector<UIElementInfo>> ClickRouter::candidates(const ClickGrammar::Request& request,
                                                                  const ToviCore::Observation& observation) const {
    // With a cut-off list, another element of the same name could be absent, so a unique match
    // cannot be shown.
    if (observation.elementsTruncated) return std::nullopt;
    auto listed = ObservationRenderer::listedElements(observation);
    if (!settings_.exactControlsOnly) {
        std::size_t cap = static_cast<std::size_t>(std::clamp(settings_.maxCandidates, 0, 255));
        // Declines rather than shortening the list, because the element asked for might be among
        // those dropped.
        if (listed.size() > cap) return std::nullopt;
        std::vector<UIElementInfo> out;
        for (const auto* e : listed) out.push_back(*e);
        return out;
    }
    if (settings_.maxCandidates < 1) return std::nullopt;
    std::size_t cap = static_cast<std::size_t>(std::min(settings_.maxCandidates, 255));
    std::set<std::int64_t> seen;
    std::vector<UIElementInfo> out;
    const UIElementInfo* exact = nullptr;
    for (const auto* e : listed) {
        // Option keys are made from ids, so two elements with one id could not be told apart in
        // the answer.
        if (!seen.insert(e->id).second) return std::nullopt;
        auto labelWords = ClickGrammar::words(e->label);
        bool shares = std::any_of(labelWords.begin(), labelWords.end(), [&](const std::string& w) {
            return std::find(request.target.begin(), request.target.end(), w) != request.target.end();
        });
        // Elements without a common word are passed over before the checks below, so a secure
        // field elsewhere in the window does not block the route.
        if (!shares) continue;
        // From here on, one unsuitable element that shares a word ends the whole attempt instead
        // of being skipped. Leaving it out would hide a possible rival from the model.
        if (out.size() >= cap || e->secure) return std::nullopt;
        if (e->label.size() > 1024) return std::nullopt;
        if (ControlPrivacy::isSensitive(e->label)) return std::nullopt;
        if (ControlPrivacy::repeatsValue(e->label, e->value)) return std::nullopt;
        out.push_back(*e);
        // For "click save draft", a control labelled "Save" is offered as a near match, but only
        // "Save draft" counts as exact. A second exact match, or a disabled one, gives up.
        if (equalWords(labelWords, request.target)) {
            if (exact || !e->enabled) return std::nullopt;
            exact = e;
        }
    }
    if (!exact) return std::nullopt;
    const std::string& role = exact->role;
    if (!isControlRole(role)) return std::nullopt;
    // The spoken kind must equal the role string itself; a request without a kind accepts any of
    // the control roles.
    if (request.kind && *request.kind != role) return std::nullopt;
    return out;
}

// Returns the probability of the chosen label if the numbers given with the answer are consistent,
// otherwise nothing. An answer without a table of probabilities is judged on its own value alone.
std::optional<double> ClickRouter::probability(const DecisionAnswer& answer, const std::vector<std::string>& labels) {
    auto p = answer.choiceProbability();
    // Written as a negated range test so that NaN, for which each comparison is false, is refused
    // too. The loop below does the same.
    if (!p || !(*p >= 0 && *p <= 1)) return std::nullopt;
    double sum = 0, largest = 0;
    for (const auto& [label, value] : answer.probabilities) {
        if (!(value >= 0 && value <= 1)) return std::nullopt;
        sum += value;
        largest = std::max(largest, value);
    }
    if (!answer.probabilities.empty()) {
        // The choice must be at least as likely as each listed label, and the sum may exceed 1 by
        // no more than 0.05 for rounding.
        if (*p < largest || sum > 1.05) return std::nullopt;
    }
    bool everyLabel = !labels.empty() && std::all_of(labels.begin(), labels.end(), [&](const std::string& l) {
        return answer.probabilities.contains(l);
    });
    // A sum that is too low counts only if each offered label has a value. With click 0.8 and
    // other 0.1 the sum is 0.9 and the answer is refused; with click 0.8 alone the missing share
    // may belong to other, so it passes.
    if (everyLabel && std::fabs(sum - 1) > 0.05) return std::nullopt;
    return p;
}

// Checks the model's pick against the request's own words. The label must contain each target
// word, and if several usable elements do, the pick must be the single one whose label is exactly
// the target. For target {save} with "Save" and "Save as" on offer, only "Save" passes.
bool ClickRouter::grounded(const UIElementInfo& chosen, const ClickGrammar::Request& request,
                           const std::vector<UIElementInfo>& among) {
    auto chosenWords = ClickGrammar::words(chosen.label);
    if (!containsAll(chosenWords, request.target)) return false;
    std::vector<const UIElementInfo*> matching;
    for (const auto& e : among)
        if (e.enabled && !e.secure && containsAll(ClickGrammar::words(e.label), request.target)) matching.push_back(&e);
    if (matching.size() < 2) return true;
    const UIElementInfo* exact = nullptr;
    for (const auto* e : matching) {
        if (ClickGrammar::words(e->label) != request.target) continue;
        // Two elements with the same exact name leave no way to tell which was meant.
        if (exact) return false;
        exact = e;
    }
    return exact && *exact == chosen;
}

// Applies the tests in turn and gives up at the first that fails: kind, its threshold, target, its
// threshold, then the match with the request's words. Both probabilities must reach their own
// thresholds; a high one does not make up for a low one.
std::optional<ClickRoute> ClickRouter::decide(const Answers& answers, const std::vector<DecisionQuestion>& questions,
                                              const std::map<std::string, UIElementInfo>& keys,
                                              const ClickGrammar::Request& request,
                                              const std::vector<UIElementInfo>& elements,
                                              const ClickRouterSettings& settings) {
    auto kind = answers.find("kind");
    if (kind == answers.end() || kind->second.choice != "click") return std::nullopt;
    auto pKind = probability(kind->second, optionLabels(questions, "kind"));
    if (!pKind || *pKind < settings.kindThreshold) return std::nullopt;
    auto target = answers.find("target");
    if (target == answers.end() || !target->second.choice || *target->second.choice == "none") return std::nullopt;
    auto chosen = keys.find(*target->second.choice);
    // A key that was not offered is refused, so the model cannot name an element outside the list.
    if (chosen == keys.end()) return std::nullopt;
    const UIElementInfo& element = chosen->second;
    if (!element.enabled || element.secure) return std::nullopt;
    auto pTarget = probability(target->second, optionLabels(questions, "target"));
    if (!pTarget || *pTarget < settings.targetThreshold) return std::nullopt;
    if (settings.exactControlsOnly && ClickGrammar::words(element.label) != request.target) return std::nullopt;
    if (!grounded(element, request, elements)) return std::nullopt;
    return ClickRoute{element.id, element.label, *pKind, *pTarget};
}

// asked in the result tells whether the decision call was started: the early returns give false,
// and each later one gives true, even without a route.
ClickRouter::Report ClickRouter::report(const std::string& request, const ToviCore::Observation& observation,
                                        const ToviCore::CancelToken* cancel) {
    if (!isEligible(request) || backingOff()) return Report{std::nullopt, false};
    auto parsed = ClickGrammar::request(request);
    if (!parsed) return Report{std::nullopt, false};
    auto offered = candidates(*parsed, observation);
    if (!offered || offered->empty()) return Report{std::nullopt, false};
    Asked asked = ask(request, observation, *offered, settings_.exactControlsOnly);

    const double budget = std::max(settings_.budgetMS, 1.0);
    // The same budget limits the call itself and, below, the race around it. The floor of 1 ms
    // keeps a zero or negative setting from reaching either.
    const auto timeoutMS = static_cast<std::int64_t>(budget);
    // Captures copies and a shared client, not references to this frame, because the call may
    // still be running after the race has given up and report has returned.
    ToviCore::Waits::Job<Outcome> call = [client = client_, state = asked.state, questions = asked.questions,
                                          timeoutMS](const ToviCore::CancelToken& race) -> std::optional<Outcome> {
        // The race's token ends the call: after a time-out, a result or the caller's cancellation.
        auto token = ToviCore::CancelToken::make();
        // Passes the end of the race on to the call through a token of its own. The handler is
        // removed once the call is done.
        auto key = race.addHandler([token] { token->cancel("the click route is over"); });
        Outcome out;
        try {
            out.answers = client->decide(state, questions, std::chrono::milliseconds(timeoutMS), token);
        } catch (const LLMError& e) {
            out.error = e.kind;
        } catch (...) {
            // Anything else thrown becomes a bad reply, so no exception leaves the job, and the
            // router does not back off for it.
            out.error = LLMError::Kind::badReply;
        }
        race.removeHandler(key);
        return out;
    };
    std::vector<ToviCore::Waits::Job<Outcome>> jobs{std::move(call)};
    // The race takes seconds, so a budget of 700 ms is passed as 0.7.
    auto outcome = ToviCore::Waits::first<Outcome>(std::move(jobs), budget / 1000.0, clock_, sleeper_, cancel, spawn_);

    // Tested before the time-out case, since a cancelled race may also lack an outcome and the
    // caller's own cancellation must not start a quiet period.
    if (cancel && cancel->isCancelled()) return Report{std::nullopt, true};
    if (!outcome || !outcome->answers) {
        // Only a missing result or a network error starts the quiet period. Other errors show that
        // the server could be reached, so the next request may ask again.
        bool timedOut = !outcome || outcome->error == LLMError::Kind::network;
        if (timedOut) {
            double until = clock_.now() + settings_.backoffSeconds;
            std::lock_guard<std::mutex> guard(lock_);
            quietUntil_ = until;
        }
        return Report{std::nullopt, true};
    }
    // Grounding uses the offered elements, the same set the model chose from, and not the whole
    // observation.
    return Report{decide(*outcome->answers, asked.questions, asked.keys, *parsed, *offered, settings_), true};
}

}  // namespace ToviAgent
