#pragma once
// Which failed actions may keep a detail, and the cleaning of that detail
// before it is stored: listings cut off, quoted text masked.
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ToviAgent::FailureDetail {

// "It has:", "Running:", "Closest:", "Options:", "Dock:", "failed:".
const std::vector<std::string>& listMarkers();
// The action names (ToviCore::Action::name) whose failures keep a detail.
const std::set<std::string>& keptKinds();

// Cut at the earliest list marker (kept, then " …"), curly-quoted stretches
// masked, and every straight-quoted stretch written "\"…\"".
[[nodiscard]] std::string sanitize(std::string_view text);
// Curly-quoted stretches (nesting counted) become "“…”"; a stray closing
// quote after a masked stretch extends the mask to it.
[[nodiscard]] std::string maskCurly(std::string_view text);

}  // namespace ToviAgent::FailureDetail
