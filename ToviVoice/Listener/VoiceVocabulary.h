#pragma once
// The contextual words handed to the speech recogniser so that it hears the
// names of apps the person is likely to say: a fixed set of product names,
// then the running and the installed applications, each cleaned, without
// ordinary English words and without a word already taken (letter case
// aside), up to a limit. Pure functions; no state.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Text/AssistantName.h"

namespace ToviVoice::VoiceVocabulary {

inline constexpr std::size_t limit = 100;

inline constexpr std::array<std::string_view, 14> productNames = {
    "Claude", "Claude Code", "ChatGPT",  "Gmail",    ToviPlatform::AssistantName::display,
    "Xcode",  "Figma",       "Notion",   "Slack",    "GitHub",
    "Cursor", "YouTube",     "WhatsApp", "LinkedIn",
};

// App names that are also ordinary words, never taken (lower case).
inline constexpr std::array<std::string_view, 30> ordinaryWords = {
    "mail",      "home",      "notes",    "games",     "music",   "maps",      "photos",   "clock",
    "calendar",  "reminders", "messages", "contacts",  "books",   "stocks",    "news",     "weather",
    "podcasts",  "preview",   "terminal", "finder",    "tips",    "shortcuts", "freeform", "journal",
    "passwords", "phone",     "chess",    "automator", "console", "settings",
};

// The candidate's words joined with single spaces, its case kept; none
// unless it has one to three words, at most 32 characters, a letter, no
// "@" or "/", and does not begin with "http" in any letter case.
[[nodiscard]] std::optional<std::string> clean(std::string_view candidate);

// The product names, then `running`, then `installed`, each in order,
// cleaned and filtered, at most `limit` words.
[[nodiscard]] std::vector<std::string> build(const std::vector<std::string>& running,
                                             const std::vector<std::string>& installed,
                                             std::size_t limit = VoiceVocabulary::limit);

}  // namespace ToviVoice::VoiceVocabulary
