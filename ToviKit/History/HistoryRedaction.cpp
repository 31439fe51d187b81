#include "ToviKit/History/HistoryRedaction.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "ToviAgent/Privacy/ControlPrivacy.h"
#include "ToviAgent/Prompt/FailureDetail.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviReflex/Text/Addresses.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit::HistoryRedaction {

namespace {

namespace Text = ToviPlatform::Text;
using ToviAgent::StepRecord;
using ToviAgent::TaskRecord;

constexpr std::string_view ellipsis = "…";
// The longest note a kept step keeps whole, in characters.
constexpr std::size_t maxNote = 80;
// An opened name this long, in characters, is shown as "a link".
constexpr std::size_t longTarget = 61;

bool kept(std::string_view action) { return ToviAgent::FailureDetail::keptKinds().contains(std::string(action)); }

struct SchemeHost {
    std::string scheme;
    std::string host;
};

// The scheme (as written) and host of a text that reads as a URL with both;
// none when the text has white space or control characters anywhere.
std::optional<SchemeHost> schemeAndHost(const std::string& text) {
    if (!Text::contains(text, "://")) return std::nullopt;
    const auto url = ToviReflex::Addresses::parsedURL(text);
    if (!url || url->host.empty()) return std::nullopt;
    for (char32_t c : Text::scalars(text))
        if (Text::inSet(c, Text::CharSet::whitespacesAndNewlines) || Text::isControl(c)) return std::nullopt;
    return SchemeHost{text.substr(0, text.find(':')), url->host};
}

// The part after the last slash, trailing slashes ignored; "/" for a root.
std::string_view lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return path;
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool hasLineBreak(std::string_view text) {
    const auto all = Text::scalars(text);
    return std::any_of(all.begin(), all.end(), [](char32_t c) { return Text::isNewline(c); });
}

// The word the request is addressed with: an answer name, with or without a comma.
bool addressedTo(std::string_view word) {
    if (word.ends_with(',')) word.remove_suffix(1);
    return ToviCore::AssistantName::isAnswerName(word);
}

}  // namespace

std::string target(std::string_view text) {
    const std::string trimmed = Text::trimmed(text);
    if (const auto url = schemeAndHost(trimmed)) {
        std::string shown = url->scheme + "://" + url->host;
        const std::size_t parts = Text::clusterCount(url->scheme) + 3 + Text::clusterCount(url->host);
        if (Text::clusterCount(trimmed) > parts) shown += std::string("/") + std::string(ellipsis);
        return shown;
    }
    if (trimmed.starts_with('/') || trimmed.starts_with('~') || trimmed.starts_with("file:"))
        return std::string(ellipsis) + "/" + std::string(lastComponent(trimmed));
    if (Text::contains(trimmed, "://") || Text::contains(trimmed, "?") || hasLineBreak(trimmed) ||
        Text::clusterCount(trimmed) >= longTarget)
        return "a link";
    return trimmed;
}

std::string summary(std::string_view summary, std::string_view action) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> fixed{{
        {"type", "Type text"},
        {"set_value", "Set a value"},
        {"shell", "Run shell command"},
        {"applescript", "Run AppleScript"},
        {"say", "Say something"},
        {"ask", "Ask a question"},
        {"remember", "Remember a note"},
        {"camera", "Look through the camera"},
        {"capture", "Capture part of the screen"},
        {"record", "Record the screen"},
        {"write", "Wrote a document"},
        {"switch_window", "Switch window"},
        {"done", "Done"},
    }};
    for (const auto& [name, text] : fixed)
        if (name == action) return std::string(text);
    if (action == "rule") return summary.starts_with("Remove") ? "Removed a rule" : "Set a rule";
    if (action == "rule_fired") {
        const bool fromRule = summary.starts_with("Started by your ") && summary.ends_with("(a standing rule)") &&
                              Text::clusterCount(summary) <= 59;
        return fromRule ? std::string(summary) : "Started by a standing rule";
    }
    if (action == "open") return summary.starts_with("Open ") ? "Open " + target(summary.substr(5)) : "Open";
    if (kept(action)) return std::string(summary);
    return "Step";
}

std::optional<std::string> message(const StepRecord& step) {
    const std::string_view action = step.action;
    auto either = [&](std::string_view worked, std::string_view failed) {
        return std::string(step.ok ? worked : failed);
    };
    if (action == "type") return either("typed text", "typing did not work");
    if (action == "write") return either("wrote the document", "writing the document did not work");
    if (action == "set_value") return either("set a value", "setting the value did not work");
    if (action == "shell" || action == "applescript") return either("ran a command", "the command did not work");
    if (kept(action)) return std::nullopt;
    return either("ok", "did not work");
}

StepRecord step(const StepRecord& original) {
    StepRecord out = original;
    const bool keptKind = kept(original.action);
    out.summary = summary(original.summary, original.action);
    if (auto fixed = message(original)) {
        out.message = std::move(*fixed);
        out.detail.reset();
    } else if (keptKind && original.detail) {
        out.detail = ToviAgent::FailureDetail::sanitize(*original.detail);
    } else {
        out.detail.reset();
    }
    if (!keptKind)
        out.note.reset();
    else if (out.note && Text::clusterCount(*out.note) > maxNote)
        out.note = Text::prefix(*out.note, maxNote - 1) + std::string(ellipsis);
    return out;
}

bool isDictation(const TaskRecord& record) {
    if (record.kind == "reflex" &&
        std::any_of(record.steps.begin(), record.steps.end(), [](const StepRecord& s) { return s.action == "type"; }))
        return true;
    std::vector<std::string> words;
    for (auto& piece : Text::components(Text::lowercased(Text::trimmed(record.text)), " "))
        if (!piece.empty()) words.push_back(std::move(piece));
    if (words.empty()) return false;
    std::size_t command = 0;
    if (addressedTo(words[0])) {
        if (words.size() < 2) return false;
        command = 1;
    }
    const std::string bare = Text::trimmed(words[command], Text::CharSet::punctuation);
    return bare == "type" || bare == "dictate" || bare == "type:";
}

TaskRecord withoutSecrets(const TaskRecord& record) {
    namespace Privacy = ToviAgent::ControlPrivacy;
    // A value of one or two characters is replaced only where the request states it.
    std::vector<std::string> secrets;
    for (auto& secret : Privacy::statedSecrets(record.text))
        if (secret.size() >= 3) secrets.push_back(std::move(secret));
    // The secrets whole first: a card-like one keeps none of its digits.
    auto hide = [&](std::string& text) {
        for (const std::string& secret : secrets)
            for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
                text.replace(at, secret.size(), secretMask);
                at += secretMask.size();
            }
        text = Privacy::withCardNumbersMasked(text, secretMask);
    };
    TaskRecord out = record;
    out.text = Privacy::withCardNumbersMasked(Privacy::withoutStatedSecrets(record.text, secretMask), secretMask);
    hide(out.reply);
    if (out.error) hide(*out.error);
    for (auto* list : {&out.unused, &out.unsure})
        if (*list)
            for (std::string& word : **list) hide(word);
    for (StepRecord& s : out.steps) {
        hide(s.summary);
        hide(s.message);
        if (s.detail) hide(*s.detail);
        if (s.note) hide(*s.note);
    }
    return out;
}

TaskRecord redact(const TaskRecord& original) {
    const TaskRecord record = withoutSecrets(original);
    TaskRecord out = record;
    for (auto& s : out.steps) s = step(s);
    if (isDictation(record)) {
        out.text = "Type text";
        out.reply = record.replyWithoutUnusedNote();
        out.unused.reset();
        out.unsure.reset();
    }
    if (record.timings.modelCalls == 0 && record.steps.size() == 1 && record.steps[0].action == "switch_window")
        out.reply = "Switched window.";
    return out;
}

}  // namespace ToviKit::HistoryRedaction
