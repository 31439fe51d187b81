#pragma once
// The light Markdown of the agent's replies (fences, headings, bulleted and
// numbered items, rules, **strong** and `code`) read into card lines and
// styled spans. Everything comes out as plain text with styles: nothing is
// markup a view could load or follow, and a link stays a plain span.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ToviUI {

struct CardRow {
    enum class Kind { blank, fence, code, heading, item, text };
    std::string raw;  // the line as written, indentation kept
    Kind kind = Kind::text;
    bool operator==(const CardRow&) const = default;
};

struct CardLine {
    struct Title {
        std::string text;
        bool operator==(const Title&) const = default;
    };
    struct Item {
        std::string marker;
        std::string text;
        bool operator==(const Item&) const = default;
    };
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct Code {
        std::string text;
        bool operator==(const Code&) const = default;
    };
    struct Gap {
        bool operator==(const Gap&) const = default;
    };
    using Value = std::variant<Title, Item, Text, Code, Gap>;
    Value value;
    bool operator==(const CardLine&) const = default;

    // The reply as card lines.
    [[nodiscard]] static std::vector<CardLine> parse(std::string_view text);
    // The lines as plain text for speech and announcements.
    [[nodiscard]] static std::string plain(const std::vector<CardLine>& lines);
};

struct CardSpan {
    enum class Style { plain, strong, code };
    std::string text;
    Style style = Style::plain;
    bool operator==(const CardSpan&) const = default;
};

// The whole reply as one styled text: plain text and runs saying which
// characters take which font. Text without a run has no font of its own.
struct CardStyledText {
    enum class Font { emphasis, code };
    struct Run {
        std::size_t offset = 0;  // bytes into `text`
        std::size_t length = 0;
        Font font = Font::emphasis;
        bool operator==(const Run&) const = default;
    };
    std::string text;
    std::vector<Run> runs;
    double emphasisSize = 14;  // the system font, semibold
    double codeSize = 13;      // the system font, monospaced
    bool operator==(const CardStyledText&) const = default;
};

namespace CardText {

struct Fence {
    std::string character;  // "`" or "~"
    std::size_t count = 0;
    bool operator==(const Fence&) const = default;
};
struct ListItem {
    std::string marker;
    std::string text;
    bool operator==(const ListItem&) const = default;
};

[[nodiscard]] std::vector<CardRow> rows(std::string_view text);
[[nodiscard]] std::optional<Fence> openingFence(std::string_view line);
// Of a trimmed line.
[[nodiscard]] std::optional<ListItem> listItem(std::string_view line);
// The row shown as the reply's title, if any.
[[nodiscard]] std::optional<std::size_t> titleIndex(const std::vector<CardRow>& rows);
[[nodiscard]] std::vector<CardSpan> spans(std::string_view text);
// The text without the markers of paired code spans and closed strong runs.
[[nodiscard]] std::string strip(std::string_view text);
[[nodiscard]] CardStyledText attributed(std::string_view text, double size);

// The same answers through small caches of the last 8 texts (views ask on
// every redraw). Safe from any thread.
[[nodiscard]] std::vector<CardLine> cachedLines(std::string_view text);
[[nodiscard]] CardStyledText cachedAttributed(std::string_view text);

}  // namespace CardText
}  // namespace ToviUI
