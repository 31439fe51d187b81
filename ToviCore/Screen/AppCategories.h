#pragma once
// The kinds of app a desktop entry's Categories name, in its own words,
// for the apps of a desktop that tells them (a Mac's apps tell none): the
// classes that the tables of names and bundle identifiers give on a Mac.
#include <string_view>

namespace ToviCore::AppCategory {

inline constexpr std::string_view terminal = "TerminalEmulator";
inline constexpr std::string_view webBrowser = "WebBrowser";
inline constexpr std::string_view email = "Email";
inline constexpr std::string_view chat = "Chat";
inline constexpr std::string_view instantMessaging = "InstantMessaging";
inline constexpr std::string_view calculator = "Calculator";
inline constexpr std::string_view textEditor = "TextEditor";
inline constexpr std::string_view office = "Office";

}  // namespace ToviCore::AppCategory
