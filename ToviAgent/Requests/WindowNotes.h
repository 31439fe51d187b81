#pragma once
// Notes for the model about the windows a request refers to: "the other
// window", a window named by a word of its title, an app that is not a
// similarly titled window, and the window a drag should end on.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Screen/Observation.h"

namespace ToviAgent::WindowNotes {

[[nodiscard]] std::vector<std::string> words(std::string_view text);
// "browser", "terminal" or none.
[[nodiscard]] std::optional<std::string> kind(std::string_view app);
[[nodiscard]] std::string describe(const ToviCore::ScreenWindow& window, bool withApp);

[[nodiscard]] std::optional<std::string> otherWindows(std::string_view request,
                                                      const std::vector<ToviCore::ScreenWindow>& windows);
[[nodiscard]] std::optional<std::string> namedWindow(std::string_view request,
                                                     const std::vector<ToviCore::ScreenWindow>& windows,
                                                     const std::vector<std::string>& frontLabels,
                                                     const std::vector<std::string>& appNames);
[[nodiscard]] std::optional<std::string> appNamed(std::string_view request,
                                                  const std::vector<ToviCore::ScreenWindow>& windows,
                                                  const std::vector<std::string>& appNames);
[[nodiscard]] std::optional<std::string> dropTarget(std::string_view request,
                                                    const std::vector<ToviCore::ScreenWindow>& windows);

}  // namespace ToviAgent::WindowNotes
