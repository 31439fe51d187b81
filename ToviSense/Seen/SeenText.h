#pragma once
// Text of one picture of a screen region, read with the text recognition
// facility: large pictures in overlapping tiles whose results are merged,
// lines cut into pieces at wide gaps between words, languages following
// the person's preferred languages. Frames are in the region's space.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ToviPlatform/Pictures/Picture.h"
#include "ToviPlatform/Vision/TextRecognition.h"
#include "ToviSense/Seen/SeenVocabulary.h"

namespace ToviSense::SeenText {

// A tile's rectangle (region space, absolute) to the part of it that holds ink; none when blank.
using InkProbe = std::function<std::optional<ToviCore::Rect>(const ToviCore::Rect&)>;

struct TileItem {
    SeenItem item;
    bool cut = false;  // not wholly inside its tile's trusted inner part
};

struct Piece {
    std::string text;
    ToviPlatform::Vision::Box box;  // normalised, origin at the bottom left
};

[[nodiscard]] std::vector<SeenItem> read(const ToviPlatform::Picture& image, const ToviCore::Rect& region, double scale,
                                         const SeenOptions& options, const InkProbe& ink = {});
[[nodiscard]] std::vector<SeenItem> readOne(const ToviPlatform::Picture& image, const ToviCore::Rect& region,
                                            const std::vector<std::string>& languages, const SeenOptions& options);
// Readings with these options are coming: the recogniser may start loading
// now, in the background. Returns at once.
void prepare(const SeenOptions& options);
// `box` is the line's normalised box; the candidate's word boxes are asked
// of the picture of `width` × `height` pixels the line was read from.
[[nodiscard]] std::vector<Piece> split(const std::string& line, const ToviPlatform::Vision::Box& box,
                                       const ToviPlatform::Vision::TextCandidate& candidate, int width, int height);
[[nodiscard]] std::vector<SeenItem> mergeTiles(const std::vector<std::vector<TileItem>>& tiles);
[[nodiscard]] std::optional<ToviPlatform::Picture> scaled(const ToviPlatform::Picture& image, double factor);
[[nodiscard]] std::vector<std::string> supported();
[[nodiscard]] std::vector<std::string> languages(const std::vector<std::string>& preferred,
                                                 const std::vector<std::string>& supported);
// The person's preferred languages ("AppleLanguages" of the global domain); empty when unknown.
[[nodiscard]] std::vector<std::string> preferredLanguages();

// The tile starts along one side of `length` for tiles of `tile` pixels.
[[nodiscard]] std::vector<std::int64_t> tileStarts(std::int64_t length, std::int64_t tile);

// Splits items at wide blank gaps of the grey picture when the gaps match their words.
[[nodiscard]] std::vector<SeenItem> splitAtGaps(const std::vector<SeenItem>& items,
                                                const std::vector<std::uint8_t>& grey, int width, int height,
                                                ToviCore::Point origin);
// Drops tokens without a letter or number from items that have other tokens.
[[nodiscard]] std::vector<SeenItem> dropStrayTokens(const std::vector<SeenItem>& items,
                                                    const std::vector<std::uint8_t>& grey, int width, int height,
                                                    ToviCore::Point origin);

}  // namespace ToviSense::SeenText
