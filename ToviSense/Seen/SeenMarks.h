#pragma once
// Non-text marks in a grey picture: compact inked shapes that are not
// text, such as icons. Frames are offset by the picture's origin.
#include <cstdint>
#include <vector>

#include "ToviSense/Seen/SeenVocabulary.h"

namespace ToviSense::SeenMarks {

struct Found {
    std::vector<SeenItem> marks;
    std::int64_t busyCells = 0;  // 64-unit cells too crowded with ink to read marks from
};

// Ink is any pixel more than 40 grey levels from the picture's most common
// value; 4-connected ink shapes between 8 and 128 units on each side, no
// more than 3 times as long as wide, become marks.
[[nodiscard]] Found find(const std::vector<std::uint8_t>& grey, int width, int height, ToviCore::Point origin);
// The marks minus flat runs that look like a line of text.
[[nodiscard]] std::vector<SeenItem> dropTextLike(const std::vector<SeenItem>& marks);

}  // namespace ToviSense::SeenMarks
