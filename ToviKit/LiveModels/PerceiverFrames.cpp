#include "ToviKit/LiveModels/PerceiverFrames.h"

#include "ToviSense/Perception/ScreenPerceiver.h"

namespace ToviKit {

void PerceiverFrames::bind(std::weak_ptr<const ToviSense::ScreenPerceiver> perceiver) {
    std::lock_guard<std::mutex> guard(lock_);
    perceiver_ = std::move(perceiver);
}

std::optional<std::string> PerceiverFrames::frame(std::int64_t maxEdge, double quality) {
    std::shared_ptr<const ToviSense::ScreenPerceiver> perceiver;
    {
        std::lock_guard<std::mutex> guard(lock_);
        perceiver = perceiver_.lock();
    }
    if (!perceiver) return std::nullopt;
    return perceiver->newestFrameJPEG(quality, maxEdge);
}

}  // namespace ToviKit
