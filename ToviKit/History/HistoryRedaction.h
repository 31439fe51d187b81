#pragma once
// The history's form of a finished task: enough to recognise it (the kinds
// of steps, whether they worked, where the agent clicked, which site it
// opened), without typed or dictated text, notes, commands, scripts,
// document contents, spoken answers or long addresses.
#include <optional>
#include <string>
#include <string_view>

#include "ToviAgent/Privacy/ControlPrivacy.h"
#include "ToviAgent/Records/TaskRecords.h"

namespace ToviKit::HistoryRedaction {

// What stands in the record for a secret its request stated.
inline constexpr std::string_view secretMask = ToviAgent::ControlPrivacy::hiddenMark;
// The record with every secret its request states ("my password is …", a
// PIN, passcode or code) replaced by secretMask in the request and wherever
// else it stands (reply, unused words, steps), and every card number there
// kept as its last four digits after secretMask
// (ToviAgent::ControlPrivacy::withCardNumbersMasked); nothing else changes.
// Kept in every store, whether or not typed text is kept.
[[nodiscard]] ToviAgent::TaskRecord withoutSecrets(const ToviAgent::TaskRecord& record);
// The record without its secrets (withoutSecrets) and with every step redacted; a dictation's text, unused words and
// their note dropped; a window switch made without the model answered plainly.
[[nodiscard]] ToviAgent::TaskRecord redact(const ToviAgent::TaskRecord& record);
// The step with fixed wording for every action outside the kept kinds
// (ToviAgent::FailureDetail::keptKinds), whose details are cleaned and notes cut.
[[nodiscard]] ToviAgent::StepRecord step(const ToviAgent::StepRecord& step);
// The summary a step of this action keeps.
[[nodiscard]] std::string summary(std::string_view summary, std::string_view action);
// The fixed message for the step's action and outcome; none for a kept kind.
[[nodiscard]] std::optional<std::string> message(const ToviAgent::StepRecord& step);
// What an opened text is shown as: a web address as its scheme and host,
// a path as its last component, a short name as itself, else "a link".
[[nodiscard]] std::string target(std::string_view text);
// Whether the task typed the person's own words: a reflex that typed, or a
// request whose command word is "type" or "dictate".
[[nodiscard]] bool isDictation(const ToviAgent::TaskRecord& record);

}  // namespace ToviKit::HistoryRedaction
