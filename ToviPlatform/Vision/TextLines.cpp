/*
 * Repairs recognised lines in place: icon-like words at the start go first, then fragments on one
 * row are merged, then times split at a colon are closed up. Words and characters are byte ranges
 * into their candidate's string, so an edit of the string has to shift the later ranges by the
 * same amount. The order in assembleLines matters: icons are looked for at the start of a line,
 * and a join could leave one in the middle, while a time whose halves came as two fragments can be
 * glued once they share a string.
 */
#include "ToviPlatform/Vision/TextLines.h"

#include <algorithm>
#include <string>

#include "ToviPlatform/Text/Text.h"

namespace ToviPlatform::Vision {

namespace {

// Fragments this share of their height apart or closer are one line.
constexpr double fragmentGap = 0.5;
// A colon's gaps narrower than this share of the line's height are no space.
constexpr double colonGap = 0.75;
// Icons read as words: how long, how surely read at most, how high.
constexpr std::size_t iconWord = 2;
constexpr double sureIconWord = 0.9;
constexpr double iconHeight = 1.5;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Words joined where a space stood: word k and word k + 1 of the candidate
// become one, the space between them gone.
void glueWords(TextCandidate& c, std::size_t k) {
    TextPiece& left = c.words[k];
    const TextPiece right = c.words[k + 1];
    const std::size_t space = left.end;  // the one byte between them
    // For "08 :14" the words are bytes 0-2 and 3-6: one byte goes at 2, and the left word then
    // ends at 5, giving "08:14".
    c.string.erase(space, right.start - space);
    const std::size_t by = right.start - space;
    left.end = right.end - by;
    left.box = unite(left.box, right.box);
    left.confidence = std::min(left.confidence, right.confidence);
    c.words.erase(c.words.begin() + std::ptrdiff_t(k) + 1);
    for (std::size_t w = k + 1; w < c.words.size(); ++w) c.words[w].start -= by, c.words[w].end -= by;
    // The left word's characters start before the removed space and keep their offsets; those from
    // it onwards move.
    for (TextPiece& ch : c.characters)
        if (ch.start >= space) ch.start -= by, ch.end -= by;
}

// Word k of the candidate taken out, with the space before it (after it,
// for the first word) and its characters.
void dropWord(TextCandidate& c, std::size_t k) {
    // A copy, because its range is still needed once its element has been erased.
    const TextPiece word = c.words[k];
    std::size_t from = word.start, to = word.end;
    if (k > 0)
        from = c.words[k - 1].end;
    else if (k + 1 < c.words.size())
        to = c.words[k + 1].start;
    // Taking the first word out of "X Save" removes bytes 0-2, so "Save" moves from 2-6 to 0-4.
    const std::size_t by = to - from;
    c.string.erase(from, by);
    c.words.erase(c.words.begin() + std::ptrdiff_t(k));
    for (TextPiece& w : c.words)
        if (w.start >= to) w.start -= by, w.end -= by;
    // The word's characters go before the others shift, as this test compares offsets from before
    // the cut.
    std::erase_if(c.characters, [&](const TextPiece& ch) { return ch.start >= word.start && ch.end <= word.end; });
    for (TextPiece& ch : c.characters)
        if (ch.start >= to) ch.start -= by, ch.end -= by;
}

}  // namespace

// Works from outer edges, so space between the boxes is included: x 10 width 5 with x 20 width 10
// gives x 10 width 20.
Box unite(const Box& a, const Box& b) {
    const double left = std::min(a.x, b.x);
    const double top = std::min(a.y, b.y);
    const double right = std::max(a.x + a.width, b.x + b.width);
    const double bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

void glueTimes(TextCandidate& c, double lineHeight) {
    // After a join k stays put, so the grown word is tried against its new neighbour: "08", ":",
    // "14" become "08:" and then "08:14". Words must not be empty, since their last byte is read.
    for (std::size_t k = 0; k + 1 < c.words.size();) {
        const TextPiece& a = c.words[k];
        const TextPiece& b = c.words[k + 1];
        const std::string left = c.string.substr(a.start, a.end - a.start);
        const std::string right = c.string.substr(b.start, b.end - b.start);
        // Nothing but spaces may lie between the two words.
        const bool spaced = b.start > a.end && c.string.find_first_not_of(' ', a.end) == b.start;
        const bool close = b.box.x - (a.box.x + a.box.width) < colonGap * lineHeight;
        const bool digitThenColon = isDigit(left.back()) && right[0] == ':' && (right.size() == 1 || isDigit(right[1]));
        const bool colonThenDigit =
            left.back() == ':' && left.size() >= 2 && isDigit(left[left.size() - 2]) && isDigit(right[0]);
        if (spaced && close && (digitThenColon || colonThenDigit)) {
            glueWords(c, k);
            continue;
        }
        ++k;
    }
}

void joinFragments(std::vector<TextObservation>& lines) {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const TextObservation& a, const TextObservation& b) { return a.box.x < b.box.x; });
    std::vector<bool> gone(lines.size(), false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines with several candidates are left out on both sides, since the merge extends the
        // front candidate alone.
        if (gone[i] || lines[i].candidates.size() != 1) continue;
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            if (gone[j] || lines[j].candidates.size() != 1) continue;
            TextObservation& a = lines[i];
            const TextObservation& b = lines[j];
            const double low = std::min(a.box.height, b.box.height), high = std::max(a.box.height, b.box.height);
            // Negative when the two boxes share no rows, which the test below rejects.
            const double shared = std::min(a.box.y + a.box.height, b.box.y + b.box.height) - std::max(a.box.y, b.box.y);
            const double gap = b.box.x - (a.box.x + a.box.width);
            // With heights 20 and 24, the boxes must share at least 12 rows and lie from 0 to just
            // under 10 apart. The left box grows with each join, so a later fragment is measured
            // from the new right edge.
            if (high > 1.4 * low || shared < 0.6 * low || gap < 0 || gap >= fragmentGap * low) continue;
            TextCandidate& into = a.candidates.front();
            const TextCandidate& from = b.candidates.front();
            // Taken before the string grows; the extra one is the joining space.
            const std::size_t shift = into.string.size() + 1;
            const double words = double(into.words.size() + from.words.size());
            // Weighted by word count, before the words are appended: three words at 0.9 and one at
            // 0.5 give 0.8.
            into.confidence =
                (into.confidence * double(into.words.size()) + from.confidence * double(from.words.size())) /
                std::max(words, 1.0);
            into.string += ' ' + from.string;
            for (TextPiece piece : from.words)
                into.words.push_back({piece.start + shift, piece.end + shift, piece.box, piece.confidence});
            for (TextPiece piece : from.characters)
                into.characters.push_back({piece.start + shift, piece.end + shift, piece.box, piece.confidence});
            a.box = unite(a.box, b.box);
            gone[j] = true;
        }
    }
    std::vector<TextObservation> kept;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!gone[i]) kept.push_back(std::move(lines[i]));
    // The lines are now ordered by left edge, not by row; recognizeText sorts them into reading
    // order afterwards.
    lines = std::move(kept);
}

// Each line must come with at least one candidate, as the front one supplies the heights.
void dropIconWords(std::vector<TextObservation>& lines) {
    std::vector<double> heights;
    for (const TextObservation& line : lines)
        for (const TextPiece& word : line.candidates.front().words) heights.push_back(word.box.height);
    if (heights.empty()) return;
    // The middle height is the yardstick, so a few tall icons hardly move it: of 10, 12, 14 and 30
    // it is 14, and a word must be higher than 21 to count as an icon.
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    const double usual = heights[heights.size() / 2];
    auto icon = [&](const TextCandidate& c, const TextPiece& w) {
        const std::string text = c.string.substr(w.start, w.end - w.start);
        return w.confidence < sureIconWord && w.box.height > iconHeight * usual &&
               Text::clusterCount(text) <= iconWord && std::none_of(text.begin(), text.end(), isDigit);
    };
    for (TextObservation& line : lines) {
        for (TextCandidate& c : line.candidates) {
            // Counting stops at the first word that is no icon, so a similar mark further along
            // the line stays.
            std::size_t leading = 0;
            while (leading < c.words.size() && icon(c, c.words[leading])) ++leading;
            // A candidate that loses nothing keeps the confidence it came with.
            if (leading == 0) continue;
            while (leading-- > 0) dropWord(c, 0);
            if (c.words.empty()) continue;
            double sum = 0;
            for (const TextPiece& w : c.words) sum += w.confidence;
            c.confidence = sum / double(c.words.size());
        }
        std::erase_if(line.candidates, [](const TextCandidate& c) { return c.words.empty(); });
    }
    std::erase_if(lines, [](const TextObservation& line) { return line.candidates.empty(); });
}

void assembleLines(std::vector<TextObservation>& lines) {
    dropIconWords(lines);
    joinFragments(lines);
    for (TextObservation& line : lines)
        for (TextCandidate& c : line.candidates) glueTimes(c, line.box.height);
}

}  // namespace ToviPlatform::Vision
