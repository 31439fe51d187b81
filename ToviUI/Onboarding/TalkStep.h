#pragma once
// The first run's last step: the four tips (with the shortcuts as stored),
// the autonomy choice saved at once, and the "Try it" field whose request
// ends the first run before it is sent.
#include <array>
#include <string>
#include <string_view>

#include "ToviPlatform/Text/DesktopWords.h"
#include "ToviUI/State/AppModel.h"

namespace ToviUI::TalkStep {

struct Tip {
    std::string_view symbol;
    std::string title;
    std::string detail;
};
// The shortcuts named as `desktop` shows them.
[[nodiscard]] std::array<Tip, 4> tips(const UISettings& settings,
                                      ToviPlatform::DesktopKind desktop = ToviPlatform::DesktopKind::practice);

// The send button: enabled unless the text trimmed of spaces and tabs is empty.
[[nodiscard]] bool canSend(std::string_view text);
// Ends the first run, then submits the trimmed request; false (nothing
// called) when the text trimmed of white space and line breaks is empty.
bool tryIt(const AppModel& model, std::string_view text);
// The autonomy picker's write: the settings in force with the new level.
void chooseAutonomy(const AppModel& model, UIAutonomy level);

inline constexpr std::array<std::string_view, 2> examples{"Open Calculator", "What app is in front?"};

}  // namespace ToviUI::TalkStep
