#pragma once
// The window app's choice of the desktop it works on, kept in the app's
// preferences under "ToviDesktop" ("practice" or "this"): the practice
// desktop until the person chooses this computer, in the first run or the
// settings; read again as the app starts.
#include <string_view>

#include "ToviPlatform/Desktop/Preferences.h"
#include "ToviPlatform/Text/DesktopWords.h"

namespace ToviUI::DesktopChoice {

inline constexpr std::string_view key = "ToviDesktop";

// The stored choice; the practice desktop when none is stored or it cannot be read.
[[nodiscard]] ToviPlatform::DesktopKind stored(ToviPlatform::Preferences& preferences);
// False when the preferences refuse it.
bool store(ToviPlatform::Preferences& preferences, ToviPlatform::DesktopKind desktop);

// The first run's one plain sentence, and the two answers as the picker shows them.
inline constexpr std::string_view question =
    "Work on the practice desktop, a pretend Mac where nothing real can change, or in this computer's own apps?";
[[nodiscard]] std::string_view answer(ToviPlatform::DesktopKind desktop);

}  // namespace ToviUI::DesktopChoice
