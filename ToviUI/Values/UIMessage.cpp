/*
 * Works out how a message is presented from its text and kind, without keeping any message state.
 * Lengths are counted in clusters rather than bytes, so an accented letter counts once however it
 * is encoded.
 */
#include "ToviUI/Values/UIMessage.h"

#include <algorithm>
#include <vector>

#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviUI {

namespace Text = ToviPlatform::Text;

double UIMessage::readingSeconds(std::string_view text) {
    const double characters = static_cast<double>(Text::clusterCount(text));
    // 100 characters give 8 seconds; the limits take over below 28 and above 172.
    return std::clamp(characters * 0.055 + 2.5, 4.0, 12.0);
}

std::string UIMessage::barText(std::string_view text) {
    static const ToviPlatform::Regex heading("^#{1,6}\\s*");
    static const ToviPlatform::Regex bullet("^[-*•]\\s+");
    static const ToviPlatform::Regex spaces("\\s+");
    std::vector<std::string> lines;
    for (const auto& line : Text::components(text, "\n")) {
        // Trimming comes first because both patterns match at the line start. "## Plan" followed
        // by "- **Buy** milk" ends as "Plan Buy milk", while "-5" keeps its sign for lack of a
        // space.
        const std::string bare = heading.replace(Text::trimmed(line, Text::CharSet::whitespaces), "");
        lines.push_back(bullet.replace(bare, ""));
    }
    std::string joined = Text::joined(lines, " ");
    for (std::string_view mark : {"**", "__", "`"}) joined = Text::replacingAll(joined, mark, "");
    // Runs last, as blank lines and removed marks leave extra spaces.
    return Text::trimmed(spaces.replace(joined, " "), Text::CharSet::whitespaces);
}

bool UIMessage::windowShows(const std::optional<UIMessage>& message, bool onConversation,
                            const std::optional<std::string>& notice) {
    if (!message) return false;
    if (!onConversation) return true;
    if (message->repeated) return true;
    // On the conversation page, an unrepeated message gets a banner just when it is a notice whose
    // words the strip does not already show.
    if (message->kind != UIMessageKind::notice) return false;
    if (!notice) return true;
    return message->text != *notice;
}

bool UIMessage::isCard(std::string_view text) {
    const std::string lineFeeds = Text::replacingAll(Text::replacingAll(text, "\r\n", "\n"), "\r", "\n");
    const std::string trimmed = Text::trimmed(lineFeeds, Text::CharSet::whitespacesAndNewlines);
    int filled = 0;
    for (const auto& line : Text::components(trimmed, "\n"))
        if (!Text::trimmed(line, Text::CharSet::whitespaces).empty() && ++filled > 1) return true;
    // Reached with at most one filled line; exactly 140 characters is still no card.
    return Text::clusterCount(trimmed) > cardLength;
}

bool UIMessage::becomesCard(std::string_view text, UIMessageKind kind) {
    return kind == UIMessageKind::reply && isCard(text);
}

}  // namespace ToviUI
