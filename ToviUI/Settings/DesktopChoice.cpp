/*
 * Reads and writes the chosen desktop as its raw text in the preferences, and gives the words for
 * each choice.
 */
#include "ToviUI/Settings/DesktopChoice.h"

#include <string>

namespace ToviUI::DesktopChoice {

ToviPlatform::DesktopKind stored(ToviPlatform::Preferences& preferences) {
    const auto value = preferences.copyValue(key, ToviPlatform::PreferencesDomain::lanternfly);
    // Stays null both for a missing value and for one that is not a string.
    const auto* text = value ? value->as<std::string>() : nullptr;
    if (!text) return ToviPlatform::DesktopKind::practice;
    // Text that names no known desktop also falls back to practice.
    return ToviPlatform::desktopKindFromRaw(*text).value_or(ToviPlatform::DesktopKind::practice);
}

bool store(ToviPlatform::Preferences& preferences, ToviPlatform::DesktopKind desktop) {
    return preferences.setValue(key, ToviPlatform::PlistValue(std::string(ToviPlatform::rawValue(desktop))),
                                ToviPlatform::PreferencesDomain::lanternfly);
}

std::string_view answer(ToviPlatform::DesktopKind desktop) {
    return desktop == ToviPlatform::DesktopKind::thisComputer ? "This computer's apps" : "The practice desktop";
}

}  // namespace ToviUI::DesktopChoice
