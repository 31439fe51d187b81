#pragma once
// The lines a recognition read put together again where the recogniser
// took them apart, and marks it took for words taken out: pieces of one
// line given as lines of their own joined, times read with a space at a
// colon made one word, and icons read as letters at the start of lines
// dropped. Boxes may be in any one space.
#include <vector>

#include "ToviPlatform/Vision/TextRecognition.h"

namespace ToviPlatform::Vision {

// The box around both.
[[nodiscard]] Box unite(const Box& a, const Box& b);

// Lines on one row, about as high, with less than half their height
// between them and one candidate each, joined left to right into one line
// with a space between.
void joinFragments(std::vector<TextObservation>& lines);

// Words of the candidate joined where a time or a ratio was read with a
// space at its colon ("08 :14", "08: 14"): digits, a colon, digits, with a
// gap narrower than three quarters of `lineHeight` (a fixed-width font
// leaves wide gaps round a colon; a space there is wider still).
void glueTimes(TextCandidate& candidate, double lineHeight);

// The words at the start of each line that look like icons taken out: of
// at most two characters, no digit, read less surely than 0.9 and more
// than one and a half times as high as the lines' words mostly are (an
// icon stands before its label, a dialog's before its message); a line
// left with no word goes, and a candidate that lost words takes the mean
// confidence of those it kept.
void dropIconWords(std::vector<TextObservation>& lines);

// All three, in the order icons, fragments, times.
void assembleLines(std::vector<TextObservation>& lines);

}  // namespace ToviPlatform::Vision
