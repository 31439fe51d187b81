/*
 * Brings command text into a form that can be read line by line. unify reduces the line-break
 * forms to line feeds in one pass over the bytes. joinContinuations knows line feeds only, so text
 * with other breaks has to go through unify first. endsInContinuation looks at nothing but the
 * trailing backslashes, not at quotes or comments.
 */
#include "ToviReflex/Text/LineBreaks.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviReflex::LineBreaks {

std::string unify(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool afterCR = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            if (!afterCR) out += '\n';
            afterCR = false;
            continue;
        }
        afterCR = false;
        if (c == 0x0B || c == 0x0C) {
            out += '\n';
        } else if (c == '\r') {
            out += '\n';
            // The break is already written, so the flag makes a line feed right after it
            // disappear; "\n\r" still gives two breaks.
            afterCR = true;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            out += '\n';
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += '\n';
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

// A "#" opens a comment only where a word could begin, so the one in "a#b" is ordinary text.
bool startsComment(char32_t previous) {
    switch (previous) {
        case U';':
        case U'&':
        case U'|':
        case U'(':
        case U')':
            return true;
        default:
            return ToviPlatform::Text::isWhiteSpace(previous) || ToviPlatform::Text::isNewline(previous);
    }
}

}  // namespace

std::string joinContinuations(std::string_view text) {
    if (text.find('\n') == std::string_view::npos) return std::string(text);
    if (text.find_first_of("\\'\"") == std::string_view::npos) return std::string(text);

    std::string out;
    out.reserve(text.size());
    char32_t quote = 0;
    bool escape = false;
    bool continuation = false;
    bool comment = false;
    // Starting as a line feed lets a "#" at the very beginning open a comment.
    char32_t previous = U'\n';
    for (char32_t c : ToviPlatform::Text::scalars(text)) {
        if (c == U'\n') {
            if (continuation) {
                out.pop_back();  // the backslash just written
            } else if (quote != 0) {
                out += kQuotedBreakUTF8;
            } else {
                out += '\n';
                comment = false;
            }
            escape = false;
            continuation = false;
            previous = c;
            continue;
        }
        out += ToviPlatform::Text::fromScalar(c);
        // Inside a comment quotes and backslashes mean nothing, so a backslash at its end does not
        // join the next line.
        if (comment) {
        } else if (escape) {
            escape = false;
            // The second of two backslashes is escaped, so a line feed after it is a real break.
            continuation = false;
        } else if (c == U'\\' && quote != U'\'') {
            escape = true;
            continuation = true;
        } else if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == U'\'' || c == U'"') {
            quote = c;
        } else if (c == U'#' && startsComment(previous)) {
            comment = true;
        }
        previous = c;
    }
    return out;
}

bool endsInContinuation(std::string_view text) {
    std::size_t count = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '\\'; ++it) ++count;
    // Backslashes pair up and cancel out: two leave nothing open, three leave one.
    return count % 2 == 1;
}

}  // namespace ToviReflex::LineBreaks
