#pragma once
// How a later clause of a request takes back or puts off what came before
// it: "actually no, keep them", "scratch that", "at 5pm", "do it tomorrow".
// Words are the lower-case label words of one clause.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ToviReflex::IntentWithdrawals {

using Words = std::vector<std::string>;

enum class Retraction {
    // The clause says something of its own.
    none,
    // Only fillers ("actually", "oh"): it neither takes back nor corrects.
    filler,
    // "no", "wait", "stop": takes back what came before unless a correction
    // follows it in the same line ("no, the new ones").
    opener,
    // "never mind", "scratch that", "don't do it": takes back everything.
    firm,
    // "keep them", "leave it": takes back deleting and force quitting.
    keep,
};

[[nodiscard]] Retraction retraction(const Words& clause);

// A word that reads as a clock time: "5pm", "11am".
[[nodiscard]] bool clockTime(std::string_view word);
// The words at `at` set the time of an act: "tomorrow", "later", "at 5", "at
// noon", "5pm", "5 pm", "on friday", "in an hour"; not when they describe a
// thing ("the agenda for tomorrow", "the 5pm notes").
[[nodiscard]] bool setsATime(const Words& words, std::size_t at);
// Some words from `from` on set a time, before the words of a message start
// ("saying", "that", "about"; articles and "to" name objects and recipients).
[[nodiscard]] bool setsATimeBeforeContent(const Words& words, std::size_t from);
// The words at `at` open a condition the agent cannot settle by its own
// steps: "if she replies", "when he's back", "if any", "unless Bob objects",
// "as soon as she answers". Its own readiness or ability is no such
// condition ("if you can", "when you're done", "once it's saved", "after
// that"), nor is "even if", "once more" or "ask if".
[[nodiscard]] bool outsideConditionAt(const Words& words, std::size_t at);
// Some words from `from` on open such a condition before the words of a
// message start.
[[nodiscard]] bool outsideConditionBeforeContent(const Words& words, std::size_t from);
// The clause is nothing but such a condition, on the acts before it: "if
// any", "but only if she replies".
[[nodiscard]] bool onlyOutsideCondition(const Words& clause);
// The clause does nothing but put off what came before it: "at 5pm",
// "tomorrow", "do it later", "wait until friday", "not until then", "in an hour".
[[nodiscard]] bool onlyPutsOff(const Words& clause);

}  // namespace ToviReflex::IntentWithdrawals
