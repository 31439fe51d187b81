#pragma once
// The live sessions' screen frames: the perceiver's newest frame as JPEG.
// The back-end is made before the perceiver exists, so the perceiver is
// bound later, and held weakly: a frame asked for after it is gone, or
// before it is bound, is none (the tick then carries silence only).
#include <memory>
#include <mutex>

#include "ToviModels/Live/LiveVocabulary.h"

namespace ToviSense {
class ScreenPerceiver;
}

namespace ToviKit {

class PerceiverFrames final : public ToviModels::LiveFrameSource {
public:
    void bind(std::weak_ptr<const ToviSense::ScreenPerceiver> perceiver);
    [[nodiscard]] std::optional<std::string> frame(std::int64_t maxEdge, double quality) override;

private:
    std::mutex lock_;
    std::weak_ptr<const ToviSense::ScreenPerceiver> perceiver_;
};

}  // namespace ToviKit
