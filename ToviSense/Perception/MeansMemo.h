#pragma once
// The block means of the stream frame that recent looks were taken on, over
// the part of the screen their picture-read items cover, so a later frame
// can tell whether those items may still be there.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviSense/Seen/PatchMeans.h"

namespace ToviSense {

class MeansMemo {
public:
    struct Entry {
        std::uint64_t lookID = 0;
        std::uint32_t displayID = 0;
        ToviPlatform::Rect area;  // the global points the frame showed
        double scale = 1;         // its pixels per point
        PatchMeans means;         // in the frame's pixels
    };
    static constexpr std::size_t capacity = 20;

    // The frame measured over a rectangle of global points; none when it holds no pixels of the frame.
    [[nodiscard]] static std::optional<Entry> measure(std::uint64_t lookID, const ToviPlatform::CapturedFrame& frame,
                                                      const ToviCore::Rect& global);
    // Whether a frame shows inside each rectangle (global points) what the
    // entry measured; none when it is of another display or size, or a
    // rectangle reaches beyond what was measured.
    [[nodiscard]] static std::optional<bool> unchanged(const Entry& was, const ToviPlatform::CapturedFrame& now,
                                                       const std::vector<ToviCore::Rect>& global);

    // Keeps the newest `capacity` entries.
    void remember(Entry entry);
    [[nodiscard]] std::optional<Entry> find(std::uint64_t lookID) const;
    void clear();

private:
    mutable std::mutex lock_;
    std::deque<Entry> entries_;
};

}  // namespace ToviSense
