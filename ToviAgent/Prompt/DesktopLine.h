#pragma once
// The one line of the session prompt that tells the model the truth about
// this machine's own desktop: Linux on X, not the Mac the prompt's texts
// speak of, its apps by name, and shortcuts on Control. Made beside the
// prompt's own texts, which stay as they are, and used only on that
// desktop (the practice desktop is the simulated Mac they describe).
#include <string>
#include <vector>

namespace ToviAgent::Prompt {

// The apps listed at most.
inline constexpr std::size_t desktopLineApps = 30;

// The line for the apps named (outside text: cleaned, repeats and blank
// names dropped, sorted, the first `desktopLineApps` kept).
[[nodiscard]] std::string thisDesktopLine(const std::vector<std::string>& appNames);

}  // namespace ToviAgent::Prompt
