// libFuzzer target: a task record whose request, reply, step summaries,
// messages, details and notes are arbitrary text (the model's and the
// person's words), redacted for the history. Whatever comes in, what comes
// out is well-formed UTF-8, steps outside the kept kinds carry only fixed
// wording, kept notes are at most 80 characters, and an opened target is
// a short name, a URL's scheme and host, a path's last component or "a link".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAgent/Prompt/FailureDetail.h"
#include "ToviKit/History/HistoryRedaction.h"
#include "ToviPlatform/Text/Text.h"

namespace {

namespace Text = ToviPlatform::Text;
namespace Redaction = ToviKit::HistoryRedaction;

void check(bool ok) {
    if (!ok) std::abort();
}

// The input cut at each 0x01 byte.
std::vector<std::string> pieces(std::string_view data) {
    std::vector<std::string> out;
    for (auto piece : Text::components(data, "\x01")) out.push_back(std::move(piece));
    return out;
}

const std::vector<std::string>& actions() {
    static const std::vector<std::string> names{"type", "set_value", "shell",         "applescript", "say",
                                                "ask",  "remember",  "camera",        "capture",     "record",
                                                "rule", "write",     "switch_window", "done",        "rule_fired",
                                                "open", "click",     "key",           "read",        "watch"};
    return names;
}

void checkTarget(const std::string& shown) {
    check(Text::isValidUTF8(shown));
    if (shown == "a link" || shown.starts_with("…/") || Text::contains(shown, "://")) return;
    check(Text::clusterCount(shown) < 61 && !Text::contains(shown, "?"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const auto parts = pieces(all.substr(1));
    auto part = [&](std::size_t i) { return i < parts.size() ? parts[i] : std::string(); };

    checkTarget(Redaction::target(all));

    ToviAgent::TaskRecord record{.text = part(0), .kind = (data[0] & 1) ? "reflex" : "model", .reply = part(1)};
    record.timings.modelCalls = (data[0] >> 1) & 1;
    for (std::size_t i = 2; i + 1 < parts.size(); i += 2) {
        const std::string& action = actions()[(data[0] + i) % actions().size()];
        record.steps.push_back(ToviAgent::StepRecord{.index = static_cast<std::int64_t>(i / 2),
                                                     .action = action,
                                                     .summary = parts[i],
                                                     .ok = ((data[0] >> 2) & 1) != 0,
                                                     .message = parts[i + 1],
                                                     .detail = parts[i + 1],
                                                     .note = parts[i]});
    }
    const auto redacted = Redaction::redact(record);
    check(redacted.steps.size() == record.steps.size());
    for (const auto& step : redacted.steps) {
        const bool kept = ToviAgent::FailureDetail::keptKinds().contains(step.action);
        if (kept) {
            check(!step.note || Text::clusterCount(*step.note) <= 80);
            continue;
        }
        check(!step.detail && !step.note);
        check(Redaction::message(step) == step.message);
        if (step.action == "open" && step.summary.starts_with("Open ")) checkTarget(step.summary.substr(5));
    }
    if (Redaction::isDictation(record)) check(redacted.text == "Type text" && !redacted.unused);
    return 0;
}
