#pragma once
// Whether the person's words name the app of a quit, force quit, hide or
// relaunch step: named outright, pointed at in front ("quit this app"),
// swept up by "quit all apps" and not excepted, with corrections honoured.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Screen/Observation.h"

namespace ToviReflex::AppTarget {

using Words = std::vector<std::string>;

struct Clause {
    std::optional<std::string> verb;
    std::optional<std::string> tail;
    Words object;
    Words line;
    bool afterBut = false;
    bool operator==(const Clause&) const = default;
};

struct Every {
    bool every = false;
    std::vector<Words> except;
    bool others = false;
};

[[nodiscard]] bool isMeant(std::string_view app, std::string_view words, const std::optional<ToviCore::AppInfo>& front);

[[nodiscard]] Words tokens(std::string_view text);
[[nodiscard]] Words core(std::string_view app);
[[nodiscard]] std::optional<std::vector<std::string>> aliases(std::string_view name);
[[nodiscard]] std::set<std::string> forms(std::string_view app);
[[nodiscard]] bool same(std::string_view a, std::string_view b);
[[nodiscard]] bool isName(const Words& words, std::string_view app);
[[nodiscard]] std::vector<Clause> clauses(std::string_view text);
[[nodiscard]] Words bareObject(const Words& words);
[[nodiscard]] bool meansTheThing(const Clause& clause, const Words& bare);
[[nodiscard]] bool named(std::string_view app, std::string_view text);
[[nodiscard]] bool pointsAtFront(std::string_view text);
[[nodiscard]] bool saysTheBrowser(std::string_view text);
[[nodiscard]] Every everyApp(std::string_view text);
[[nodiscard]] bool contains(const Words& words, const Words& run);
[[nodiscard]] bool mentioned(std::string_view app, const Words& words);

}  // namespace ToviReflex::AppTarget
