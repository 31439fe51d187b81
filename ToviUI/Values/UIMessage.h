#pragma once
// One message for the person, and the pure rules on messages: how long one
// stays, its one-line form for the floating bar, whether the main window
// shows it as a banner, and whether a reply becomes the reading card.
#include <optional>
#include <string>
#include <string_view>

#include "ToviUI/Values/UIChoices.h"

namespace ToviUI {

struct UIMessage {
    std::string id;  // fresh for every message shown
    std::string text;
    UIMessageKind kind = UIMessageKind::notice;
    bool repeated = false;  // the last reply shown again on request

    bool operator==(const UIMessage&) const = default;

    // A one-line reply longer than this many characters becomes a card.
    static constexpr std::size_t cardLength = 140;
    // How long a card stays.
    static constexpr double cardSeconds = 300;

    // Seconds a message stays: 0.055 per character plus 2.5, within 4…12.
    [[nodiscard]] static double readingSeconds(std::string_view text);
    // The text on one line without heading marks, bullets, "**", "__" or
    // "`", runs of white space made one space.
    [[nodiscard]] static std::string barText(std::string_view text);
    // Whether the main window shows `message` as its banner, given whether it
    // is on the conversation page and what the notice strip says.
    [[nodiscard]] static bool windowShows(const std::optional<UIMessage>& message, bool onConversation,
                                          const std::optional<std::string>& notice);
    // Whether the text, line breaks made line feeds and trimmed, has more than
    // one line that is not blank, or else more than 140 characters.
    [[nodiscard]] static bool isCard(std::string_view text);
    // isCard for a reply; no other kind becomes a card.
    [[nodiscard]] static bool becomesCard(std::string_view text, UIMessageKind kind);
};

}  // namespace ToviUI
