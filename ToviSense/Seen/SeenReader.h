#pragma once
// Reading one region of a picture of the screen: text by recognition and
// non-text marks, combined into one ordered, capped list; duplicates of
// listed elements dropped; the items merged into a look as elements with
// stable ids, and id tags drawn on the screenshot.
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/Pictures/Picture.h"
#include "ToviSense/Seen/SeenIDs.h"
#include "ToviSense/Seen/SeenText.h"
#include "ToviSense/Seen/SeenVocabulary.h"

namespace ToviSense {

// The roles of controls a person acts on.
namespace SeenCoverage {
[[nodiscard]] const std::set<std::string_view>& interactiveRoles();
}

namespace SeenReader {

inline constexpr double textPixelsPerPoint = 1.5;
inline constexpr double maxTextPixels = 15'000'000;
[[nodiscard]] const std::set<std::string_view>& interactiveRoles();

// Readings are one at a time process-wide; these count them.
struct Counters {
    bool stuck = false;  // the last reading gave up waiting for its turn
    std::int64_t running = 0;
    std::int64_t peakRunning = 0;
};
[[nodiscard]] std::mutex& countLock();
[[nodiscard]] Counters& counters();  // under countLock()

// `pixels` shows exactly `region` at any resolution.
[[nodiscard]] SeenResult read(const ToviCore::Rect& region, const ToviPlatform::Picture& pixels,
                              const std::vector<ToviCore::UIElementInfo>& known, const SeenOptions& options);
// A region (none: the whole picture) of a picture whose size in reading
// units is pictureWidth (none: the image's width) by pictureHeight.
[[nodiscard]] SeenResult read(const ToviPlatform::Picture& image, std::optional<ToviCore::Rect> region,
                              std::optional<double> pictureWidth, std::optional<double> pictureHeight,
                              const std::vector<ToviCore::UIElementInfo>& known, const SeenOptions& options);

struct Combined {
    std::vector<SeenItem> items;
    bool truncated = false;
};
[[nodiscard]] Combined combine(const std::vector<SeenItem>& text, const std::vector<SeenItem>& marks,
                               const SeenOptions& options);
[[nodiscard]] bool plainlyText(const SeenItem& text, const std::vector<SeenItem>& marks);
[[nodiscard]] std::pair<std::vector<SeenItem>, bool> capBoards(const std::vector<SeenItem>& cells, std::size_t max);
[[nodiscard]] std::vector<SeenItem> dedupe(const std::vector<SeenItem>& items,
                                           const std::vector<ToviCore::UIElementInfo>& known);
[[nodiscard]] std::string normalised(const std::string& s);
[[nodiscard]] std::vector<SeenItem> readingOrder(const std::vector<SeenItem>& items);
// The ink probe over a grey picture of `width` × `height` units at `origin`.
[[nodiscard]] SeenText::InkProbe inkProbe(const std::vector<std::uint8_t>& grey, int width, int height,
                                          ToviCore::Point origin);
[[nodiscard]] std::vector<SeenItem> twoStage(const ToviPlatform::Picture& pointPicture,
                                             const ToviPlatform::Picture& textPicture, const ToviCore::Rect& region,
                                             const SeenOptions& options, const SeenText::InkProbe& ink,
                                             double recognitionScale);
// The items as elements of the look (replacing earlier picture elements).
[[nodiscard]] ToviCore::Observation adding(const std::vector<SeenItem>& items, const ToviCore::Observation& obs,
                                           SeenIDs& ids);
[[nodiscard]] ToviCore::Observation adding(const std::vector<SeenItem>& items, const ToviCore::Observation& obs);
// Whether a merged look needs id tags: an icon, or a cell of at least 64 on its smaller side.
[[nodiscard]] bool needsTags(const std::vector<ToviCore::UIElementInfo>& elements);
[[nodiscard]] ToviCore::Observation annotate(const ToviCore::Observation& obs, const std::vector<SeenItem>& items,
                                             const ToviPlatform::Picture& image,
                                             const std::vector<ToviCore::Rect>& mask, SeenIDs& ids, double quality);
[[nodiscard]] ToviCore::Observation annotate(const ToviCore::Observation& obs, const std::vector<SeenItem>& items,
                                             const ToviPlatform::Picture& image,
                                             const std::vector<ToviCore::Rect>& mask, double quality);
// Swaps in the tagged screenshot when tags are needed and drawing and encoding work.
[[nodiscard]] ToviCore::Observation withTags(ToviCore::Observation obs, const ToviPlatform::Picture& image,
                                             const std::vector<ToviCore::Rect>& mask, double quality);

struct Placement {
    std::int64_t id = 0;
    ToviCore::Rect rect;
    bool operator==(const Placement&) const = default;
};
[[nodiscard]] std::vector<Placement> tagPlacements(const std::vector<ToviCore::UIElementInfo>& elements,
                                                   double imageWidth, double imageHeight);
// A copy of the picture with the masks black and the badges drawn.
[[nodiscard]] std::optional<ToviPlatform::Picture> tagged(const ToviPlatform::Picture& image,
                                                          const std::vector<ToviCore::UIElementInfo>& elements,
                                                          const std::vector<ToviCore::Rect>& mask);

// A reading merged into a look: masked and dropped items out, duplicates
// of listed elements out, ids from `ids`, tags when asked and needed.
[[nodiscard]] ToviCore::Observation attach(const std::vector<SeenItem>& items, const ToviCore::Observation& obs,
                                           const ToviPlatform::Picture& image, const std::vector<ToviCore::Rect>& mask,
                                           const std::vector<ToviCore::Rect>& drop, SeenIDs& ids, bool truncated,
                                           double quality, bool tags);

}  // namespace SeenReader
}  // namespace ToviSense
