#pragma once
// On-device text recognition (Tesseract): the lines of text in a picture,
// each with its box, candidate readings with confidences, and the boxes of
// the words and characters of each reading. Boxes are in the picture's
// pixels with a top-left origin.
#include <cstddef>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ToviPlatform/Pictures/Canvas.h"
#include "ToviPlatform/Pictures/Picture.h"

namespace ToviPlatform::Vision {

using Box = DrawRect;

enum class RecognitionLevel { fast, accurate };

struct TextRequest {
    RecognitionLevel level = RecognitionLevel::accurate;
    bool languageCorrection = true;
    // Identifiers such as "en-US" (see supportedLanguages); empty reads English.
    std::vector<std::string> languages;
    // Candidates asked for per line, 1 to 10 (fewer may come).
    int maximumCandidates = 1;
    // Lines lower than this share of the picture's height are left out.
    double minimumTextHeight = 0;
};

// A piece of a candidate's text: bytes [start, end) of its string.
struct TextPiece {
    std::size_t start = 0;
    std::size_t end = 0;
    Box box;
    double confidence = 0;  // 0 to 1
};

struct TextCandidate {
    std::string string;
    double confidence = 0;  // 0 to 1
    std::vector<TextPiece> words;
    std::vector<TextPiece> characters;

    // The box around the characters that bytes [start, end) touch; nothing
    // for a range outside the string, an empty one, or one of spaces only.
    [[nodiscard]] std::optional<Box> boundingBox(std::size_t start, std::size_t end) const;
};

struct TextObservation {
    Box box;
    std::vector<TextCandidate> candidates;  // best first; never empty
};

class TextRecognitionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The language identifiers that can be asked for, in a fixed order; those
// whose trained data is installed.
[[nodiscard]] std::vector<std::string> supportedLanguages();

// The lines of text in the picture, top to bottom. Throws
// TextRecognitionError for a language that is not supported or when the
// recogniser cannot start. Safe to call from several threads at once.
[[nodiscard]] std::vector<TextObservation> recognizeText(const Picture& picture, const TextRequest& request);

// Starts the recogniser for readings like `request` in the background (two
// engines, so that a picture's blocks are read side by side) unless they
// are kept already, and keeps them another 30 s; returns at once.
// The future is ready once it has started or could not (as for a language
// not supported, which the reading itself then reports).
std::shared_future<void> prepareRecognizer(const TextRequest& request);

// Lets go now of the recogniser's engines no reading is using (they start
// again when next needed); the number let go. Engines unused for 30 s go
// by themselves.
std::size_t releaseIdleRecognizers();

// A box as a share of the picture with the origin at the bottom left (the
// way the platform's recogniser reports it), and back.
[[nodiscard]] Box normalizedBox(const Box& box, int width, int height);
[[nodiscard]] Box pixelBox(const Box& normalized, int width, int height);

}  // namespace ToviPlatform::Vision
