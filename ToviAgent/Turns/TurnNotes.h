#pragma once
// The fixed results, sentences and small judgements of one call of the
// model's computer tool: the results a call ends with, the round note kept
// on a call's first step, the closing checks of a reply, the failure streak,
// the notes on stale, stalled, scrolling and wandering work, and the framing
// of a step's output. Pure functions of their arguments, except the few that
// read or write a task's fields under its lock.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAgent/Prompt/FinalText.h"
#include "ToviAgent/Task/TaskContext.h"
#include "ToviCore/Actions/Action.h"
#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent::TurnNotes {

// --- Results and the round note -------------------------------------------------

[[nodiscard]] const ToviCore::ToolResult& stoppedResult();
[[nodiscard]] const ToviCore::ToolResult& doneResult();
[[nodiscard]] const ToviCore::ToolResult& heldResult();
[[nodiscard]] const ToviCore::ToolResult& unansweredResult();
// The verbs whose payload is free text ("type", "shell", "say", …), by their names.
[[nodiscard]] const std::set<std::string, std::less<>>& freeTextKinds();
// The call's "note", trimmed and cut to 80 characters; none when absent, not a text, or the stream goes on.
[[nodiscard]] std::optional<std::string> roundNote(const ToviCore::ToolCall& call);
// "I stopped: <the person's wording>." when that wording is clean, else the fixed sentence.
[[nodiscard]] std::string repeatedFailure(const std::optional<std::string>& personWording);
// " (switch_window 3)" for a window number, else none.
[[nodiscard]] std::optional<std::string> windowHint(std::optional<std::int64_t> number);

// The bytes of the pictures among the parts; a picture carried by a tool result counts nothing.
[[nodiscard]] std::int64_t imageBytes(const std::vector<ToviCore::LLMPart>& parts);

// "I stopped after 2 hours without finishing." for 7200 s.
[[nodiscard]] std::string timeCeilingMessage(double seconds);
// The push-back for a closing text that reads as if more is left, asks to go on or to try again; none for an ending.
[[nodiscard]] std::optional<std::string> closingPushback(const FinalText::Reading& reading);

// --- Ending checks ------------------------------------------------------------------

// Counts a failure with its key; true once the same key failed three times in a row.
bool noteFailure(TaskContext& task, const std::string& key);
[[nodiscard]] bool mayEndSilently(const TaskContext& task);
struct Refused {
    std::string what;
    std::string why;
};
// The closing reply, led by what was not done when the last refusal is not owned up to.
[[nodiscard]] std::string truthfulEnding(const std::string& reply, const std::vector<Refused>& refusals,
                                         bool didOtherwise);
[[nodiscard]] std::string notYetNote(bool compact);
[[nodiscard]] bool sameReply(std::string_view a, std::string_view b);
[[nodiscard]] bool endingNeedsCheck(const TaskContext& task);
[[nodiscard]] std::string nothingChangedNote(const std::string& reply);
// The held step as the question to the person words it ("quit Mail", "set the volume to 34%").
[[nodiscard]] std::string heldWords(const ToviCore::Action& action, const ToviCore::Observation* look);
// The questions that end a task by holding a step or after an unanswered question.
[[nodiscard]] std::string heldQuestion(const ToviCore::Action& action, const ToviCore::Observation* look);
[[nodiscard]] std::string unansweredQuestion(std::string_view question);

// --- Stall and progress notes --------------------------------------------------------

// The two looks show the same app (process), window title and address.
[[nodiscard]] bool samePlace(const ToviCore::Observation& a, const ToviCore::Observation& b);
[[nodiscard]] bool effectUnseen(const ToviCore::Observation& before, const ToviCore::Observation& after,
                                const std::set<std::int64_t>& touched);
[[nodiscard]] bool listingShowsEffect(const ToviCore::Observation& before, const ToviCore::Observation& after,
                                      const std::set<std::int64_t>& touched);
[[nodiscard]] bool flipFlop(bool changed, const std::string& key, std::optional<std::uint64_t> print,
                            const std::optional<std::vector<std::uint8_t>>& thumb,
                            const std::optional<std::string>& lastKey, const std::optional<FlipBase>& base);
// The way of a batch that only scrolled ("down", "up", "right", "left"), or none.
[[nodiscard]] std::optional<std::string> scrollWay(const std::vector<ToviCore::Action>& actions, bool ok);
[[nodiscard]] std::string scrollNote(std::int64_t n);
[[nodiscard]] bool wandering(std::int64_t calls, std::optional<std::int64_t> lastNoted,
                             const std::vector<std::set<std::string>>& recent);
[[nodiscard]] std::string stallNote(std::int64_t n, bool mayLook, bool backAndForth);

// --- Guard and effect notes -----------------------------------------------------------

[[nodiscard]] std::string staleNote(const ToviCore::Action& action, bool planAhead);
[[nodiscard]] bool hasTextArea(const ToviCore::Observation* look);
[[nodiscard]] std::string dropCheckNote(const ToviCore::ScreenWindow& window);

// Draws uniformly from 0 to n - 1.
using Draw = std::function<std::uint32_t(std::uint32_t n)>;
// The system's random source.
[[nodiscard]] Draw systemDraw();
inline constexpr std::string_view fenceAlphabet = "abcdefghjkmnpqrstuvwxyz23456789";
// Five characters of the fence alphabet, drawn again while the text holds them.
[[nodiscard]] std::string fenceTag(std::string_view text, const Draw& draw = systemDraw());
// The output of step `num` fenced for the model, cut to `cap` characters.
[[nodiscard]] std::string cappedOutput(std::int64_t num, const ToviCore::Action& action, const std::string& output,
                                       std::int64_t cap, const Draw& draw = systemDraw());

}  // namespace ToviAgent::TurnNotes
