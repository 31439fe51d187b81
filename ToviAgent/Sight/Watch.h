#pragma once
// Timed watches: frames of the screen (or of the area words name) over a
// few seconds, laid out as one JPEG strip with each frame's time, and the
// sentence the model reads with it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ToviAgent/Sight/LiveHost.h"
#include "ToviPlatform/Pictures/Picture.h"

namespace ToviAgent {

struct WatchFrame {
    ToviPlatform::Picture image;
    double t = 0;  // seconds from the watch's start to the start of its look
};

struct WatchResult {
    std::vector<WatchFrame> frames;
    std::optional<ToviCore::Rect> region;  // fractions of the picture
    std::optional<std::string> failure;
    bool stopped = false;
    std::optional<std::string> areaNote;
    std::vector<double> lookMS;
};

namespace WatchCapture {

// At least 2 looks spread evenly over the seconds; with `see`, cut to the
// area found in the first picture.
[[nodiscard]] WatchResult run(double seconds, std::int64_t count, const std::optional<std::string>& see,
                              const LiveHost& host);
// A later frame differs from the first.
[[nodiscard]] bool changed(const std::vector<WatchFrame>& frames);
// Neighbouring frames of the last `within` seconds differ.
[[nodiscard]] bool changingAtEnd(const std::vector<WatchFrame>& frames, double within);
[[nodiscard]] std::string message(const std::vector<WatchFrame>& frames, const std::optional<std::string>& see,
                                  const std::optional<std::string>& areaNote);

}  // namespace WatchCapture

namespace WatchStrip {

inline constexpr std::int64_t maxEdge = 1280;
inline constexpr std::int64_t gap = 4;

struct Layout {
    std::int64_t columns = 1;
    std::int64_t rows = 1;
    std::int64_t cellWidth = 1;
    std::int64_t cellHeight = 1;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t gap = 0;
    bool operator==(const Layout&) const = default;

    // The cell of frame i, top-left origin.
    [[nodiscard]] ToviCore::Rect frame(std::int64_t i) const;
};

// The grid of cells with the largest cells that fits maxEdge both ways.
[[nodiscard]] Layout layout(std::int64_t count, std::int64_t frameWidth, std::int64_t frameHeight, std::int64_t maxEdge,
                            std::int64_t gap);
// "2.5 s".
[[nodiscard]] std::string label(double t);

struct Strip {
    std::string jpeg;
    Layout layout;
};

[[nodiscard]] std::optional<Strip> compose(const std::vector<WatchFrame>& frames, std::int64_t maxEdge, double quality);

}  // namespace WatchStrip

}  // namespace ToviAgent
