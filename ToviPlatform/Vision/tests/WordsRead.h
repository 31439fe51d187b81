#pragma once
// The words of a reading's best candidates, in reading order.
#include <string>
#include <vector>

#include "ToviPlatform/Vision/TextRecognition.h"

namespace ToviPlatform::Vision {

inline std::vector<std::string> wordsOf(const std::vector<TextObservation>& lines) {
    std::vector<std::string> words;
    for (const auto& line : lines) {
        const TextCandidate& best = line.candidates.front();
        for (const TextPiece& w : best.words) words.push_back(best.string.substr(w.start, w.end - w.start));
    }
    return words;
}

}  // namespace ToviPlatform::Vision
