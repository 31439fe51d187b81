#pragma once
// The continuous screen watch, stills and recordings, and the camera.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Screen/MediaRecords.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviCore {

class ScreenWatch {
public:
    virtual ~ScreenWatch() = default;
    // The current moment of the watch; never waits.
    virtual WatchMark mark() = 0;
    // What the watch saw change after the mark, up to now.
    virtual ScreenChanges changes(const WatchMark& since) = 0;
    // A JPEG of the region (screenshot pixels of the look) cut from the newest
    // frame, masks painted black; none without a usable frame or for an empty region.
    [[nodiscard]] virtual std::optional<Screenshot> crop(const Rect& region, const Observation& of, double quality,
                                                         const std::vector<Rect>& mask) = 0;
};

// Stills and recordings of a rectangle in global points, saved and put on the
// pasteboard. Failures are thrown as SenseFailure.
class ScreenClipping {
public:
    virtual ~ScreenClipping() = default;
    virtual ClipFile still(const Rect& of, const std::shared_ptr<CancelToken>& cancel) = 0;
    virtual ClipFile record(const Rect& area, double seconds, const std::shared_ptr<CancelToken>& cancel) = 0;
};

class CameraEye {
public:
    virtual ~CameraEye() = default;
    // One camera picture whose longer edge is at most maxEdge; throws SenseFailure.
    virtual Screenshot snapshot(std::int64_t maxEdge, const std::shared_ptr<CancelToken>& cancel) = 0;
};

}  // namespace ToviCore
