/*
 * Finds where a caret may go in UTF-8 text, in byte offsets. Helpers decode the scalar at or
 * before an offset and judge whether it belongs to a word; the word functions step scalar by
 * scalar on those answers, while the cluster and line functions use line feeds and cluster
 * boundaries. Nothing is kept between calls. Boundary lists are expected to hold both ends of
 * their stretch, so a stretch of one cluster gives two entries.
 */
#include "ToviSim/World/TextMotion.h"

#include <algorithm>
#include <vector>

#include "ToviPlatform/Text/Text.h"

namespace ToviSim::TextMotion {
namespace {

// Clusters are found in a window around the caret: a line at most (no
// cluster spans a line feed), of this many bytes while that suffices.
constexpr std::size_t window = 256;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Backs up to the lead byte of the scalar holding `at`, so a window cut does not split it; an
// offset at the end of the text stays.
std::size_t scalarStart(std::string_view text, std::size_t at) {
    while (at > 0 && at < text.size() && isContinuation(static_cast<unsigned char>(text[at]))) --at;
    return at;
}

// The scalar that starts at `at` and the byte after it.
std::pair<char32_t, std::size_t> scalarAt(std::string_view text, std::size_t at) {
    // Needs `at` inside the text. Bytes that decode to nothing count as U+FFFD, and the caller
    // still moves on by at least one byte.
    std::size_t end = at + 1;
    while (end < text.size() && isContinuation(static_cast<unsigned char>(text[end]))) ++end;
    auto scalars = ToviPlatform::Text::scalars(text.substr(at, end - at));
    return {scalars.empty() ? U'\uFFFD' : scalars.front(), end};
}

// The scalar that ends at `at` and the byte it starts at.
std::pair<char32_t, std::size_t> scalarBefore(std::string_view text, std::size_t at) {
    // Needs `at` above 0, since it steps back one byte before looking.
    std::size_t start = at - 1;
    while (start > 0 && isContinuation(static_cast<unsigned char>(text[start]))) --start;
    return {scalarAt(text, start).first, start};
}

bool isWordScalar(char32_t c) {
    return ToviPlatform::Text::isLetter(c) || ToviPlatform::Text::isNumber(c) || ToviPlatform::Text::isMark(c);
}

bool isJoiner(char32_t c) { return c == U'\'' || c == U'\u2019' || c == U'.'; }

// A joiner belongs to a word when word characters stand on both sides
// (a full stop only between digits).
bool joinsWord(std::string_view text, std::size_t at) {
    // In "3.5" the stop at 1 joins, with digits on both sides; in "a.b" it does not, and neither
    // does a joiner at either end of the text.
    auto [c, after] = scalarAt(text, at);
    if (!isJoiner(c) || at == 0 || after >= text.size()) return false;
    const char32_t before = scalarBefore(text, at).first;
    const char32_t next = scalarAt(text, after).first;
    if (c == U'.') return ToviPlatform::Text::isNumber(before) && ToviPlatform::Text::isNumber(next);
    return isWordScalar(before) && isWordScalar(next);
}

bool wordAt(std::string_view text, std::size_t at) {
    return at < text.size() && (isWordScalar(scalarAt(text, at).first) || joinsWord(text, at));
}

bool wordBefore(std::string_view text, std::size_t at) { return at > 0 && wordAt(text, scalarBefore(text, at).second); }

std::size_t newlineLength(std::string_view text, std::size_t at) {
    if (at < text.size() && text[at] == '\n') return 1;
    if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n') return 2;
    return 0;
}

// The cluster boundaries of text[from, to), as offsets into the text.
std::vector<std::size_t> boundaries(std::string_view text, std::size_t from, std::size_t to) {
    auto b = ToviPlatform::Text::clusterBoundaries(text.substr(from, to - from));
    for (auto& offset : b) offset += from;
    return b;
}

// The caret `clusters` clusters into the line that starts at `start`, not past its end.
std::size_t column(std::string_view text, std::size_t start, std::size_t clusters) {
    const auto b = boundaries(text, start, lineEnd(text, start));
    // A shorter line clamps to its last boundary: column 5 on a line of 2 clusters lands at its
    // end.
    return b[std::min(clusters, b.size() - 1)];
}

}  // namespace

std::size_t lineStart(std::string_view text, std::size_t at) {
    at = std::min(at, text.size());
    // The search starts one byte back, because a line feed at `at` ends this line and does not
    // start it.
    const auto nl = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    return nl == std::string_view::npos ? 0 : nl + 1;
}

std::size_t lineEnd(std::string_view text, std::size_t at) {
    const auto nl = text.find('\n', std::min(at, text.size()));
    if (nl == std::string_view::npos) return text.size();
    // The end goes before a CR LF pair, unless `at` already stands between the two.
    return nl > 0 && text[nl - 1] == '\r' && nl - 1 >= at ? nl - 1 : nl;
}

std::size_t previousCluster(std::string_view text, std::size_t at) {
    at = std::min(at, text.size());
    if (at == 0) return 0;
    // CR LF is stepped over as one, so the caret does not land between them.
    if (text[at - 1] == '\n') return at >= 2 && text[at - 2] == '\r' ? at - 2 : at - 1;
    const std::size_t start = lineStart(text, at);
    std::size_t from = at - start > window ? scalarStart(text, at - window) : start;
    auto b = boundaries(text, from, at);
    if (b.size() < 3 && from > start) b = boundaries(text, start, at);  // the window held one cluster only
    return b[b.size() - 2];
}

std::size_t nextCluster(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    if (std::size_t nl = newlineLength(text, at)) return at + nl;
    const std::size_t end = lineEnd(text, at);
    std::size_t to = end - at > window ? scalarStart(text, at + window) : end;
    auto b = boundaries(text, at, to);
    // One cluster filling the window may go on past it, so the whole rest of the line is read
    // before b[1] is taken as its end.
    if (b.size() < 3 && to < end) b = boundaries(text, at, end);
    return b[1];
}

std::size_t wordStartBefore(std::string_view text, std::size_t at) {
    // First passes over what is not a word, then over the word: in "foo bar", 7 gives 4 and 4
    // gives 0.
    at = std::min(at, text.size());
    while (at > 0 && !wordBefore(text, at)) at = scalarBefore(text, at).second;
    while (at > 0 && wordBefore(text, at)) at = scalarBefore(text, at).second;
    return at;
}

std::size_t wordEndAfter(std::string_view text, std::size_t at) {
    while (at < text.size() && !wordAt(text, at)) at = scalarAt(text, at).second;
    while (at < text.size() && wordAt(text, at)) at = scalarAt(text, at).second;
    return at;
}

std::size_t lineAbove(std::string_view text, std::size_t at) {
    const std::size_t start = lineStart(text, at);
    if (start == 0) return 0;
    const std::size_t col = ToviPlatform::Text::clusterCount(text.substr(start, at - start));
    // start - 1 is the line feed ending the line above, so lineStart there finds where that line
    // begins.
    return column(text, lineStart(text, start - 1), col);
}

std::size_t lineBelow(std::string_view text, std::size_t at) {
    const std::size_t start = lineStart(text, at);
    const std::size_t end = lineEnd(text, at);
    if (end >= text.size()) return text.size();
    const std::size_t col = ToviPlatform::Text::clusterCount(text.substr(start, at - start));
    return column(text, end + newlineLength(text, end), col);
}

std::pair<std::size_t, std::size_t> wordAround(std::string_view text, std::size_t at) {
    at = std::min(at, text.size());
    // At the very end of the text there is no scalar to look at, so the word ending there is
    // taken.
    if (wordAt(text, at) || (at == text.size() && wordBefore(text, at))) {
        std::size_t start = at, end = at;
        while (start > 0 && wordBefore(text, start)) start = scalarBefore(text, start).second;
        while (end < text.size() && wordAt(text, end)) end = scalarAt(text, end).second;
        return {start, end};
    }
    if (at == text.size()) return {at, at};
    const auto space = [&](std::size_t i) { return ToviPlatform::Text::isSpaceSeparator(scalarAt(text, i).first); };
    // Punctuation and line feeds are taken one cluster at a time; only spaces are gathered into a
    // run.
    if (!space(at)) return {at, nextCluster(text, at)};
    std::size_t start = at, end = at;
    while (start > 0 && space(scalarBefore(text, start).second)) start = scalarBefore(text, start).second;
    while (end < text.size() && space(end)) end = scalarAt(text, end).second;
    return {start, end};
}

std::pair<std::size_t, std::size_t> lineAround(std::string_view text, std::size_t at) {
    const std::size_t end = lineEnd(text, at);
    return {lineStart(text, at), end + newlineLength(text, end)};
}

}  // namespace ToviSim::TextMotion
