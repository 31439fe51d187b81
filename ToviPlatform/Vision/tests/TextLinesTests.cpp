// Putting a reading's lines together again: fragments of one line joined,
// times read with a space at a colon made one word, icons read as letters
// at the start of a line dropped; the words' and characters' places in the
// string kept right throughout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviPlatform/Vision/TextLines.h"
#include "ToviPlatform/Vision/tests/WordsRead.h"

namespace ToviPlatform::Vision {
namespace {

struct Word {
    std::string text;
    double x = 0;
    double width = 0;
    double height = 20;
    double confidence = 0.95;
};

// A line of words on a row at y, each with one box per character.
TextObservation line(const std::vector<Word>& words, double y = 100) {
    TextCandidate c;
    Box box{words.front().x, y, 0, 0};
    double confidence = 0;
    for (const Word& w : words) {
        if (!c.string.empty()) c.string += ' ';
        const std::size_t start = c.string.size();
        c.string += w.text;
        const Box wordBox{w.x, y, w.width, w.height};
        c.words.push_back({start, c.string.size(), wordBox, w.confidence});
        const double each = w.width / double(w.text.size());
        for (std::size_t k = 0; k < w.text.size(); ++k)
            c.characters.push_back({start + k, start + k + 1, {w.x + each * double(k), y, each, w.height}, 0.9});
        box = unite(box, wordBox);
        confidence += w.confidence;
    }
    c.confidence = confidence / double(words.size());
    return {.box = box, .candidates = {c}};
}

std::vector<std::string> strings(const std::vector<TextObservation>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.candidates.front().string);
    return out;
}

// Every word's and character's range still holds its own text.
void expectPiecesInPlace(const TextCandidate& c, const std::vector<std::string>& words) {
    ASSERT_EQ(c.words.size(), words.size()) << c.string;
    for (std::size_t k = 0; k < words.size(); ++k)
        EXPECT_EQ(c.string.substr(c.words[k].start, c.words[k].end - c.words[k].start), words[k]);
    for (const TextPiece& ch : c.characters) {
        ASSERT_LE(ch.end, c.string.size());
        EXPECT_NE(c.string[ch.start], ' ') << c.string;
    }
}

TEST(TextLines, FragmentsOfOneRowJoinAndATimeSplitAtItsColonIsOneWordAgain) {
    // A log line of a fixed-width font, as the recogniser gave it: the
    // time cut before its first colon and read with a space after it.
    std::vector<TextObservation> lines{
        line({{"2026-11-03", 8, 176}, {"08", 206, 32}}), line({{":", 246, 6}, {"14:02", 262, 84}, {"INFO", 369, 68}}),
        line({{"backup", 476, 104}, {"started", 603, 121}}),  // two spaces away: a piece of its own
    };
    assembleLines(lines);
    ASSERT_EQ(strings(lines), (std::vector<std::string>{"2026-11-03 08:14:02 INFO", "backup started"}));
    expectPiecesInPlace(lines[0].candidates.front(), {"2026-11-03", "08:14:02", "INFO"});
    const auto time = lines[0].candidates.front().boundingBox(11, 19);
    ASSERT_TRUE(time);
    EXPECT_DOUBLE_EQ(time->x, 206);
    EXPECT_DOUBLE_EQ(time->x + time->width, 346);
}

TEST(TextLines, LinesThatAreNotOneRowStayApart) {
    struct Case {
        const char* what;
        TextObservation right;
    };
    const TextObservation left = line({{"Size", 100, 60}});
    const std::vector<Case> cases{
        {"a gap of more than half the height", line({{"512KB", 172, 80}})},
        {"the next row", line({{"512KB", 162, 80}}, 122)},
        {"twice as high", line({{"512KB", 162, 80, 44}}, 90)},
        {"overlapping from the left", line({{"512KB", 140, 80}})},
    };
    for (const Case& c : cases) {
        std::vector<TextObservation> lines{left, c.right};
        joinFragments(lines);
        EXPECT_EQ(lines.size(), 2u) << c.what;
    }
}

TEST(TextLines, OnlyDigitsAroundANarrowColonAreGlued) {
    struct Case {
        std::vector<Word> words;
        const char* read;
    };
    const std::vector<Case> cases{
        {{{"08:", 0, 40}, {"14", 48, 30}}, "08:14"},
        {{{"08", 0, 30}, {":14", 36, 40}}, "08:14"},
        {{{"Lines:", 0, 60}, {"4", 68, 10}}, "Lines: 4"},  // a label's colon
        {{{"08:", 0, 40}, {"14", 60, 30}}, "08: 14"},      // a space's width apart
        {{{"Chapter", 0, 70}, {"3:", 78, 20}, {"Rain", 106, 40}}, "Chapter 3: Rain"},
    };
    for (const Case& c : cases) {
        TextCandidate candidate = line(c.words).candidates.front();
        glueTimes(candidate, 20);
        EXPECT_EQ(candidate.string, c.read);
        for (const TextPiece& w : candidate.words) EXPECT_NE(candidate.string.substr(w.start, w.end - w.start), "");
    }
}

TEST(TextLines, IconsReadAsLettersBeforeTextGoAndTheTextStays) {
    std::vector<TextObservation> lines{
        // A dialog's icon before its message, read as a tall doubtful "Q".
        line({{"Q", 10, 34, 40, 0.62}, {"Delete", 56, 60}, {"the", 122, 30}, {"backups?", 158, 80}}),
        // A toolbar of icons alone.
        line({{"C", 10, 34, 38, 0.63}, {"B", 60, 34, 38, 0.8}}, 40),
        // A tall word read surely, a tall digit, a short doubtful word: kept.
        line({{"OK", 10, 40, 40, 0.96}, {"7", 60, 20, 40, 0.7}, {"ax", 90, 20, 20, 0.5}}, 160),
        // An arrow after a label is not an icon before text.
        line({{"MS", 10, 40}, {"v", 56, 20, 34, 0.86}}, 220),
        line({{"Keep", 300, 40}, {"Delete", 360, 60}}, 280),
    };
    dropIconWords(lines);
    ASSERT_EQ(strings(lines), (std::vector<std::string>{"Delete the backups?", "OK 7 ax", "MS v", "Keep Delete"}));
    const TextCandidate& message = lines[0].candidates.front();
    expectPiecesInPlace(message, {"Delete", "the", "backups?"});
    EXPECT_DOUBLE_EQ(message.confidence, 0.95);
    const auto word = message.boundingBox(0, 6);
    ASSERT_TRUE(word);
    EXPECT_DOUBLE_EQ(word->x, 56);
}

}  // namespace
}  // namespace ToviPlatform::Vision
