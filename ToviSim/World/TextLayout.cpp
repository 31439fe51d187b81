/*
 * Breaks text into wrapped lines and turns x positions into byte offsets and back, with widths
 * measured by measureText in the one font that font() returns. lines() does the wrapping, Cache
 * keeps its last result, and lineOf() finds a caret's line in it. Offsets are bytes into the text
 * given.
 */
#include "ToviSim/World/TextLayout.h"

#include <cmath>

#include "ToviPlatform/Text/Text.h"

namespace ToviSim::TextLayout {

ToviPlatform::Font font() { return {ToviPlatform::FontFace::sans, 13}; }

std::vector<Line> lines(std::string_view text, double width) {
    std::vector<Line> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t paragraphEnd = std::min(text.find('\n', at), text.size());
        Line line{at, at};
        bool first = true;
        for (std::size_t word = at;;) {
            const std::size_t wordEnd = std::min(text.find(' ', word), paragraphEnd);
            // The line so far, the space and the word are one stretch of the text.
            if (!first && line.end > line.start &&
                ToviPlatform::measureText(text.substr(line.start, wordEnd - line.start), font()).width > width) {
                out.push_back(line);
                // The new start skips the space wrapped at: "ab cd" broken after "ab" gives [0,2)
                // and [3,5).
                line = Line{line.end + 1, wordEnd};
            } else {
                line.end = wordEnd;
            }
            first = false;
            if (wordEnd >= paragraphEnd) break;
            word = wordEnd + 1;
        }
        out.push_back(line);
        // A text ending in a line feed goes round once more: "a\n" gives [0,1) and the empty
        // [2,2), where a caret can stand.
        if (paragraphEnd >= text.size()) break;
        at = paragraphEnd + 1;
    }
    return out;
}

std::size_t lineOf(const std::vector<Line>& lines, std::size_t byte) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (byte < lines[i].start || byte > lines[i].end) continue;
        if (i + 1 == lines.size() || lines[i + 1].start > byte) return i;
    }
    // Past every line (a line feed's own place is the next line's start).
    for (std::size_t i = lines.size(); i-- > 0;)
        if (lines[i].start <= byte) return i;
    return 0;
}

std::string fieldText(std::string_view text, bool secure) {
    if (!secure) return std::string(text);
    std::string dots;
    for (std::size_t i = 0; i < ToviPlatform::Text::clusterCount(text); ++i) dots += "•";
    return dots;
}

double advanceTo(std::string_view text, std::size_t byte) {
    return ToviPlatform::measureText(text.substr(0, std::min(byte, text.size())), font()).width;
}

std::size_t nearestBoundary(std::string_view text, double x) {
    std::size_t best = 0;
    double bestDistance = std::abs(x);
    // A tie keeps the earlier boundary, since a later one must be strictly nearer.
    for (std::size_t boundary : ToviPlatform::Text::clusterBoundaries(text)) {
        const double distance = std::abs(advanceTo(text, boundary) - x);
        if (distance < bestDistance) {
            best = boundary;
            bestDistance = distance;
        }
    }
    return best;
}

const std::vector<Line>& Cache::lines(std::string_view text, double width) {
    // The reference returned shows other lines after a call with another text or width.
    if (width != width_ || text != text_) {
        text_ = std::string(text);
        width_ = width;
        lines_ = TextLayout::lines(text, width);
    }
    return lines_;
}

}  // namespace ToviSim::TextLayout
