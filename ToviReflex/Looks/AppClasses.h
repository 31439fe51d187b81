#pragma once
// The classes of the front app and its page that the command readers, the
// evidence and the gate share: chat, mail and terminal applications.
#include <string>
#include <vector>

#include "ToviCore/Screen/Observation.h"
#include "ToviReflex/Text/LabelWords.h"

namespace ToviReflex::AppClasses {

// A chat app in front, or a browser on a web chat (by address, or by window
// title when the address is unknown).
[[nodiscard]] bool isChat(const ToviCore::Observation* observation);
// The same for mail apps and web mail.
[[nodiscard]] bool isMail(const ToviCore::Observation* observation);

// The app itself, by the tables below, then by its desktop entry's
// Categories: TerminalEmulator is a terminal, Email mail, Chat and
// InstantMessaging chat.
[[nodiscard]] bool isTerminalApp(const ToviCore::AppInfo& app);
[[nodiscard]] bool isChatApp(const ToviCore::AppInfo& app);
[[nodiscard]] bool isMailApp(const ToviCore::AppInfo& app);

// The app's bundle identifier in lower case; empty when it has none.
[[nodiscard]] std::string bundleOf(const ToviCore::AppInfo& app);
// The app's lower-case bundle identifier is among the bundles, or its lower-case name among the names.
[[nodiscard]] bool listed(const ToviCore::AppInfo& app, const WordSet& bundles, const WordSet& names);

// Lower-case bundle identifiers and names of chat and mail apps.
const WordSet& chatBundles();
const WordSet& chatNames();
const WordSet& mailBundles();
const WordSet& mailNames();
// Lower-case terminal application names ("terminal", "iterm2", …).
const WordSet& terminalNames();
// Lower-case bundle identifiers of terminal applications ("com.apple.terminal", …).
const WordSet& terminalBundles();

// Web chats and web mail, each entry a host or a host and a path.
const std::vector<std::string>& webChats();
const std::vector<std::string>& webMails();

}  // namespace ToviReflex::AppClasses
